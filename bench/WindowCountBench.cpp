// A layout key and the window switcher as more windows are open, on a real X server (Xvfb with
// openbox and xcompmgr, as scripts/run starts it), Qt on the xcb platform. A small client of the
// benchmark's own maps plain windows until 5, 50 and 500 are open beside a focused xterm.
//   - Layout key: leftHalf and rightHalf in turn on the xterm through the window service's
//     perform(), from the request to its report; at the end also with 20,000 ids that name no
//     window appended to the root's _NET_CLIENT_LIST (as any client may). The same on a plain
//     window of the client: it lands at the size asked, where the xterm rounds it to its cells
//     and is read back and written again. Each key must have gone to the window meant: one that
//     went to a window openbox focused meanwhile would measure the other path. Last, with 500
//     windows, a client of the benchmark's puts 12,288 new made-up ids in front of both client
//     lists each time openbox rewrites one (at every focus change), for the key and the switcher.
//   - The desktop's own move, as a floor: the xterm moved by a ConfigureWindow of this process,
//     until the server has its frame elsewhere.
//   - Switcher: Super+Tab through XTest, the application's switcher over the live window list
//     and thumbnail capture, to its panel on the root (read back every half millisecond on a
//     connection of its own); Escape ends it.
//   - openbox: with 500 windows, Alt+F11 bound to NextWindow with its dialog, to the dialog on
//     the root, read back the same way; Escape ends it. The two alternate in the run.
// The program ends with min/median/max per case, the ratios (targets: a layout key with 500
// windows <= 2x its cost with 5; the switcher with 500 <= 4x openbox's dialog with 500) and the
// load.

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenCaptureWindowCatalog.h"
#include "Core/Capture/WindowThumbnailSystemCapture.h"
#include "Core/Input/KeyboardEventTapService.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Features/DockPreviews/DockHitTesterStandIn.h"
#include "Features/WindowSwitcher/Controller/WindowSwitcherController.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/X11/X11Elements.h"
#include "Platform/X11/X11KeyboardTap.h"
#include "Platform/X11/X11Permissions.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11WindowState.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"

#include "BenchAwait.h"
#include "BenchKeyboard.h"
#include "BenchMedians.h"
#include "BenchOpenbox.h"
#include "BenchOverlays.h"
#include "BenchRootWatch.h"
#include "BenchScreenPress.h"
#include "BenchSwitcherKeys.h"
#include "BenchX11Desktop.h"
#include "x11/X11ListPadder.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t bogusIds = 20000;

