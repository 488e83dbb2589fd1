#pragma once

#include "Core/Accessibility/WindowAccessibilityTarget.h"
#include "Features/Diagnostics/WindowTransitionOutcome.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <iosfwd>
#include <optional>
#include <stop_token>

namespace Vorazar {

class Scheduler;
class WindowAccessibilityExecutor;

// Places one window at a frame without animation and proves the result: it writes the frame,
// reads it back, rewrites it a bounded number of times, accepts small size rounding by the
// application, adopts the frame an application insists on (a minimum size, a size step) and
// reports how the placement ended. Everything that touches the window comes in as a step, so
// the rules hold no accessibility code. Frames are in the accessibility space.
namespace WindowImmediatePlacement {

inline constexpr int readsPerTarget = 5;
inline constexpr double placedTolerance = 1;

struct Result {
    Rect targetFrame; // the requested frame, or the one adopted on the way
    std::optional<Rect> observedFrame; // the last frame read; nothing when no read gave one
    WindowPlacementOutcome placement = WindowPlacementOutcome::failed; // placed, failed or unverified

    bool succeeded() const { return placement == WindowPlacementOutcome::placed; }
    bool operator==(const Result &) const = default;
};

QString toString(const Result &result);
void PrintTo(const Result &result, std::ostream *os);

struct Steps {
    // Whether the placement is still wanted (the caller's transition is still the current one).
    std::function<bool()> isCurrent;
    // The wait between a write and the next read; false when it failed (cancelled while waiting).
    std::function<QCoro::Task<bool>()> pause;
    std::function<QCoro::Task<std::optional<Rect>>()> read;
    // (frame to write, frame the window is believed to be at); true when the write reported success.
    std::function<QCoro::Task<bool>(Rect frame, std::optional<Rect> current)> write;
    // The size the application gives the window when its frame is written with a size (its size
    // steps, minimum and maximum); nothing when the platform does not tell. Empty: never known.
    std::function<QCoro::Task<std::optional<Size>>(Size requested)> roundedSize;
    // (requested, observed, adopted): called once when a frame the application insists on is adopted.
    std::function<void(Rect requested, Rect observed, Rect adopted)> didResolveConstraint;
};

// Runs on the main thread. Nothing when the token stops, the placement stops being current or
// the pause fails; these are checked around every step. Each target gets at most five reads
// (empty reads are not rewritten); the run adopts at most one frame other than the request,
// and that frame gets five reads of its own.
QCoro::Task<std::optional<Result>> run(Rect to, std::optional<Rect> from, std::optional<Rect> visibleFrame,
                                       std::optional<Rect> appKitVisibleFrame, Steps steps, std::stop_token token = {});

// Plain steps over the executor: a write is the ordered position and size writes of
// WindowFrameWriteOrderPolicy (on `containing`, the display, or the target itself when absent),
// succeeding when every write did; a read is the executor's frame; the rounded size is the
// platform's; the pause is one sixtieth of a second on the scheduler, failing when the token
// stops. isCurrent defaults to always.
// The size the platform says the window takes when written with `requested`, asked on the
// executor; nothing when it does not say or the token stopped.
QCoro::Task<std::optional<Size>> platformRoundedSize(WindowAccessibilityExecutor *executor, Platform::AXElement element,
                                                     Size requested, std::stop_token token = {});

Steps executorSteps(WindowAccessibilityExecutor &executor, WindowAccessibilityTarget target, Scheduler &scheduler,
                    std::optional<Rect> containing, std::stop_token token, std::function<bool()> isCurrent = {});

} // namespace WindowImmediatePlacement

} // namespace Vorazar
