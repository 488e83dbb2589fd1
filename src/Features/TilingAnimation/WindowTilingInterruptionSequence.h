#pragma once

#include "Features/Animations/WindowPublicationVerification.h"
#include "Shared/Completion.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

class Scheduler;
class WindowTilingStage;

// The waits that order a tiling after the one it interrupts and that confirm what the window
// server publishes before a stage is revealed or carried on (the publication check is shared
// with the proxy animation).
namespace WindowTilingInterruptionSequence {

using WindowPublicationVerification::displayFrameNanoseconds;
using WindowPublicationVerification::publicationReads;
using WindowPublicationVerification::verifyPublication;

// Every wait of a tiling run ends by its duration and this margin, whatever it waits for.
inline constexpr double waitMarginSeconds = 2;
inline double waitDeadline(double duration) { return duration + waitMarginSeconds; }

// How the wait for the run before ended.
enum class PredecessorWait {
    current, // it ended, and the caller is still running and current
    ended, // the caller was stopped or is no longer current
    timedOut, // the deadline passed first
};

// Awaits the predecessor's end for at most `deadline` seconds or until the caller's token stops,
// then one display frame that stopping the caller does not cut short.
QCoro::Task<PredecessorWait> waitForPredecessor(Scheduler &scheduler, std::optional<Completion<>> predecessor,
                                                double deadline, std::function<bool()> isCurrent,
                                                std::stop_token token = {});
// Resolves `ending` once the predecessor ended too, or at the scheduler's uptime
// `deadlineUptime`: a run stopped while it waited ends after the run before it all the same, so
// the next run still drains them in order.
void endAfterPredecessor(Scheduler &scheduler, std::optional<Completion<>> predecessor, double deadlineUptime,
                         Completion<> ending);
// Held by a run's task: whichever way the task ends, `ended` resolves after the predecessor's end
// (endAfterPredecessor), so the next run waits for both.
struct EndingAfterPredecessor {
    Scheduler &scheduler;
    std::optional<Completion<>> predecessor;
    double deadlineUptime;
    Completion<> ended;
    ~EndingAfterPredecessor() { endAfterPredecessor(scheduler, predecessor, deadlineUptime, ended); }
};

// How the wait for a stage's motion ended.
enum class MotionWait {
    finished,
    interrupted, // the motion was cut short, or the caller stopped
    timedOut,
};
// Resolves `motion` with the end of the stage's current motion.
QCoro::Task<> forwardMotion(std::shared_ptr<WindowTilingStage> stage, Completion<bool> motion);
// The motion's end, for at most `deadline` seconds or until the caller's token stops.
QCoro::Task<MotionWait> waitForMotion(Scheduler &scheduler, Completion<bool> motion, double deadline,
                                      std::stop_token token);

} // namespace WindowTilingInterruptionSequence

} // namespace Vorazar
