#pragma once

#include "Shared/Lifetime.h"
#include "Shared/Scheduler.h"
#include "Shared/TaskSlot.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <stop_token>

namespace Vorazar {

// The practice desktop's poll for the Accessibility grant: one loop at a time, asking the
// permission service again every 0.6 s while its host still waits for the grant. A loop that
// ends by itself frees the slot for a later watch; a stopped one, or one a newer watch replaced,
// leaves the slot alone. Main thread only; the host must outlive the watch.
class OnboardingAccessWatch final {
public:
    // Ends as cancelled at once when the token stops.
    using Sleep = std::function<QCoro::Task<SleepResult>(double seconds, std::stop_token token)>;

    // What the loop reads and tells.
    class Host {
    public:
        virtual ~Host() = default;
        // The host waits for the grant.
        virtual bool shouldWatchForAccess() const = 0;
        virtual bool isLeavingPractice() const = 0;
        // Reads the permission again; a changed flag reaches the host through its own subscription.
        virtual void refreshAccess() = 0;
        virtual bool accessGranted() const = 0;
        // The poll found the permission granted; the loop ends after this.
        virtual void accessGrantedWhileWatching() = 0;
    };

    static constexpr double pollInterval = 0.6;

    OnboardingAccessWatch(Host &host, Sleep sleep);
    OnboardingAccessWatch(const OnboardingAccessWatch &) = delete;
    OnboardingAccessWatch &operator=(const OnboardingAccessWatch &) = delete;

    // Starts a loop unless the slot holds one (running, or kept by stopAndKeep) or the host
    // waits for nothing.
    void start();
    // Stops the loop; a later start begins a new one.
    void stop() { m_task.stop(); }
    // Stops the loop and keeps its place: no later start begins one.
    void stopAndKeep() { m_task.stopAndKeep(); }
    bool hasLoop() const { return m_task.hasTask(); }

private:
    static QCoro::Task<> loop(OnboardingAccessWatch *self, Lifetime::Token alive, std::stop_token token);

    Host &m_host;
    Sleep m_sleep;
    TaskSlot m_task;
    // Advanced by every loop started; a loop frees the slot only while it is the newest.
    std::uint64_t m_generation = 0;
    Lifetime m_alive;
};

} // namespace Vorazar
