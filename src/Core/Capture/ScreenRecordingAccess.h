#pragma once

#include "Shared/Lifetime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

// The cached answer to whether screen capture is allowed. A yes younger than 2 s is answered
// from the cache; an older yes is answered and checked again in the background (one check at a
// time); a no is never trusted: every call asks again, so a later grant shows at once.
// The application controller makes one and hands it to every user. Main thread only; only
// `read` runs elsewhere, inside the runner, which holds it through a shared owner: once the
// access is gone (after any read in flight has ended) a background read answers no without
// calling it, so what `read` refers to may go with the access.
class ScreenRecordingAccess {
public:
    // Asks the system; callable from any thread.
    using Read = std::function<bool()>;
    // Seconds on a monotonic clock.
    using Now = std::function<double()>;
    // Runs `read` away from the main thread and calls `done` with its answer on the main thread.
    using Runner = std::function<void(Read read, std::function<void(bool)> done)>;

    ScreenRecordingAccess(Read read, Now now, Runner runner);
    // Runs reads on Qt's global thread pool and answers through the application's event loop.
    static Runner threadPoolRunner();
    ~ScreenRecordingAccess();
    ScreenRecordingAccess(const ScreenRecordingAccess &) = delete;
    ScreenRecordingAccess &operator=(const ScreenRecordingAccess &) = delete;

    bool isGranted();
    // Forgets the answer and drops a running background check, so the next call asks again.
    void invalidate();

    bool isRevalidating() const { return m_revalidation != nullptr; }
    std::optional<bool> cached() const { return m_cached; }

private:
    struct Revalidation {
        bool cancelled = false;
    };
    // The read as the runner's thread holds it.
    struct SharedRead;

    void store(bool answer);
    void revalidateInBackground();

    Read m_read;
    std::shared_ptr<SharedRead> m_sharedRead;
    Now m_now;
    Runner m_runner;
    std::optional<bool> m_cached;
    double m_checkedAt = 0;
    std::uint64_t m_generation = 0;
    std::shared_ptr<Revalidation> m_revalidation;
    // Background answers hold a token of it: one arriving after destruction is dropped.
    Lifetime m_lifetime;
};

} // namespace Vorazar
