/*
 * Compares archiving a recorded session into one zip file with copying its files one by one. Both
 * benchmarks work on the same generated session, built on first use and kept in a temporary folder
 * until the program ends. Each iteration times just the copying or archiving, then removes what it
 * produced so the next one starts from the same state. The medians are stored under "copy" and
 * "archive", and main reads them by those names once the benchmarks have finished.
 */
#include "BenchMedians.h"
#include "Features/Diagnostics/Bundle/IssueDemoArchive.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

using namespace Vorazar;

namespace {

// Decimal megabytes: two videos of 140 MB and 20 MB of text make the 300 MB.
constexpr qint64 archiveBenchVideoBytes = 140'000'000;
constexpr qint64 archiveBenchTextBytes = 20'000'000;

// A 300 MB session: two videos (noise, as encoded video is) and JSON Lines text.
struct ArchiveBenchSession {
    QTemporaryDir root;
    QString folder;
    QStringList files;

    // Runs once, before the first timed iteration of whichever benchmark comes first.
    ArchiveBenchSession()
    {
        folder = root.filePath(QStringLiteral("Vorazar-IssueDemo-2025-03-01-090507-1A2B3C4D"));
        QDir().mkpath(folder + QStringLiteral("/markers"));
        QByteArray noise(1 << 20, Qt::Uninitialized);
        for (const char *name : {"display-1-1.mp4", "display-2-2.mp4"}) {
            QFile file(folder + u'/' + QString::fromLatin1(name));
            file.open(QIODevice::WriteOnly);
            for (qint64 written = 0; written < archiveBenchVideoBytes; written += noise.size()) {
                // Every chunk is refilled, since one repeated block could be compressed far better
                // than real video. The 1 MiB buffer is filled as 262144 32-bit values.
                QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
                // The last chunk is cut to fit: 133 full chunks make 139,460,608 bytes, so the
                // 134th writes only 539,392 of its 1,048,576.
                file.write(noise.constData(), std::min<qint64>(noise.size(), archiveBenchVideoBytes - written));
            }
            files.append(file.fileName());
        }
        QFile text(folder + QStringLiteral("/timeline.jsonl"));
        text.open(QIODevice::WriteOnly);
        // Stops at the first line that reaches the limit, so the file exceeds 20 MB by less than
        // one line. The changing numbers keep the lines from being identical.
        for (qint64 line = 0; text.size() < archiveBenchTextBytes; ++line)
            text.write(QStringLiteral("{\"category\":\"windowing\",\"details\":{\"frame\":\"x=%1.0,y=20.0,w=800.0,"
                                      "h=600.0\"},\"elapsedMilliseconds\":%2,\"name\":\"window_moved\"}\n")
                           .arg(line % 1500)
                           .arg(line * 16)
                           .toUtf8());
        files.append(text.fileName());
    }
};

ArchiveBenchSession &archiveBenchSession()
{
    // A function-local static, so the 300 MB are written once and shared, and not at all if
    // neither benchmark runs.
    static ArchiveBenchSession session;
    return session;
}

double archiveBenchSeconds(const std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same bytes copied file by file into a new folder, synced like the archive.
void plainCopy(benchmark::State &state)
{
    ArchiveBenchSession &session = archiveBenchSession();
    std::vector<double> samples;
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        const QString target = session.root.filePath(QStringLiteral("copy"));
        // Creating the folder stays outside the timed part, as does removing it below.
        QDir().mkpath(target);
        const auto start = std::chrono::steady_clock::now();
        for (const QString &path : session.files) {
            const int in = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            // O_EXCL refuses an existing file, so this relies on the previous iteration having
            // removed the folder.
            const int out = ::open(QFile::encodeName(target + u'/' + QFileInfo(path).fileName()).constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ssize_t count = 0;
            while ((count = ::read(in, buffer.data(), buffer.size())) > 0)
                benchmark::DoNotOptimize(::write(out, buffer.data(), size_t(count)));
            ::fsync(out);
            ::close(out);
            ::close(in);
        }
        const double seconds = archiveBenchSeconds(start);
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        // Done after the clock was read, so the deletion does not count.
        QDir(target).removeRecursively();
    }
    state.SetBytesProcessed(state.iterations() * (2 * archiveBenchVideoBytes + archiveBenchTextBytes));
    recordMedian("copy", samples);
}
BENCHMARK(plainCopy)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void archiveSession(benchmark::State &state)
{
    ArchiveBenchSession &session = archiveBenchSession();
    std::vector<double> samples;
    for (auto _ : state) {
        // Lies beside the session folder, not in it, so the archive can't end up among its own
        // input.
        const QString destination = session.root.filePath(QStringLiteral("session.zip"));
        const auto start = std::chrono::steady_clock::now();
        const auto written = IssueDemoArchive::write(session.folder, destination);
        const double seconds = archiveBenchSeconds(start);
        if (!written) {
            // Reports the archive's own error text and leaves the loop, as a failed write has no
            // meaningful time.
            state.SkipWithError(written.error().description().toUtf8().constData());
            break;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        QFile::remove(destination);
    }
    state.SetBytesProcessed(state.iterations() * (2 * archiveBenchVideoBytes + archiveBenchTextBytes));
    recordMedian("archive", samples);
}
BENCHMARK(archiveSession)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize removes the options it knows from argv; anything left over is a mistyped option
    // and ends the program before the long run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nMedians, same run (archive time at most twice the copy's = half its throughput):\n");
    // The two medians are times, so the limit of 2 means that the archive may take twice as long
    // as the copy.
    printRatio("300 MB session: zip archive vs plain copy", "archive", "copy", 2);
    return 0;
}
