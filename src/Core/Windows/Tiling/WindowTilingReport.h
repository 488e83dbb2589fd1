#pragma once

#include "Core/Windows/WindowFinishedTransition.h"
#include "Features/Diagnostics/WindowAnimationFailureReason.h"
#include "Features/Diagnostics/WindowTransitionOutcome.h"

#include <QList>
#include <QString>

#include <optional>

namespace Vorazar {

// What a tiling run that went to its end says and reports, from what it saw: pure, so each
// outcome is tested without a desktop.
namespace WindowTilingReport {

using Reason = WindowAnimationFailureReason;

struct Facts {
    bool staged = false; // the run still had its stage at the end
    bool published = false; // the window server showed the windows where they were placed
    bool windowsRaised = false;
    bool motionFinished = false; // the stage's motion ran to its end
    int placed = 0;
    int windowCount = 0;
    bool writeFailure = false; // a frame write failed
    std::optional<Reason> fallbackReason; // chosen before any stage
    std::optional<Reason> runtimeFallbackReason; // a stage given up later
    Reason preparationFailure = Reason::unknown; // why the stage could not be prepared, if it was not
};

struct Report {
    QString text; // the action's description
    WindowTransitionAnimationOutcome outcome;
    bool succeeded = false;
};

// `actionTitle` names the action in the text of a full success.
Report report(const Facts &facts, const QString &actionTitle);

// What a report of several windows names of each (its start, its tile, where it was read last),
// so that each is followed as a single window's move is: the i-th of each list, for every window
// with a tile and a read (none: unread).
QList<WindowReportedFrame> reportedFrames(const QList<Platform::AXElement> &windows,
                                          const QList<std::optional<Rect>> &starts, const QList<Rect> &tiles,
                                          const QList<std::optional<Rect>> &observed);

} // namespace WindowTilingReport

} // namespace Vorazar
