/*
 * Measures what an issue-demo recorder costs the thread that calls it: appending single events,
 * writing snapshots of 20 windows, and handing the window listing to another thread. Each
 * benchmark opens a recorder session in a temporary folder or shares one X desktop, times its
 * iterations by hand and stores a median under a name. The two kinds of X11 snapshot also keep
 * their raw samples, for the minimum and maximum. After the run main looks the results up by those
 * names and prints them against their limits, so a name changed in one place has to be changed in
 * the other.
 */
#include "BenchMedians.h"
#include "BenchWindowService.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Features/Diagnostics/IssueDemoFormat.h"
#include "Features/Diagnostics/Recorder/IssueDemoBackgroundWindowList.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorder.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorderPermissions.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11WindowServer.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"
#include "x11/X11TestDesktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

using namespace Vorazar;

namespace {

// A single append is too short to time on its own, so each sample covers 2000 and is divided by
// that number. With 50 iterations, one run appends 100,000 lines.
constexpr int recorderBenchBatch = 2000;
// Serves both as the folder's name and as the session name given to openSession, so the two agree.
constexpr char recorderBenchSession[] = "Vorazar-IssueDemo-2025-03-01-090507-1A2B3C4D";

// Log records go nowhere: the bench measures the recorder's own work.
class RecorderBenchNullSink final : public LogSink {
public:
    // Reports success, so the recorder sees a log that works, though nothing is stored; readBack
    // accordingly answers that reading is unsupported.
    bool write(const LogRecord &) override { return true; }
    std::expected<QList<LogRecord>, LogReadError> readBack(const LogReadQuery &) const override
    {
        return std::unexpected(LogReadError::unsupported);
    }
};

// Grants both permissions without asking the system, so the result doesn't depend on the settings
// of the machine.
class RecorderBenchPermissions final : public IssueDemoRecorderPermissions {
public:
    void refresh() override {}
    bool accessibilityGranted() const override { return true; }
    bool screenRecordingGranted() const override { return true; }
};

// Starts successfully with an empty list of captures and finishes at once, so no video work runs
// beside the measured appends.
class RecorderBenchScreenRecording final : public IssueDemoScreenRecording {
public:
    QCoro::Task<std::expected<QList<IssueDemoCaptureInfo>, QString>> start(QString, double) override
    {
        co_return QList<IssueDemoCaptureInfo>{};
    }
    QCoro::Task<QStringList> stop() override { co_return QStringList{}; }
};

// Shared by recordEvent and plainWrite, so both append a line with the same category, name and six
// details; the ratio between them depends on that.
const IssueDemoEvent recorderBenchEvent{
    QStringLiteral("windowing"),
    QStringLiteral("transition_finished"),
    {{QStringLiteral("transition_id"), QStringLiteral("6F1C2A9E-2B51-4C1F-9A77-3D2E5B8C0F11")},
     {QStringLiteral("window_id"), QStringLiteral("4194311")},
     {QStringLiteral("outcome"), QStringLiteral("placed")},
     {QStringLiteral("animation"), QStringLiteral("sampled")},
     {QStringLiteral("target"), QStringLiteral("x=0.0,y=25.0,w=720.0,h=875.0")},
     {QStringLiteral("duration_ms"), QStringLiteral("183.4")}}};

// One recorder with an open session over the Sim desktop, or over a real one when given.
struct RecorderBenchSetup {
    // The temporary folder is declared first and the recorder last. Destruction runs the other
    // way, so the recorder goes before the objects it was given, and the folder is deleted when
    // nothing writes to it any more.
    QTemporaryDir root;
    QString folder;
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimScreenCapture capture{desktop};
    RecorderBenchNullSink log;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    RecorderBenchPermissions permissions;
    RecorderBenchScreenRecording screenRecording;
    PosixIssueDemoFileManager files;
    std::unique_ptr<IssueDemoRecorder> recorder;

