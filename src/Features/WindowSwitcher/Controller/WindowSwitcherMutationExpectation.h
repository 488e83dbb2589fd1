#pragma once

#include "Core/Windows/WindowDescriptor.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace Vorazar {

// A change of the window list that a close or quit has caused and a fresh list may not show yet.
struct WindowSwitcherMutationExpectation {
    enum class Kind { windowClosed, applicationTerminated };
    Kind kind = Kind::windowClosed;
    QString id; // windowClosed
    std::int32_t processIdentifier = 0; // applicationTerminated

    static WindowSwitcherMutationExpectation windowClosed(QString id) { return {Kind::windowClosed, std::move(id), 0}; }
    static WindowSwitcherMutationExpectation applicationTerminated(std::int32_t pid)
    {
        return {Kind::applicationTerminated, {}, pid};
    }
    bool operator==(const WindowSwitcherMutationExpectation &) const = default;

    // The list no longer holds the window (or any window of the process).
    bool isSatisfied(const QList<WindowDescriptor> &windows) const;
    // The window is the one closing, or belongs to the quitting process.
    bool affects(const WindowDescriptor &window) const;
    // The expectations the list does not satisfy yet, in their order.
    static QList<WindowSwitcherMutationExpectation>
    pending(const QList<WindowSwitcherMutationExpectation> &expectations,
            const QList<WindowDescriptor> &afterObserving);
};

} // namespace Vorazar
