// The Dock hit test over an xterm's task button on tint2 (Xvfb with openbox), caches warm,
// against the element lookup it starts with, in the same run: what the hit tester adds to the
// one accessibility hit test (the walk's batch reads, the Dock-layer window check, the match,
// the item frame). Each call runs in a turn of an event loop, as the pointer's events do in the
// application (the X11 accessibility client keeps what it read for the rest of a turn).
#include "Core/Windows/WindowManagerService.h"
#include "Features/DockPreviews/DockHitTester.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Connection.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"
#include "x11/X11TestDesktop.h"

#include "BenchWindowService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Vorazar;

namespace {

class DockBenchDesktop {
public:
    static DockBenchDesktop *instance()
    {
        static int argc = 1;
        static char name[] = "DockHitTestBench";
        static char *argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        static std::unique_ptr<DockBenchDesktop> desktop = [] {
            auto made = std::make_unique<DockBenchDesktop>();
            return made->start() ? std::move(made) : nullptr;
        }();
        return desktop.get();
    }

    ~DockBenchDesktop()
    {
        tester.reset();
        windows.close();
        m_desktop.stop();
    }

    // The centre of the xterm's button, Cocoa space.
    Point button;
    std::int32_t termPid = 0;
    VirtualScheduler scheduler;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    BenchWindowService windows;
    std::unique_ptr<DockHitTester> tester;

private:
    bool start()
    {
        if (auto started = m_desktop.start(); !started)
            return fail(started.error());
        if (auto panel = m_desktop.startPanel(QStringLiteral(VORAZAR_X11_TEST_SOURCE_DIR "/tint2-dock-bottom.rc"));
            !panel)
            return fail(panel.error());
        auto term = m_desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+100+100")});
        if (!term)
            return fail(term.error());
        termPid = term->pid;
        X11Connection &x = m_desktop.connection();
        std::optional<Rect> icon;
        m_desktop.waitUntil([&] {
            const auto values = x.property32(term->window, x.ewmh()->_NET_WM_ICON_GEOMETRY, XCB_ATOM_CARDINAL);
            if (values && values->size() == 4 && (*values)[2] > 0)
                icon = Rect(double((*values)[0]), double((*values)[1]), double((*values)[2]), double((*values)[3]));
            return icon.has_value();
        });
        if (!icon)
            return fail(QStringLiteral("tint2 showed no button for the xterm"));
        if (!windows.open(m_desktop.displayName(), preferences, scheduler))
            return fail(QStringLiteral("no X11 backend"));
        button = windows.service->screenGeometry().cocoaPoint(icon->center());
        tester = std::make_unique<DockHitTester>(DockHitTester::Environment::live(*windows.service),
                                                 DockHitTester::System{windows.backend->accessibility(),
                                                                       windows.backend->workspace(),
                                                                       windows.backend->windowServer(), scheduler});
        const auto hit = tester->dockApplication(button);
        if (!hit || hit->application.processIdentifier != termPid)
            return fail(QStringLiteral("the button's hit test does not find the xterm"));
        return true;
    }

    static bool fail(const QString &why)
    {
        std::fprintf(stderr, "DockHitTestBench: %s\n", qPrintable(why));
        return false;
    }

    X11TestDesktop m_desktop;
};

// One call in one turn of an event loop.
template <typename Call>
void inDockBenchTurn(Call &&call)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        call();
        loop.quit();
    });
    loop.exec();
}

void BM_ElementAtButton(benchmark::State &state)
{
    DockBenchDesktop *desktop = DockBenchDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no test desktop");
        return;
    }
    for (auto _ : state)
        inDockBenchTurn(
            [&] { benchmark::DoNotOptimize(desktop->windows.service->elementAtCocoaPoint(desktop->button)); });
}

void BM_DockApplicationAtButton(benchmark::State &state)
{
    DockBenchDesktop *desktop = DockBenchDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no test desktop");
        return;
    }
    for (auto _ : state)
        inDockBenchTurn([&] { benchmark::DoNotOptimize(desktop->tester->dockApplication(desktop->button)); });
}

BENCHMARK(BM_ElementAtButton)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DockApplicationAtButton)->Unit(benchmark::kMicrosecond);

} // namespace