struct CountBench
    : BenchOverlays
    , BenchSwitcherKeys {
    X11TestDesktop *desktop = nullptr;
    X11TestClient term;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    SimKeyboardLayout keyboardLayout;
    std::unique_ptr<PreferencesStore> preferences;
    std::unique_ptr<X11ScreenCapture> capture;
    std::unique_ptr<WindowManagerService> windowManager;
    X11Permissions trusted{true};
    DockHitTesterStandIn dockHitTester;
    std::unique_ptr<WindowSwitcherController> switcher;
    std::unique_ptr<KeyboardEventTapService> tapService;
    int windows = 0;
    // The window the layout keys are for.
    xcb_window_t keyed = XCB_WINDOW_NONE;
    bool padded = false;
    // Pads the lists anew at every rewrite, once started.
    std::optional<X11ListPadder> repadder;
    int reports = 0;
    int placements = 0;
    int desktopMoves = 0;
    // Points on the switcher's panel, away from its cards, and their colours once it shows.
    std::vector<QPoint> panelPoints;
    std::vector<QRgb> panelColours;

    static CountBench *&current()
    {
        static CountBench *bench = nullptr;
        return bench;
    }

    bool make()
    {
        preferences = std::make_unique<PreferencesStore>(defaults, notifications);
        preferences->masterEnabled = true;
        preferences->commandTabEnabled = true;
        preferences->windowAnimationsEnabled = false;
        capture = std::make_unique<X11ScreenCapture>(X11ScreenCapture::Options{.displayName = desktop->displayName()},
                                                     &exclusions);
        if (!capture->start())
            return false;
        auto system = std::make_shared<WindowThumbnailSystemCapture>(
            *capture, std::make_shared<ScreenCaptureWindowCatalog>(*capture, scheduler),
            WindowThumbnailFallbackCapture::Dependencies{
                .hasPermission = [] { return true; },
                .windowOwner = WindowThumbnailSystemCapture::windowOwner(backend->windowServer()),
                .backingImage = {}});
        auto cache = std::make_shared<WindowThumbnailCaptureCache>(
            [system](std::uint32_t windowID, std::int32_t processIdentifier, Size size, double scale) {
                return system->capture(windowID, processIdentifier, size, scale);
            },
            [system] { return system->prepare(); }, std::make_shared<ScreenCaptureActivityCoordinator>(scheduler),
            scheduler);
        windowManager = std::make_unique<WindowManagerService>(
            *preferences,
            WindowManagerService::System{backend->accessibility(), backend->workspace(), backend->windowServer(),
                                         backend->displays(), scheduler},
            WindowManagerService::Collaborators{.thumbnailCaptureCache = cache});
        windowManager->setOnTransitionCompleted([this](const WindowTransitionReport &) { ++reports; });
        windowManager->start();

        if (!openSwitcherKeys(desktop->displayName()))
            return false;
        // The application's switcher: the live window list and thumbnails.
        switcher = std::make_unique<WindowSwitcherController>(
            WindowSwitcherController::Environment::live(*windowManager, scheduler, {}), *preferences,
            WindowSwitcherController::System{.overlays = *overlays,
                                             .displays = backend->displays(),
                                             .scheduler = scheduler,
                                             .keyboardLayout = keyboardLayout});
        tapService = std::make_unique<KeyboardEventTapService>(
            *preferences, *switcher, MissionControlWindowCommands{}, dockHitTester,
            KeyboardEventTapService::System{tap.get(), trusted, backend->workspace(), backend->displays(), scheduler,
                                            notifications});
        tapService->start();
        return !tap->grabbedKeys().empty();
    }

    bool listed(int count)
    {
        X11Connection &x = desktop->connection();
        const auto clients = x.property32(x.root(), x.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
        return clients && int(clients->size()) >= count;
    }

    // Opens windows of a new client until `count` are open beside the xterm, then focuses it.
    bool open(int count)
    {
        if (count > windows) {
            const int added = count - windows;
            if (!desktop->startClient(QStringLiteral(VORAZAR_BENCH_WINDOWS_CLIENT),
                                      {QString::number(added), QString::number(windows)}))
                return false;
            windows = count;
            // The xterm and the windows.
            if (!desktop->waitUntil([&] { return listed(windows + 1); }, std::chrono::seconds(60)))
                return false;
        }
        return focusTerm();
    }

    // Appends the ids that name no window to the client list, once.
    void padClientList()
    {
        if (padded)
            return;
        X11Connection &x = desktop->connection();
        std::vector<std::uint32_t> bogus(bogusIds);
        for (std::uint32_t i = 0; i < bogusIds; ++i)
            bogus[i] = 0x1f000000u + i;
        xcb_change_property(x.xcb(), XCB_PROP_MODE_APPEND, x.root(), x.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW, 32,
                            bogusIds, bogus.data());
        x.flush();
        padded = true;
    }

    bool focusTerm() { return focus(term.window); }

    void startRepadding()
    {
        if (!repadder)
            repadder.emplace(desktop->displayName(), 3 * X11LiveClients::checkedPerRead);
    }

    // The last window of the benchmark's client in the client list: a plain window without size
    // steps, which lands at any size asked (the xterm rounds its size to its character cells).
    bool focusPlain()
    {
        X11Connection &x = desktop->connection();
        const auto clients =
            x.property32(x.root(), x.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW, std::uint32_t(windows) + 1);
        if (!clients)
            return false;
        for (auto it = clients->rbegin(); it != clients->rend(); ++it)
            if (*it != term.window)
                return focus(*it);
        return false;
    }

    bool focusedIs(xcb_window_t window)
    {
        X11Connection &x = desktop->connection();
        const auto active = x.property32(x.root(), x.ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
        const auto focused = windowManager->focusedWindow();
        return active && !active->empty() && active->front() == window && focused
            && X11Elements::value(*focused) == window;
    }

    // Activates the window and waits until it has held the focus for half a second (openbox may
    // still focus a window it has just managed), then places it once outside the measurement.
    bool focus(xcb_window_t window)
    {
        keyed = window;
        X11Connection &x = desktop->connection();
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            X11Requests::activate(x, window);
            x.flush();
            if (!pumpUntil([&] { return focusedIs(window); }, 5000))
                continue;
            keys.spinFor(500);
            if (focusedIs(window))
                return placeOnce().has_value();
        }
        return false;
    }

    // Seconds from the request to the report; the halves alternate so every request moves.
    std::optional<double> placeOnce()
    {
        const WindowAction action = (placements++ % 2 == 0) ? WindowAction::rightHalf : WindowAction::leftHalf;
        const int before = reports;
        const auto started = Clock::now();
        if (!windowManager->perform(action, WindowTransitionFallbackMode::immediateAX))
            return std::nullopt;
        if (!pumpUntil([&] { return reports > before; }, 60000))
            return std::nullopt;
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        // A key that moved another window measured another path.
        if (!focusedIs(keyed)) {
            std::fprintf(stderr, "WindowCountBench: the keyed window lost the focus\n");
            return std::nullopt;
        }
        return seconds;
    }

    // The desktop's own cost of a move, as a floor for the layout key: a ConfigureWindow of the
    // xterm's client window from the benchmark's connection (openbox handles the request), until
    // the server has its frame elsewhere.
    std::optional<double> desktopMoveOnce()
    {
        X11Connection &x = desktop->connection();
        const Rect before = outerFrame(x, term.window);
        const std::uint32_t place[] = {(desktopMoves++ % 2 == 0) ? 600u : 40u, 120u};
        const auto started = Clock::now();
        xcb_configure_window(x.xcb(), term.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        x.flush();
        while (Clock::now() - started < std::chrono::seconds(5)) {
            const Rect now = outerFrame(x, term.window);
            if (!now.isNull() && now.origin != before.origin)
                return std::chrono::duration<double>(Clock::now() - started).count();
        }
        return std::nullopt;
    }

    // Where the panel lies on the root and how it looks there, from one showing outside the
    // measured time: points just inside its four edges, between the cards and the border.
    bool findPanel()
    {
        if (!switcher->show(false))
            return false;
        pumpUntil([&] { return switcher->view().isVisible() && !switcher->view().cards().isEmpty(); }, 5000);
        keys.spinFor(300);
        const QWidget &view = switcher->view();
        const int w = view.width(), h = view.height();
        panelPoints = {view.mapToGlobal(QPoint(6, h / 2)), view.mapToGlobal(QPoint(w - 7, h / 2)),
                       view.mapToGlobal(QPoint(w / 2, 6)), view.mapToGlobal(QPoint(w / 2, h - 7))};
        panelColours = watch->read(panelPoints);
        switcher->hide();
        pumpUntil([&] { return !switcher->isShowing(); }, 3000);
        return awaitOnScreen(*watch, panelPoints, [this](const std::vector<QRgb> &pixels) { return !shows(pixels); });
    }

    bool shows(const std::vector<QRgb> &pixels) const { return pixels == panelColours; }

    std::optional<double> switcherPress()
    {
        const auto seconds = pressUntilShown(
            desktop->connection(), keys, *watch, super, tab, panelPoints,
            [this](const std::vector<QRgb> &pixels) { return shows(pixels); }, escape);
        pumpUntil([&] { return !switcher->isShowing(); }, 3000);
        (void)awaitOnScreen(*watch, panelPoints, [this](const std::vector<QRgb> &pixels) { return !shows(pixels); });
        return seconds;
    }

    std::optional<double> openboxPress()
    {
        const std::vector<QPoint> centre{QPoint(720, 450)};
        const QRgb before = watch->read(centre).front();
        const auto seconds = pressUntilShown(
            desktop->connection(), keys, *watch, alt, f11, centre,
            [before](const std::vector<QRgb> &pixels) { return pixels.front() != before; }, escape);
        (void)awaitOnScreen(*watch, centre,
                            [before](const std::vector<QRgb> &pixels) { return pixels.front() == before; });
        return seconds;
    }
};

void measure(benchmark::State &state, const std::string &name, const std::function<bool()> &setUp,
             const std::function<std::optional<double>()> &once)
{
    if (!setUp()) {
        state.SkipWithError("the windows were not open and managed");
        return;
    }
    auto &samples = benchSamples()[name];
    for (auto _ : state) {
        const auto seconds = once();
        if (!seconds) {
            state.SkipWithError("it never showed");
            break;
        }
        state.SetIterationTime(*seconds);
        samples.push_back(*seconds);
    }
    recordMedian(name, samples);
}

std::string caseName(const char *what, int count)
{
    return std::string(what) + " " + std::to_string(count) + " windows";
}

void registerCount(int count)
{
    CountBench *bench = CountBench::current();
    const auto open = [bench, count] { return bench->open(count); };
    const auto layoutKey = [bench] { return bench->placeOnce(); };
    const auto switcher = [bench] { return bench->switcherPress(); };
    // The panel's size follows the count: found again once the windows are open.
    const auto openWithPanel = [bench, count] { return bench->open(count) && bench->findPanel(); };
    const auto openbox = [bench] { return bench->openboxPress(); };
    const auto add = [](const std::string &name, std::function<bool()> setUp,
                        std::function<std::optional<double>()> once, int iterations) {
        benchmark::RegisterBenchmark(
            name.c_str(), [name, setUp, once](benchmark::State &state) { measure(state, name, setUp, once); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations);
    };
    add(caseName("layout key,", count), open, layoutKey, 30);
    add(
        caseName("layout key on a plain window,", count),
        [bench, count] { return bench->open(count) && bench->focusPlain(); }, layoutKey, 30);
    add(
        caseName("desktop's own move,", count), open, [bench] { return bench->desktopMoveOnce(); }, 30);
    if (count < 500) {
        add(caseName("switcher,", count), openWithPanel, switcher, 20);
        return;
    }
    // The peer and ours alternate, so load changes hit both.
    for (int round = 0; round < 2; ++round) {
        add(caseName("openbox dialog,", count), open, openbox, 10);
        add(caseName("switcher,", count), openWithPanel, switcher, 10);
    }
    add(
        "layout key, 500 windows + 20,000 bogus ids",
        [bench] {
            bench->padClientList();
            return bench->focusTerm();
        },
        layoutKey, 30);
    add(
        "layout key on a plain window, 500 windows + 20,000 bogus ids",
        [bench] {
            bench->padClientList();
            return bench->focusPlain();
        },
        layoutKey, 30);
    add(
        "layout key, 500 windows, lists padded anew at every rewrite",
        [bench] {
            bench->startRepadding();
            return bench->focusTerm();
        },
        layoutKey, 30);
    add(
        "switcher, 500 windows, lists padded anew at every rewrite",
        [bench] {
            bench->startRepadding();
            return bench->focusTerm() && bench->findPanel();
        },
        switcher, 10);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const QString config = openboxCyclingConfig();
    if (config.isEmpty()) {
        std::fprintf(stderr, "WindowCountBench: cannot write the openbox configuration\n");
        return 1;
    }
    X11TestDesktop desktop(X11TestDesktopOptions{.windowManagerConfig = config});
    if (!startBenchX11Desktop(desktop, "WindowCountBench", true))
        return 1;
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+300+200")});
    if (!term) {
        std::fprintf(stderr, "WindowCountBench: no xterm\n");
        return 1;
    }
    const std::string loadBefore = loadAverage();
    {
        QApplication application(argc, argv);
        CountBench bench;
        bench.desktop = &desktop;
        bench.term = *term;
        if (!bench.openOverlays(desktop.displayName(), true) || !bench.make()) {
            std::fprintf(stderr, "WindowCountBench: the switcher could not be set up\n");
            return 1;
        }
        CountBench::current() = &bench;
        for (const int count : {5, 50, 500})
            registerCount(count);
        benchmark::RunSpecifiedBenchmarks();
        CountBench::current() = nullptr;
        bench.tapService.reset();
        bench.switcher.reset();
        bench.windowManager->stop();
        bench.capture->stop();
    }
    benchmark::Shutdown();
    printSampleTable("Request or key press to the report or the screen, same run");
    std::printf("\nMedians, same run:\n");
    printRatio("layout key, 50 vs 5 windows", caseName("layout key,", 50), caseName("layout key,", 5), 2.0);
    printRatio("layout key, 500 vs 5 windows", caseName("layout key,", 500), caseName("layout key,", 5), 2.0);
    printRatio("layout key on a plain window, 500 vs 5 windows", caseName("layout key on a plain window,", 500),
               caseName("layout key on a plain window,", 5), 2.0);
    printRatio("layout key, padded list vs 5 windows", "layout key, 500 windows + 20,000 bogus ids",
               caseName("layout key,", 5), 2.0);
    printRatio("layout key on a plain window, padded list vs 5 windows",
               "layout key on a plain window, 500 windows + 20,000 bogus ids",
               caseName("layout key on a plain window,", 5), 2.0);
    printRatio("layout key, lists padded anew at every rewrite vs not, 500 windows",
               "layout key, 500 windows, lists padded anew at every rewrite", caseName("layout key,", 500), 2.0);
    printRatio("switcher, lists padded anew at every rewrite vs not, 500 windows",
               "switcher, 500 windows, lists padded anew at every rewrite", caseName("switcher,", 500), 2.0);
    printRatio("desktop's own move, 500 vs 5 windows (floor)", caseName("desktop's own move,", 500),
               caseName("desktop's own move,", 5), 0);
    printRatio("switcher, 50 vs 5 windows", caseName("switcher,", 50), caseName("switcher,", 5), 0);
    printRatio("switcher, 500 vs 5 windows", caseName("switcher,", 500), caseName("switcher,", 5), 0);
    printRatio("switcher vs openbox's dialog, 500 windows", caseName("switcher,", 500),
               caseName("openbox dialog,", 500), 4.0);
    std::printf("load average: %s before, %s after\n", loadBefore.c_str(), loadAverage().c_str());
    return 0;
}
