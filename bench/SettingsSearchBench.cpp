// The settings search as the user types: results(for:) rebuilds the catalog and ranks it for a
// table of queries (target at least 1,000 queries a second), and one typed character goes to
// results repainted (target within a 16.7 ms frame).
#include "BenchMedians.h"
#include "BenchSettingsPageHost.h"

#include "Features/Settings/SettingsSearchCatalog.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsSearchField.h"
#include "Features/Settings/Views/SettingsSearchResultsPage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QVBoxLayout>

#include <array>

using namespace Vorazar;

namespace {

const std::array<const char *, 10> queries{
    "gap", "snap", "edge snap", "switch windows", "exposé", "shortcut", "login", "zzqx", "", "  Tile   in  ",
};

} // namespace

static void SettingsSearchResults(benchmark::State &state)
{
    const ProductFeatureSidebarVisibility visibility{{ProductFeature::snapIsland}};
    std::size_t next = 0;
    for (auto _ : state) {
        const auto results = SettingsSearchCatalog::results(QString::fromUtf8(queries[next]), visibility, {});
        benchmark::DoNotOptimize(results.size());
        next = (next + 1) % queries.size();
    }
    state.counters["queries_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["target"] = 1000;
}
BENCHMARK(SettingsSearchResults)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Types "gap between windows" one character at a time, then clears it; each sample is one
// character from the field's edit to the results page painted.
static void SettingsSearchTypedCharacterToRepaint(benchmark::State &state)
{
    BenchSettingsPageHost host;
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    QWidget window;
    window.resize(1240, 780);
    auto *layout = new QVBoxLayout(&window);
    auto *field = new SettingsSearchField(
        {QStringLiteral("Search settings"), std::nullopt, QStringLiteral("Clear search"), true});
    auto *page = new SettingsSearchResultsPage(host, environment, {});
    layout->addWidget(field);
    layout->addWidget(page, 1);
    QObject::connect(field, &SettingsSearchField::textChanged, page, [page](const QString &text) {
        const auto results = SettingsSearchCatalog::results(text, {}, {});
        page->show(text, results, results.isEmpty() ? std::nullopt : std::optional<qsizetype>(0));
    });
    window.show();
    QCoreApplication::processEvents();

    const QString phrase = QStringLiteral("gap between windows");
    qsizetype typed = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        if (typed == phrase.size()) {
            state.PauseTiming();
            field->setText(QString());
            QCoreApplication::processEvents();
            typed = 0;
            state.ResumeTiming();
        }
        QElapsedTimer timer;
        timer.start();
        field->lineEdit().insert(phrase.mid(typed++, 1));
        QCoreApplication::sendPostedEvents(); // the layout requests of the new rows
        window.repaint();
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["median_ms"] = median(samples);
    state.counters["p95_ms"] = percentile95(samples);
    state.counters["target_ms"] = 16.7;
}
BENCHMARK(SettingsSearchTypedCharacterToRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();
