/*
 * Tracks which hide command is in force and answers each toggle with the work the caller must
 * carry out. Both toggles store the new mode before they return, so the state moves ahead of the
 * windows and is not told whether that work succeeded. A step from one hidden mode to another
 * comes back as a single combined transition. The remaining functions render modes and transitions
 * as text.
 */
#include "Core/Windows/WindowVisibilityState.h"

#include <ostream>

namespace Vorazar {

using Mode = WindowVisibilityState::Mode;
using Transition = WindowVisibilityState::Transition;

//  frontmost  before      after       transition
//  absent     all         none        restoreAll
//  absent     others(_)   none        restoreOthers
//  absent     none        none        noFrontmostApplication
//  p          none        others(p)   hideOthers(p)
//  p          all         others(p)   restoreAllAndHideOthers(p)
//  p          others(q)   others(p)   restoreOthersAndHideOthers(p)
//  p          others(p)   none        restoreOthers
Transition WindowVisibilityState::toggleOthers(std::optional<std::int32_t> frontmostPID)
{
    // The copy is needed because the branch without a frontmost application resets mode before it
    // looks at the old kind.
    const Mode before = mode;
    if (!frontmostPID) {
        mode = Mode::none();
        switch (before.kind) {
        case Mode::Kind::all:
            return Transition::restoreAll();
        case Mode::Kind::others:
            return Transition::restoreOthers();
        case Mode::Kind::none:
            return Transition::noFrontmostApplication();
        }
    }
    const std::int32_t pid = *frontmostPID;
    switch (before.kind) {
    case Mode::Kind::none:
        mode = Mode::others(pid);
        return Transition::hideOthers(pid);
    case Mode::Kind::all:
        mode = Mode::others(pid);
        return Transition::restoreAllAndHideOthers(pid);
    case Mode::Kind::others:
        // From others(42), a toggle for 42 restores and ends in none. A toggle for 7 stores
        // others(7) and returns restoreOthersAndHideOthers(7), which no longer names 42.
        if (before.ownerPID == pid) {
            mode = Mode::none();
            return Transition::restoreOthers();
        }
        mode = Mode::others(pid);
        return Transition::restoreOthersAndHideOthers(pid);
    }
    return Transition::noFrontmostApplication();
}

//  before     after   transition
//  none       all     hideAll
//  all        none    restoreAll
//  others(_)  all     restoreOthersAndHideAll
Transition WindowVisibilityState::toggleAll()
{
    const Mode before = mode;
    switch (before.kind) {
    case Mode::Kind::none:
        mode = Mode::all();
        return Transition::hideAll();
    case Mode::Kind::all:
        mode = Mode::none();
        return Transition::restoreAll();
    case Mode::Kind::others:
        // Mode::all() sets ownerPID back to 0, so two hide-all modes compare equal whichever owner
        // came before.
        mode = Mode::all();
        return Transition::restoreOthersAndHideAll();
    }
    return Transition::hideAll();
}

QString toString(Mode::Kind kind)
{
    switch (kind) {
    case Mode::Kind::others:
        return QStringLiteral("others");
    case Mode::Kind::none:
        return QStringLiteral("none");
    case Mode::Kind::all:
        return QStringLiteral("all");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind is not handled.
    return {};
}

QString toString(Transition::Kind kind)
{
    switch (kind) {
    case Transition::Kind::hideOthers:
        return QStringLiteral("hideOthers");
    case Transition::Kind::restoreAllAndHideOthers:
        return QStringLiteral("restoreAllAndHideOthers");
    case Transition::Kind::restoreOthersAndHideOthers:
        return QStringLiteral("restoreOthersAndHideOthers");
    case Transition::Kind::hideAll:
        return QStringLiteral("hideAll");
    case Transition::Kind::restoreAll:
        return QStringLiteral("restoreAll");
    case Transition::Kind::restoreOthers:
        return QStringLiteral("restoreOthers");
    case Transition::Kind::restoreOthersAndHideAll:
        return QStringLiteral("restoreOthersAndHideAll");
    case Transition::Kind::noFrontmostApplication:
        return QStringLiteral("noFrontmostApplication");
    }
    return {};
}

QString toString(const Mode &mode)
{
    if (mode.kind == Mode::Kind::others)
        return QStringLiteral("others(%1)").arg(mode.ownerPID);
    return toString(mode.kind);
}

QString toString(const Transition &transition)
{
    // Tests the optional and not the number, so an owner of 0 would still print, as in
    // "hideOthers(0)".
    if (transition.ownerPID)
        return QStringLiteral("%1(%2)").arg(toString(transition.kind)).arg(*transition.ownerPID);
    return toString(transition.kind);
}

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must stay in the
// namespace of the types they print.
void PrintTo(const Mode &mode, std::ostream *os) { *os << toString(mode).toStdString(); }

void PrintTo(const Transition &transition, std::ostream *os) { *os << toString(transition).toStdString(); }

} // namespace Vorazar
