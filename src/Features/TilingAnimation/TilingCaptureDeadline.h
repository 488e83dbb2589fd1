#pragma once

#include "Features/TilingAnimation/WindowTilingCaptures.h"
#include "Shared/Completion.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

class Scheduler;

// The one deadline of a tiling capture preparation: the operation's result, or nothing when
// 0.4 s pass or the caller's token stops first. The first of the three decides; whatever comes
// later is dropped, and the operation is stopped once the deadline has delivered. One run per
// deadline. Main thread only; the scheduler must outlive the run.
class TilingCaptureDeadline {
public:
    using Operation = std::function<QCoro::Task<WindowTilingCaptureOutcome>(std::stop_token stop)>;

    static constexpr double seconds = 0.4;

    // `limit`: the seconds the captures get (0.4 unless given).
    explicit TilingCaptureDeadline(Scheduler &scheduler, double limit = seconds);
    ~TilingCaptureDeadline();
    TilingCaptureDeadline(const TilingCaptureDeadline &) = delete;
    TilingCaptureDeadline &operator=(const TilingCaptureDeadline &) = delete;

    QCoro::Task<WindowTilingCaptureValue> run(Operation operation, std::stop_token cancellation = {});
    // Delivers the value unless something was delivered already; stops the operation and the
    // time-out either way.
    void finish(WindowTilingCaptureValue value);

    bool hasFinished() const { return m_state->finished; }

private:
    struct State {
        std::optional<Completion<WindowTilingCaptureValue>> continuation;
        std::stop_source capture;
        std::stop_source timeout;
        bool finished = false;

        void finish(WindowTilingCaptureValue value);
    };

    static QCoro::Task<> runCapture(std::weak_ptr<State> state, Operation operation, std::stop_token stop);
    static QCoro::Task<> runTimeout(std::weak_ptr<State> state, Scheduler *scheduler, double limit,
                                    std::stop_token stop);

    Scheduler &m_scheduler;
    double m_limit;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace Vorazar
