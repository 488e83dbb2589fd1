// The settings file at its largest: a file of 4 MiB loaded, and a change written over a file of
// comment lines put back after they were kept aside once, which compares them with the kept ones. Keeping lines aside is linear: the time per line
// stays flat from 10,000 to 80,000 lines (3.5 MiB). The loading shapes: comment lines, lines without '=',
// one key a line.
#include "Shared/SettingsUserDefaults.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <tuple>

using namespace Vorazar;

namespace {

// Lines made by `line` up to `bytes`.
QByteArray linesUpTo(qsizetype bytes, QByteArray (*line)(int))
{
    QByteArray text;
    for (int i = 0; text.size() < bytes; ++i)
        text += line(i);
    return text;
}

QByteArray commentLine(int i) { return "; note " + QByteArray::number(i) + " of a person, kept as written\n"; }
QByteArray bareLine(int) { return "x\n"; }
QByteArray settingLine(int i) { return "key" + QByteArray::number(i) + "=value\n"; }

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

static void SettingsFileLoad(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
    QByteArray (*const shapes[])(int) = {commentLine, bareLine, settingLine};
    const QByteArray text = linesUpTo(SettingsUserDefaults::maximumFileSize - 64, shapes[state.range(0)]);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.vorazar.Bench.ini"));
    if (!writeFile(path, text)) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    for (auto _ : state) {
        SettingsUserDefaults defaults(path);
        benchmark::DoNotOptimize(defaults.storedKeys().size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(SettingsFileLoad)->ArgName("comments,bare,keys")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

static void SettingsFileKeepAside(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
    QByteArray text;
    for (int i = 0; i < state.range(0); ++i)
        text += commentLine(i);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.vorazar.Bench.ini"));
    // Each launch finds the lines put back after an earlier one kept them: they are compared with
    // the kept ones, which a launch before the timed ones made.
    const auto launch = [&] {
        SettingsUserDefaults defaults(path);
        std::ignore = defaults.set(QStringLiteral("snapGap"), 12);
        return defaults.synchronize();
    };
    if (!writeFile(path, text) || !launch()) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!writeFile(path, text)) {
            state.SkipWithError("cannot write the settings file");
            return;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(launch());
    }
    state.counters["per line"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(SettingsFileKeepAside)->RangeMultiplier(2)->Range(10000, 80000)->Unit(benchmark::kMillisecond);
