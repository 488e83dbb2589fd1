// Issue-demo screen video on a real X server (Xvfb with openbox, two 1280×900 monitors, an xterm
// scrolling without pause on the left one). Frames per second with no minimum interval for one
// display, through the stream alone and through stream, BGRA→NV12 conversion and the H.264
// writer, in the same run; then a 10 s recording of both displays at the recorder's settings,
// which must drop no frame for backpressure. The ratio and the checks are printed at the end.

#include "Features/Diagnostics/Video/Encoder/FFmpegIssueDemoVideoWriter.h"
#include "Features/Diagnostics/Video/IssueDemoScreenRecorder.h"
#include "Features/Diagnostics/Video/IssueDemoVideoSink.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11ScreenStreams.h"
#include "Shared/Clock.h"
#include "Shared/SerialQueue.h"
#include "x11/X11TestDesktop.h"

#include "BenchAwait.h"
#include "BenchDesktop.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QJsonDocument>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

using namespace Vorazar;

namespace {

// Figures the benchmarks leave behind for main, keyed by name. A benchmark that is skipped returns
// before it stores its figure, so main has to check for the key before it prints a verdict.
std::map<std::string, double> videoBenchResults;

// Owns the test X server together with the capture connection that talks to it. The displays
// listed by start are kept, so the benchmarks can aim at the left one without listing again.
// Benchmarks test the pointer from instance() for null before they use it.
class VideoDesktop {
public:
    static VideoDesktop *instance() { return sharedBenchDesktop<VideoDesktop>("IssueDemoVideoBench"); }

    // The connection has to go before the server it is attached to. Leaving it to member
    // destruction would be too late, because the body of the destructor stops the server first.
    ~VideoDesktop()
    {
        m_capture.reset();
        m_desktop.stop();
    }

    // The steps build on each other: the split and the xterm need a running server, and the
    // capture connection needs its display name. The first step that fails prints its message and
    // ends the start with false.
    bool start()
    {
        auto started = m_desktop.start();
        if (!started)
            return fail(started.error());
        if (auto split = m_desktop.splitIntoTwoMonitors(1280); !split)
            return fail(split.error());
        // The endless listing keeps the left monitor changing, so the stream has something new to
        // deliver throughout the measurement. The geometry is 160 columns by 60 rows of text,
        // placed at the top left corner of the screen.
        auto term = m_desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("160x60+0+0"),
                                          QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                          QStringLiteral("while :; do ls -l /usr/lib; done")});
        if (!term)
            return fail(term.error());
        m_capture =
            std::make_unique<X11ScreenCapture>(X11ScreenCapture::Options{.displayName = m_desktop.displayName()});
        if (!m_capture->start())
            return fail(QStringLiteral("no capture connection"));
        // The result has two layers: whether the await produced anything, and whether the listing
        // itself succeeded. Both are tested before the displays are counted.
        auto content = await(m_capture->shareableContent({}));
        if (!content || !content->has_value() || (*content)->displays.size() != 2)
            return fail(QStringLiteral("two monitors were not listed"));
        m_content = **content;
        return true;
    }

    X11ScreenCapture &capture() { return *m_capture; }
    // Relies on the left monitor being listed first. Call it only after start has returned true,
    // since front() on an empty list is undefined.
    const Platform::ShareableDisplay &left() const { return m_content.displays.front(); }
    QString displayName() const { return m_desktop.displayName(); }

private:
    bool fail(const QString &message)
    {
        std::fprintf(stderr, "IssueDemoVideoBench: %s\n", qPrintable(message));
        return false;
    }

    X11TestDesktop m_desktop;
    std::unique_ptr<X11ScreenCapture> m_capture;
    Platform::ShareableContent m_content;
};

// Waits in an event loop rather than sleeping, so that Qt timers and events on this thread are
// still handled while a capture runs.
void runMainLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Cheapest possible consumer, for the baseline: it counts complete samples and ignores those with
// another status. The members are atomic so that a sample can be counted on one thread while the
// benchmark reads the total on another.
class CountingOutput final : public Platform::ScreenStreamOutput {
public:
    void streamDidOutputSample(Platform::ScreenSample sample) override
    {
        if (sample.status == Platform::ScreenFrameStatus::complete)
            ++frames;
    }
    void streamDidStop(ErrorChain) override { stopped = true; }

    std::atomic<int> frames{0};
    std::atomic<bool> stopped{false};
};

constexpr auto measuredSpan = std::chrono::seconds(4);

// Starts from the recorder's own configuration and changes just the interval, so the measured
// stream otherwise matches a real recording of this size.
Platform::ScreenStreamConfiguration unpacedConfiguration()
{
    auto configuration = IssueDemoScreenRecorder::streamConfiguration(1280, 900);
    configuration.minimumFrameInterval = 0;
    return configuration;
}

