/*
 * Turns Space placements and move decisions into text, decides whether a window may be moved to a
 * desktop Space, and maps Space identifiers to the names shown for them. The functions work only
 * on their arguments. The name table is filled in the constructor of WindowSpaceNames, and name()
 * only reads it.
 */
#include "Core/Windows/WindowSpace.h"

#include <algorithm>
#include <ostream>

namespace Vorazar {

QString toString(WindowSpacePlacement::Kind kind)
{
    switch (kind) {
    case WindowSpacePlacement::Kind::space:
        return QStringLiteral("space");
    case WindowSpacePlacement::Kind::noSpace:
        return QStringLiteral("noSpace");
    case WindowSpacePlacement::Kind::unknown:
        return QStringLiteral("unknown");
    }
    return QString();
}

QString toString(const WindowSpacePlacement &placement)
{
    if (placement.kind == WindowSpacePlacement::Kind::space)
        return QStringLiteral("space(%1)").arg(placement.spaceID);
    return toString(placement.kind);
}

void PrintTo(const WindowSpacePlacement &placement, std::ostream *os) { *os << toString(placement).toStdString(); }

namespace WindowSpaceMovePolicy {

QString toString(Decision decision)
{
    switch (decision) {
    case Decision::alreadyOnDestination:
        return QStringLiteral("alreadyOnDestination");
    case Decision::move:
        return QStringLiteral("move");
    case Decision::refuse:
        return QStringLiteral("refuse");
    }
    return QString();
}

void PrintTo(Decision decision, std::ostream *os) { *os << toString(decision).toStdString(); }

Decision decision(const std::optional<QList<std::int64_t>> &sourceSpaces, std::int64_t destination,
                  const QSet<std::int64_t> &desktopSpaceIDs)
{
    // These checks come first, so a window that already stands on a full-screen destination is
    // refused rather than reported as already there.
    if (destination <= 0 || !sourceSpaces || desktopSpaceIDs.isEmpty() || !desktopSpaceIDs.contains(destination))
        return Decision::refuse;
    if (sourceSpaces->contains(destination))
        return Decision::alreadyOnDestination;
    // True for an empty source list as well. With desktops {1, 2} and destination 2, sources {1}
    // give move, while {1, 9} give refuse because 9 is no desktop.
    const bool allDesktops = std::all_of(sourceSpaces->begin(), sourceSpaces->end(),
                                         [&](std::int64_t space) { return desktopSpaceIDs.contains(space); });
    return allDesktops ? Decision::move : Decision::refuse;
}

} // namespace WindowSpaceMovePolicy

WindowSpaceNames::WindowSpaceNames(const QList<QList<WindowSpaceDescriptor>> &displays)
{
    // The count runs on from display to display and skips full-screen Spaces: a display with
    // desktop, full screen, desktop followed by one with a single desktop gives Desktop 1, Full
    // Screen, Desktop 2 and Desktop 3.
    int desktops = 0;
    for (const auto &spaces : displays) {
        for (const WindowSpaceDescriptor &space : spaces) {
            if (space.isDesktop)
                m_names.insert(space.id, QStringLiteral("Desktop %1").arg(++desktops));
            else
                m_names.insert(space.id, QStringLiteral("Full Screen"));
        }
    }
}

std::optional<QString> WindowSpaceNames::name(const WindowSpacePlacement &placement) const
{
    if (placement.kind != WindowSpacePlacement::Kind::space)
        return std::nullopt;
    if (auto it = m_names.constFind(placement.spaceID); it != m_names.constEnd())
        return *it;
    return std::nullopt;
}

} // namespace Vorazar
