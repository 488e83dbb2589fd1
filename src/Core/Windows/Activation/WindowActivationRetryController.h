#pragma once

#include <QCoro/QCoroTask>
#include <QList>

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

namespace Vorazar {

class Scheduler;

// One run of activation retries, as the controller hands it out.
class WindowActivationRetryTask {
public:
    bool isCancelled() const { return m_stop.stop_requested(); }
    // The run ended: done, exhausted, cancelled or superseded.
    bool isFinished() const { return m_finished; }

private:
    friend class WindowActivationRetryController;
    std::stop_source m_stop;
    bool m_finished = false;
};

// The retries of window activation: one pending run at a time, and a generation that every new
// activation or cancel raises so that late steps of an older activation do nothing. Main thread
// only.
class WindowActivationRetryController {
public:
    // Waits that long; true when the time passed, false when the token stopped it first.
    using Pause = std::function<QCoro::Task<bool>(std::uint64_t nanoseconds, std::stop_token token)>;
    // Attempt n (from 1); true when done, which ends the run.
    using Attempt = std::function<bool(int attempt)>;

    explicit WindowActivationRetryController(Pause pause);
    // Cancels a pending run.
    ~WindowActivationRetryController();
    WindowActivationRetryController(const WindowActivationRetryController &) = delete;
    WindowActivationRetryController &operator=(const WindowActivationRetryController &) = delete;

    // The default pause: a sleep on the scheduler, which must outlive the controller's runs.
    static Pause sleeping(Scheduler &scheduler);

    std::int64_t generation() const;
    // The pending run, null when none.
    std::shared_ptr<const WindowActivationRetryTask> task() const;

    // Raises the generation and cancels the pending run.
    void cancel();

    // Starts a run for `generation`, replacing a pending one: before each attempt it pauses for
    // the next interval, then calls the attempt unless cancelled or superseded meanwhile; after
    // the last failed attempt it calls didExhaust (still current only). Nothing, and nothing
    // scheduled, when the generation is no longer the controller's.
    std::shared_ptr<const WindowActivationRetryTask> retry(std::int64_t generation, QList<std::uint64_t> intervals,
                                                           Attempt attempt, std::function<void()> didExhaust);

    struct State;

private:
    static QCoro::Task<> run(std::weak_ptr<State> controller, std::shared_ptr<WindowActivationRetryTask> task,
                             std::int64_t generation, QList<std::uint64_t> intervals, Attempt attempt,
                             std::function<void()> didExhaust, Pause pause);

    std::shared_ptr<State> m_state;
};

} // namespace Vorazar