    // Each null argument is replaced by its Sim counterpart, or, for windows, by a fixed list. The
    // session is opened here, so no benchmark times the opening. Pointers passed in are not owned
    // and must outlive the setup.
    explicit RecorderBenchSetup(WindowManagerService *windows = nullptr, Platform::Workspace *workspace = nullptr,
                                Platform::Displays *displays = nullptr,
                                std::function<void(std::function<void(QList<WindowDescriptor>)>)> background = {})
    {
        IssueDemoRecorder::Environment environment;
        environment.rootDirectory = root.path();
        // Left empty by every benchmark but the background tick.
        environment.listWindowsInBackground = std::move(background);
        if (!windows)
            environment.windows = [] {
                // Stands in for the window service with 20 made-up windows, so a snapshot costs
                // almost nothing beyond the recorder's own work. Each differs in process, title,
                // frame and ID: the last (i = 19) is process 4019 at (380, 285) with ID 0x530000.
                QList<WindowDescriptor> listed;
                for (int i = 0; i < 20; ++i) {
                    WindowDescriptor window;
                    window.processIdentifier = 4000 + i;
                    window.appName = QStringLiteral("XTerm");
                    window.bundleIdentifier = QStringLiteral("xterm");
                    window.title = QStringLiteral("xterm %1").arg(i);
                    window.frame = {20.0 * i, 15.0 * i, 484, 164};
                    window.windowID = 0x400000 + 0x10000 * i;
                    listed.append(window);
                }
                return listed;
            };
        recorder = std::make_unique<IssueDemoRecorder>(
            IssueDemoRecorder::Dependencies{
                preferences, permissions, windows, files, screenRecording, workspace ? *workspace : desktop.workspace(),
                displays ? *displays : desktop.displays(), capture, scheduler, log, QStringLiteral("Vorazar")},
            environment);
        // The folder is created before openSession is given its path.
        folder = QDir(root.path()).filePath(QString::fromLatin1(recorderBenchSession));
        (void)files.createDirectory(folder);
        (void)recorder->openSession(folder, QString::fromLatin1(recorderBenchSession), QUuid::createUuid(),
                                    QDateTime::currentDateTimeUtc(), false);
    }
};

double recorderBenchSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// record() of a six-detail event into the open timeline, per event.
void recordEvent(benchmark::State &state)
{
    // One session for the whole run, so the timeline keeps growing through all iterations and
    // nothing is reopened between them.
    RecorderBenchSetup setup;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < recorderBenchBatch; ++i)
            setup.recorder->record(recorderBenchEvent);
        // Seconds per event: a batch of 10 ms, for example, gives 0.000005 s, shown as 5
        // microseconds.
        const double seconds = recorderBenchSince(start) / recorderBenchBatch;
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    recordMedian("record", samples);
}
BENCHMARK(recordEvent)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

// The same line, encoded once, appended with write(2) to a file opened the same way.
void plainWrite(benchmark::State &state)
{
    // Used here for its session folder, so the plain file lies on the same file system as the
    // recorder's timeline.
    RecorderBenchSetup setup;
    IssueDemoEventRecord record{QDateTime::currentDateTimeUtc(), 1234, recorderBenchEvent.category,
                                recorderBenchEvent.name, recorderBenchEvent.details};
    // Encoded before the clock starts, so the loop pays only for the system call, while record()
    // pays for encoding as well.
    const QByteArray line = IssueDemoFormat::encodeLine(record).value_or(QByteArray("{}\n"));
    const int fd = ::open(QFile::encodeName(QDir(setup.folder).filePath(QStringLiteral("plain.jsonl"))).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < recorderBenchBatch; ++i)
            benchmark::DoNotOptimize(::write(fd, line.constData(), size_t(line.size())));
        const double seconds = recorderBenchSince(start) / recorderBenchBatch;
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    ::close(fd);
    recordMedian("write", samples);
}
BENCHMARK(plainWrite)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

// 20 xterms on a private Xvfb with openbox, snapshotted through the X11 window service with its
// caches emptied first, as after a second of other work.
struct RecorderBenchX11 {
    // Destroyed from the bottom up: first the recorder, then the window service it reads, then the
    // preferences, and last the X server that they were connected to.
    X11TestDesktop desktop;
    VirtualScheduler scheduler;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    BenchWindowService windows;
    std::unique_ptr<RecorderBenchSetup> setup;