// Streams the left display with no minimum interval into the output for the measured span;
// the seconds it ran, or nothing when the stream did not start.
std::optional<double> streamUnpaced(VideoDesktop &desktop, Platform::ScreenStreamOutput &output, SerialQueue &queue)
{
    X11ScreenStreams streams({.displayName = desktop.displayName()});
    auto stream = streams.makeStream(desktop.left(), unpacedConfiguration(), output, queue);
    // An await without a result is turned into an error here, so a single has_value covers both
    // ways of failing to start.
    if (!stream || !await((*stream)->startCapture()).value_or(std::unexpected(ErrorChain())).has_value())
        return std::nullopt;
    // The clock starts once the capture is running and is read after the stop has been awaited.
    // The divisor is therefore the real time, a little over four seconds: 410 frames in 4.1 s give
    // 100 fps.
    const auto started = std::chrono::steady_clock::now();
    runMainLoopFor(measuredSpan);
    await((*stream)->stopCapture());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void BM_StreamAlone(benchmark::State &state)
{
    auto *desktop = VideoDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no desktop");
        return;
    }
    for (auto _ : state) {
        // Output and queue live in the caller, so they outlast the stream, which is local to
        // streamUnpaced and is handed references to them.
        CountingOutput output;
        SerialQueue queue(QStringLiteral("bench.stream-alone"));
        const auto seconds = streamUnpaced(*desktop, output, queue);
        if (!seconds) {
            state.SkipWithError("the stream did not start");
            return;
        }
        videoBenchResults["stream_fps"] = output.frames.load() / *seconds;
        state.counters["fps"] = output.frames.load() / *seconds;
    }
}
// One iteration is enough because it already lasts a fixed span. Real time is reported since the
// thread mostly waits, which CPU time would hardly show.
BENCHMARK(BM_StreamAlone)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_StreamConversionWriter(benchmark::State &state)
{
    auto *desktop = VideoDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no desktop");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir folder;
        // The size has to agree with unpacedConfiguration, which also asks for 1280 by 900.
        auto sink = IssueDemoVideoSink::create(FFmpegIssueDemoVideoWriter::factory(),
                                               QDir(folder.path()).filePath(QStringLiteral("bench.mp4")), 1280, 900,
                                               desktop->left().displayID, SystemClock().uptime());
        if (!sink) {
            state.SkipWithError("no sink");
            return;
        }
        // The sink takes the place of the counting output and brings its own sample queue.
        const auto seconds = streamUnpaced(*desktop, **sink, (*sink)->sampleQueue());
        if (!seconds) {
            state.SkipWithError("the stream did not start");
            return;
        }
        // The report is read after the sink has finished. The seconds were fixed before that, so
        // the time needed to close the file does not lower the frame rate.
        await((*sink)->finish());
        const auto report = await((*sink)->diagnostics());
        if (!report) {
            state.SkipWithError("no report");
            return;
        }
        // Counts frames written, not samples delivered: 240 written in 4.0 s are 60 fps, even if
        // the stream offered more.
        videoBenchResults["writer_fps"] = report->writtenFrames / *seconds;
        state.counters["fps"] = report->writtenFrames / *seconds;
        state.counters["drops"] = double(report->backpressureDrops);
    }
}
BENCHMARK(BM_StreamConversionWriter)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_TenSecondsOfBothDisplays(benchmark::State &state)
{
    auto *desktop = VideoDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no desktop");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir folder;
        X11ScreenStreams streams({.displayName = desktop->displayName()});
        IssueDemoScreenRecorder recorder(desktop->capture(), streams, FFmpegIssueDemoVideoWriter::factory());
        auto started = await(recorder.startCaptures(folder.path(), SystemClock().uptime()));
        if (!started || !started->has_value()) {
            state.SkipWithError("the recording did not start");
            return;
        }
        runMainLoopFor(std::chrono::seconds(10));
        auto warnings = await(recorder.stop());
        // Read after stop has been awaited and while the temporary folder still exists, as the
        // folder is deleted at the end of the iteration.
        QFile file(QDir(folder.path()).filePath(QStringLiteral("video-diagnostics.json")));
        // A file that cannot be opened becomes the same kind of error as bad JSON, so the check
        // below handles both.
        const auto array = file.open(QIODevice::ReadOnly) ? JsonCoding::parseArray(file.readAll())
                                                          : std::unexpected(JsonCodingError::invalidJson);
        if (!array || (warnings && !warnings->isEmpty())) {
            state.SkipWithError("the recording reported a failure");
            return;
        }
        if (qEnvironmentVariableIsSet("VORAZAR_BENCH_VERBOSE"))
            std::fprintf(stderr, "%s\n", QJsonDocument(*array).toJson().constData());
        // Adds up the entries of the report, so drops of 0 and 2 count as 2. A missing key adds 0.
        double drops = 0, written = 0;
        for (const auto &element : *array) {
            drops += element.toObject().value(QStringLiteral("backpressureDrops")).toDouble();
            written += element.toObject().value(QStringLiteral("writtenFrames")).toDouble();
        }
        videoBenchResults["both_drops"] = drops;
        state.counters["drops"] = drops;
        state.counters["written"] = written;
    }
}
BENCHMARK(BM_TenSecondsOfBothDisplays)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // Initialize removes the flags it knows from argv; whatever is left over is reported and ends
    // the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nSame run:\n");
    // Needs both figures, since a filter on the command line or a skipped benchmark can leave one
    // out.
    if (videoBenchResults.contains("stream_fps") && videoBenchResults.contains("writer_fps")) {
        // Both conditions must hold. Rates of 60 and 36 fps give a ratio of 0.60 and meet the
        // goal; 30 and 20 give 0.67 but miss it, because 20 is below 24.
        const double stream = videoBenchResults["stream_fps"], writer = videoBenchResults["writer_fps"];
        std::printf("  1280x900, no interval: stream %.1f fps, stream+conversion+writer %.1f fps, ratio %.2f "
                    "(goal >= 0.5 and >= 24 fps): %s\n",
                    stream, writer, writer / stream, writer / stream >= 0.5 && writer >= 24 ? "met" : "MISSED");
    }
    if (videoBenchResults.contains("both_drops"))
        std::printf("  10 s of both displays: %.0f backpressure drops (goal 0): %s\n", videoBenchResults["both_drops"],
                    videoBenchResults["both_drops"] == 0 ? "met" : "MISSED");
    // A missed goal shows only in the printed text; the exit code stays 0.
    return 0;
}
