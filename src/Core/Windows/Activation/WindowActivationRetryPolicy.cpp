/*
 * Chooses the waits between activation attempts, decides whether another attempt is needed, and
 * turns the activation types into text. The PrintTo overloads are the hook GoogleTest uses to
 * print values.
 */
#include "Core/Windows/Activation/WindowActivationRetryPolicy.h"

#include <ostream>

namespace Vorazar {

QString toString(WindowActivationSpace space)
{
    switch (space) {
    case WindowActivationSpace::original:
        return QStringLiteral("original");
    case WindowActivationSpace::current:
        return QStringLiteral("current");
    }
    // Reached only by a value outside the enumerators; with no default case, the compiler can warn
    // about an unhandled one.
    return QString();
}

void PrintTo(WindowActivationSpace space, std::ostream *os) { *os << toString(space).toStdString(); }

QList<std::uint64_t> WindowActivationRetryPolicy::intervals(bool hasAccessibilityElement, bool requiresSpaceMove)
{
    // Either condition alone selects the five longer waits; a window with an element and no move
    // gets the three short ones.
    if (!hasAccessibilityElement || requiresSpaceMove)
        return {spaceSwitchRetryIntervalsNanoseconds.begin(), spaceSwitchRetryIntervalsNanoseconds.end()};
    return {retryIntervalsNanoseconds.begin(), retryIntervalsNanoseconds.end()};
}

bool WindowActivationRetryPolicy::shouldRetry(bool isApplicationFrontmost, bool isTargetFocusedWindow)
{
    return !(isApplicationFrontmost && isTargetFocusedWindow);
}

QString toString(const ActivatingWindow &window)
{
    return QStringLiteral("pid %1 window %2 generation %3")
        .arg(window.processIdentifier)
        .arg(window.windowID)
        .arg(window.generation);
}

void PrintTo(const ActivatingWindow &window, std::ostream *os) { *os << toString(window).toStdString(); }

} // namespace Vorazar
