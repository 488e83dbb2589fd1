#include "Platform/X11/X11ScreenStreams.h"

#include "Platform/X11/X11ScreenCapture.h"
#include "Shared/Clock.h"
#include "Shared/Lifetime.h"
#include "Shared/SerialQueue.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace Vorazar {

namespace {

ErrorChain x11StreamError(Platform::CaptureError error, const QString &what)
{
    return ErrorChain(QStringLiteral("Vorazar.X11ScreenStream"), static_cast<std::int64_t>(error), what,
                      Platform::errorChain(error));
}

// Whether two frames hold the same pixels. 32-bit frames are compared as bytes, row by row
// (QImage's comparison goes pixel by pixel, the stream's largest cost); a pad byte that differs
// makes them differ, which costs a frame, never loses one.
bool samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    if (a.depth() != 32)
        return a == b;
    const auto rowBytes = std::size_t(a.width()) * 4;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0)
            return false;
    return true;
}

class X11ScreenStream final : public Platform::ScreenStream {
public:
    X11ScreenStream(X11ScreenStreams::Options options, const Platform::CaptureExclusions *exclusions,
                    Platform::ShareableDisplay display, Platform::ScreenStreamConfiguration configuration,
                    Platform::ScreenStreamOutput &output, SerialQueue &queue)
        : m_options(std::move(options))
        , m_exclusions(exclusions)
        , m_display(display)
        , m_configuration(configuration)
        , m_output(output)
        , m_queue(queue)
    {
    }

    ~X11ScreenStream() override { halt(); }

    QCoro::Task<std::expected<void, ErrorChain>> startCapture() override
    {
        if (m_thread.joinable())
            co_return std::unexpected(x11StreamError(Platform::CaptureError::failed,
                                                     QStringLiteral("The display stream is already running.")));
        auto started = std::make_shared<QPromise<std::optional<ErrorChain>>>();
        QFuture<std::optional<ErrorChain>> future = started->future();
        started->start();
        m_stopping = false;
        m_ended = std::make_shared<QPromise<void>>();
        m_ended->start();
        m_thread = std::thread([this, started, ended = m_ended] {
            run(started);
            ended->finish();
        });
        const Lifetime::Token alive = m_lifetime;
        const auto failure = co_await future;
        if (alive.expired())
            co_return std::unexpected(
                x11StreamError(Platform::CaptureError::cancelled, QStringLiteral("The display stream went away.")));
        if (failure) {
            halt();
            co_return std::unexpected(*failure);
        }
        co_return std::expected<void, ErrorChain>();
    }

    QCoro::Task<std::expected<void, ErrorChain>> stopCapture() override
    {
        if (!m_thread.joinable())
            co_return std::expected<void, ErrorChain>();
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        // The thread ends after the still it is taking: wait for that without holding up the
        // main loop, then join what is left of it.
        QFuture<void> ended = m_ended->future();
        const Lifetime::Token alive = m_lifetime;
        co_await ended;
        if (alive.expired())
            co_return std::expected<void, ErrorChain>(); // the destructor joined it
        if (m_thread.joinable())
            m_thread.join();
        co_return std::expected<void, ErrorChain>();
    }

private:
    void halt()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void deliver(Platform::ScreenSample sample)
    {
        // At most queueDepth frames wait for the output; a newer frame is dropped.
        if (m_waiting->load() >= std::max(m_configuration.queueDepth, 1))
            return;
        ++*m_waiting;
        m_queue.dispatch([output = &m_output, waiting = m_waiting, sample = std::move(sample)] {
            output->streamDidOutputSample(sample);
            --*waiting;
        });
    }

    void run(std::shared_ptr<QPromise<std::optional<ErrorChain>>> started)
    {
        pthread_setname_np(pthread_self(), "display-stream");
        auto stills = X11DisplayStills::open(m_options.displayName, m_options.useSharedMemory, m_exclusions);
        const auto report = [&started](std::optional<ErrorChain> failure) {
            started->addResult(std::move(failure));
            started->finish();
        };
        if (!stills) {
            report(
                x11StreamError(Platform::CaptureError::unavailable, QStringLiteral("The display cannot be reached.")));
            return;
        }
        const auto filter = Platform::ContentFilter::displayExcludingWindows(m_display, {});
        Platform::StreamConfiguration still;
        still.width = m_configuration.width;
        still.height = m_configuration.height;
        still.showsCursor = m_configuration.showsCursor;
        still.capturesAudio = false;
        still.scalesToFit = true;
        still.preservesAspectRatio = false;

        auto first = stills->capture(filter, still);
        if (!first) {
            report(x11StreamError(first.error(), QStringLiteral("The display could not be captured.")));
            return;
        }
        report(std::nullopt);

        const auto interval = std::chrono::nanoseconds(
            static_cast<std::int64_t>(std::max(m_configuration.minimumFrameInterval, 0.0) * 1e9));
        auto next = std::chrono::steady_clock::now();
        QImage previous;
        std::optional<Platform::CaptureResult<QImage>> pending = std::move(first);
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                if (m_wake.wait_until(lock, next, [this] { return m_stopping; }))
                    return;
            }
            next = std::max(next + interval, std::chrono::steady_clock::now());
            auto image = pending ? std::move(*pending) : stills->capture(filter, still);
            pending.reset();
            const double time = SystemClock().uptime();
            if (!image) {
                const auto error = x11StreamError(image.error(), QStringLiteral("The display stream stopped."));
                m_queue.dispatch([output = &m_output, error] { output->streamDidStop(error); });
                return;
            }
            Platform::ScreenSample sample;
            sample.presentationTime = time;
            if (!previous.isNull() && samePixels(*image, previous)) {
                sample.status = Platform::ScreenFrameStatus::idle;
            } else {
                previous = *image;
                sample.image = std::move(*image);
            }
            deliver(std::move(sample));
        }
    }

    X11ScreenStreams::Options m_options;
    const Platform::CaptureExclusions *m_exclusions;
    Platform::ShareableDisplay m_display;
    Platform::ScreenStreamConfiguration m_configuration;
    Platform::ScreenStreamOutput &m_output;
    SerialQueue &m_queue;
    std::shared_ptr<std::atomic<int>> m_waiting = std::make_shared<std::atomic<int>>(0);
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::shared_ptr<QPromise<void>> m_ended;
    Lifetime m_lifetime;
    std::thread m_thread;
};

} // namespace

X11ScreenStreams::X11ScreenStreams(Options options, const Platform::CaptureExclusions *exclusions)
    : m_options(std::move(options))
    , m_exclusions(exclusions)
{
}

X11ScreenStreams::~X11ScreenStreams() = default;

std::expected<std::unique_ptr<Platform::ScreenStream>, ErrorChain>
X11ScreenStreams::makeStream(Platform::ShareableDisplay display, Platform::ScreenStreamConfiguration configuration,
                             Platform::ScreenStreamOutput &output, SerialQueue &queue)
{
    return std::make_unique<X11ScreenStream>(m_options, m_exclusions, display, configuration, output, queue);
}

} // namespace Vorazar