    // The order matters: the xterms need the display, the service connects to it, and the
    // recorder's setup takes pointers into the opened service and backend.
    bool start()
    {
        if (!desktop.start())
            return false;
        for (int i = 0; i < 20; ++i) {
            // Each xterm is shifted by 20 and 15 pixels, the last to +380+285, so none covers
            // another completely.
            if (!desktop.startXterm(
                    {QStringLiteral("-geometry"), QStringLiteral("40x10+%1+%2").arg(20 * i).arg(15 * i)}))
                return false;
        }
        if (!windows.open(desktop.displayName(), preferences, scheduler))
            return false;
        setup = std::make_unique<RecorderBenchSetup>(windows.service.get(), &windows.backend->workspace(),
                                                     &windows.backend->displays());
        // With fewer than 20 windows listed a snapshot would be cheaper and the figures would
        // flatter the recorder, so this counts as a failed start.
        return windows.service->allWindows(true, false).size() >= 20;
    }
};

// The desktop is started once and shared by the X11 benchmarks. A failed start is remembered as
// null, so each of them skips without starting 20 xterms again.
RecorderBenchX11 *recorderBenchX11()
{
    static std::unique_ptr<RecorderBenchX11> x11 = [] {
        auto made = std::make_unique<RecorderBenchX11>();
        return made->start() ? std::move(made) : nullptr;
    }();
    return x11.get();
}

// Min, median and max of a run's samples, printed after it.
std::map<std::string, std::vector<double>> &recorderBenchSamples()
{
    // Keyed by the same names as the medians; a benchmark that was filtered out or skipped leaves
    // no entry.
    static std::map<std::string, std::vector<double>> samples;
    return samples;
}

