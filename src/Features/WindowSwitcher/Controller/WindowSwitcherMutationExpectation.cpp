/*
 * Decides which expected window closings and application quits a window list still contradicts:
 * one window matched by affects keeps an expectation open.
 */
#include "Features/WindowSwitcher/Controller/WindowSwitcherMutationExpectation.h"

#include <algorithm>

namespace Vorazar {

bool WindowSwitcherMutationExpectation::affects(const WindowDescriptor &window) const
{
    // Only the field that belongs to the kind is compared, so the other field's default cannot
    // match a window by accident.
    return kind == Kind::windowClosed ? window.id == id : window.processIdentifier == processIdentifier;
}

bool WindowSwitcherMutationExpectation::isSatisfied(const QList<WindowDescriptor> &windows) const
{
    // An empty list satisfies every expectation.
    return std::none_of(windows.cbegin(), windows.cend(), [this](const WindowDescriptor &w) { return affects(w); });
}

QList<WindowSwitcherMutationExpectation>
WindowSwitcherMutationExpectation::pending(const QList<WindowSwitcherMutationExpectation> &expectations,
                                           const QList<WindowDescriptor> &afterObserving)
{
    QList<WindowSwitcherMutationExpectation> left;
    for (const auto &expectation : expectations)
        if (!expectation.isSatisfied(afterObserving))
            left.append(expectation);
    return left;
}

} // namespace Vorazar
