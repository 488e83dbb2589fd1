/*
 * Caches the system's answer on screen capture and decides per call whether to ask again.
 * isGranted() lets the policy choose between a direct read, the cached yes, and the cached yes
 * with a background check through the runner. A background answer is stored only if the access
 * still exists and nothing was invalidated meanwhile.
 */
#include "Core/Capture/ScreenRecordingAccess.h"

#include "Core/Capture/ScreenRecordingAccessPolicy.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <mutex>

namespace Vorazar {

using ScreenRecordingAccessPolicy::Decision;

struct ScreenRecordingAccess::SharedRead {
    std::mutex mutex;
    Read read;

    bool operator()()
    {
        // Held during the whole read, so close() cannot return while the read is running; an empty
        // read answers no.
        std::lock_guard lock(mutex);
        return read && read();
    }
    void close()
    {
        std::lock_guard lock(mutex); // waits for a read in flight
        read = nullptr;
    }
};

ScreenRecordingAccess::ScreenRecordingAccess(Read read, Now now, Runner runner)
    : m_read(read)
    , m_sharedRead(std::make_shared<SharedRead>())
    , m_now(std::move(now))
    , m_runner(std::move(runner))
{
    m_sharedRead->read = std::move(read);
}

ScreenRecordingAccess::~ScreenRecordingAccess()
{
    if (m_revalidation)
        m_revalidation->cancelled = true;
    m_sharedRead->close();
}

ScreenRecordingAccess::Runner ScreenRecordingAccess::threadPoolRunner()
{
    return [](Read read, std::function<void(bool)> done) {
        QPointer<QCoreApplication> application(QCoreApplication::instance());
        QThreadPool::globalInstance()->start([read = std::move(read), done = std::move(done), application] {
            const bool answer = read();
            // The answer is queued to the application object's thread; if the application is
            // already gone, it is dropped.
            if (application)
                QMetaObject::invokeMethod(
                    application.data(), [done, answer] { done(answer); }, Qt::QueuedConnection);
        });
    };
}

bool ScreenRecordingAccess::isGranted()
{
    // Before the first read m_checkedAt is 0 and the age means nothing, but the policy ignores the
    // age unless a yes is cached.
    switch (ScreenRecordingAccessPolicy::decision(m_cached, m_now() - m_checkedAt)) {
    case Decision::readNow: {
        const bool answer = m_read();
        store(answer);
        return answer;
    }
    case Decision::useCachedAndRevalidate:
        revalidateInBackground();
        // The older yes is returned at once; a background no shows only in a later call.
        return true;
    case Decision::useCached:
        return true;
    }
    return false;
}

void ScreenRecordingAccess::invalidate()
{
    ++m_generation;
    m_cached.reset();
    // The callback shares this object, so the flag reaches it; resetting the pointer alone would
    // not stop it.
    if (m_revalidation)
        m_revalidation->cancelled = true;
    m_revalidation.reset();
}

void ScreenRecordingAccess::store(bool answer)
{
    m_cached = answer;
    m_checkedAt = m_now(); // taken after the system answered
}

void ScreenRecordingAccess::revalidateInBackground()
{
    if (m_revalidation)
        return;
    const std::uint64_t generation = m_generation;
    auto revalidation = std::make_shared<Revalidation>();
    // Set before the runner starts, so that a runner answering immediately finds it and clears it.
    m_revalidation = revalidation;
    m_runner([shared = m_sharedRead] { return (*shared)(); },
             [this, alive = Lifetime::Token(m_lifetime), revalidation, generation](bool answer) {
                 if (alive.expired() || revalidation->cancelled)
                     return;
                 ScreenRecordingAccess &access = *this;
                 access.m_revalidation.reset();
                 if (access.m_generation == generation)
                     access.store(answer);
             });
}

} // namespace Vorazar