// With cold set, both caches are emptied before every snapshot, so the calling thread pays for a
// full listing; otherwise whatever the caches still hold may be reused.
void snapshotTwentyXterms(benchmark::State &state, bool cold)
{
    RecorderBenchX11 *x11 = recorderBenchX11();
    if (!x11) {
        state.SkipWithError("no X test desktop with 20 xterms (Xvfb, openbox and xterm are needed)");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        if (cold) {
            // Emptied before the clock starts, so only the refilling is counted, not the dropping.
            x11->windows.service->invalidateCachedCGWindowMetadata();
            x11->windows.service->invalidateCachedRunningApplications();
        }
        const auto start = std::chrono::steady_clock::now();
        x11->setup->recorder->writeWindowSnapshot();
        const double seconds = recorderBenchSince(start);
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    recorderBenchSamples()[cold ? "snapshot" : "snapshot-warm"] = samples;
    recordMedian(cold ? "snapshot" : "snapshot-warm", samples);
}
// The word after the function becomes part of the benchmark's name; the last argument is the value
// passed as cold.
BENCHMARK_CAPTURE(snapshotTwentyXterms, cold, true)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(snapshotTwentyXterms, warm, false)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

// The tick's main-thread time with the listing in the background (a window server of its own on
// another thread): reading the time, frontmost application and pointer and handing the listing
// over, then, once the windows are back, encoding and appending the snapshot. The wait between
// is the other thread's and is not counted.
void tickTwentyXtermsInBackground(benchmark::State &state)
{
    RecorderBenchX11 *x11 = recorderBenchX11();
    if (!x11) {
        state.SkipWithError("no X test desktop with 20 xterms (Xvfb, openbox and xterm are needed)");
        return;
    }
    // The display name is captured by value because the factory is called for the other thread. It
    // opens a new connection there and returns null if that fails. The list is declared before
    // setup, whose callback refers to it, and so outlives the recorder.
    IssueDemoBackgroundWindowList background(
        [displayName = x11->desktop.displayName()]() -> std::unique_ptr<Platform::WindowServer> {
            auto connection = X11Connection::connect(displayName);
            return connection ? std::make_unique<X11WindowServer>(std::move(*connection)) : nullptr;
        });
    // Written by the callback below and read by the timing loop. Declared ahead of setup, so the
    // references stay valid as long as the recorder can use them.
    double answerSeconds = 0;
    int answers = 0;
    qsizetype listedWindows = 0;
    RecorderBenchSetup setup(x11->windows.service.get(), &x11->windows.backend->workspace(),
                             &x11->windows.backend->displays(), [&](std::function<void(QList<WindowDescriptor>)> done) {
                                 // Wraps the recorder's own continuation, so that the time it
                                 // takes to encode and append can be measured apart from the
                                 // listing.
                                 background.list([&, done = std::move(done)](QList<WindowDescriptor> windows) {
                                     // Read before the list is moved into done, after which its
                                     // size would mean nothing.
                                     listedWindows = windows.size();
                                     const auto start = std::chrono::steady_clock::now();
                                     done(std::move(windows));
                                     answerSeconds = recorderBenchSince(start);
                                     // Raised last, so when the loop sees a new answer, its time
                                     // and window count are already in place.
                                     ++answers;
                                 });
                             });
    std::vector<double> samples;
    for (auto _ : state) {
        // Remembers the count before the tick, so the wait ends on this tick's answer and not on
        // an earlier one.
        const int before = answers;
        const auto start = std::chrono::steady_clock::now();
        setup.recorder->writeTickSnapshot();
        const double handOver = recorderBenchSince(start);
        // The answer needs a running event loop, so the wait processes events, and gives up after
        // 10 seconds instead of hanging if the listing never comes back.
        const QDeadlineTimer deadline(10'000);
        while (answers == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // A missing answer and a short listing are both rejected, since either would give a time
        // for less work than 20 windows.
        if (answers == before || listedWindows < 20) {
            state.SkipWithError("the background listing did not bring the 20 xterms back");
            return;
        }
        // Adds the two stretches spent on this thread. With 0.3 ms to hand over, 30 ms of listing
        // elsewhere and 1.2 ms to write, the sample is 1.5 ms.
        const double seconds = handOver + answerSeconds;
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    recorderBenchSamples()["tick-background"] = samples;
    recordMedian("tick-background", samples);
}
BENCHMARK(tickTwentyXtermsInBackground)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

// The recorder's own part: 20 windows already listed, encoded and appended as one snapshot.
void snapshotOfListedWindows(benchmark::State &state)
{
    // Without a window service the setup uses its fixed list, so comparing this with the X11
    // snapshots shows how much of their time goes into the listing.
    RecorderBenchSetup setup;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        setup.recorder->writeWindowSnapshot();
        const double seconds = recorderBenchSince(start);
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    recordMedian("snapshot-own", samples);
}
BENCHMARK(snapshotOfListedWindows)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Created before any benchmark runs, because the background tick processes events through it.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nMin / median / max of the main thread's time per tick, same run:\n");
    // Each pair joins the name a benchmark stored its samples under with the label printed for it.
    for (const auto &[name, label] : {std::pair("snapshot", "before: listing on the main thread, cold"),
                                      std::pair("tick-background", "after: listing in the background")}) {
        // Benchmarks that were filtered out or skipped have no samples; their row is left out
        // instead of being printed as zero.
        const auto found = recorderBenchSamples().find(name);
        if (found == recorderBenchSamples().end() || found->second.empty())
            continue;
        const auto [low, high] = std::minmax_element(found->second.begin(), found->second.end());
        // Samples are in seconds, hence the factor of 1000. The verdict rests on the median alone,
        // so one slow tick raises the printed maximum without missing the target.
        std::printf("%-44s %8.3f / %8.3f / %8.3f ms (target <= 4 ms: %s)\n", label, *low * 1e3,
                    median(found->second) * 1e3, *high * 1e3, median(found->second) <= 0.004 ? "met" : "missed");
    }
    printRatio("main-thread tick, background vs main thread", "tick-background", "snapshot", 0);
    std::printf("\nMedians, same run:\n");
    // At least a quarter of write(2)'s rate: at most four times its time per line.
    printRatio("record() vs write(2) of the same line", "record", "write", 4);
    // In seconds: a quarter of 16.7 ms is 4.175 ms. The background tick is judged by both limits,
    // so a median of 4.1 ms is "missed" in the table above and "met" in this one.
    const double limit = 0.25 * 0.0167;
    for (const auto &[name, label] : {std::pair("snapshot", "snapshot of 20 xterms, cold listing"),
                                      std::pair("snapshot-warm", "snapshot of 20 xterms, cached listing"),
                                      std::pair("tick-background", "tick of 20 xterms, background listing"),
                                      std::pair("snapshot-own", "snapshot of 20 listed windows (own part)")}) {
        // Looks in the stored medians rather than the raw samples, because snapshot-own records
        // only a median.
        const auto found = benchMedians().find(name);
        if (found == benchMedians().end())
            continue;
        std::printf("%-44s %8.3f ms  (target <= %.3f ms, a quarter of a 60 Hz frame: %s)\n", label, found->second * 1e3,
                    limit * 1e3, found->second <= limit ? "met" : "missed");
    }
    return 0;
}
