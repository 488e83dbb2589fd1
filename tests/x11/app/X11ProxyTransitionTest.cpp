#include "x11/app/X11AppWindowFixture.h"
#include "x11/X11MagentaArea.h"

#include "Core/Input/AppControllerLifecycleService.h"
#include "Features/Diagnostics/Monitors/SystemPerformanceDiagnostics.h"
#include "Platform/X11/X11Elements.h"
#include "Shared/Logging.h"
#include "support/CapturedLogMessages.h"
#include "Features/Diagnostics/PlacementRefusal.h"
#include "Shared/Subscription.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include "x11/X11Shown.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <vector>

using namespace Vorazar;

namespace {

// Where the magenta of a root grab lies: its bounding box, how many pixels it has, and the
// desktop far from the motion.
// Control+Option+Left pressed with XTest through the application's hot-key grab, under xcompmgr
// on a solid root: the window service runs the proxy transition on the real stage.
class X11ProxyTransitionTest : public X11AppWindowFixture {
protected:
    void SetUp() override
    {
        withOverlayWindows = true;
        if (onXWayland)
            qputenv("WAYLAND_DISPLAY", "wayland-test");
        // The product caps a glide at 0.45 s. Slowed for grabs, the application runs on a clock
        // slowed down so that a glide lasts at least thirty of the slowest of three grabs of the
        // screen, however slow this build and this machine read it; 1.5 s at the least.
        if (slowedForGrabs) {
            double slowestGrab = 0;
            for (int i = 0; i < 3; ++i) {
                const auto before = std::chrono::steady_clock::now();
                (void)magenta();
                slowestGrab = std::max(
                    slowestGrab, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
            }
            slowMotionFactor = std::max(1.5, 30 * slowestGrab) / 0.45;
        }
        X11AppWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (const auto compositor = desktop().startCompositor(); !compositor)
            FAIL() << compositor.error().toStdString();
        ASSERT_TRUE(desktop().run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#205080")}));
        controller->preferences().windowAnimationsEnabled = true;
        controller->preferences().windowAnimationDuration = 0.45;
        controller->windowManager().setDiagnosticEventHandler(
            [this](const IssueDemoEvent &event) { events.push_back(event); });
        controller->hotKeys().start();
        if (!onXWayland) {
            ASSERT_TRUE(runUntil([&] { return controller->windowManager().isScreenCaptureAvailable(); }))
                << "the proxy stage follows the compositor";
        }
        monitors = desktop().monitors();
        ASSERT_EQ(monitors.size(), 2);
    }

    void TearDown() override
    {
        for (const std::uint8_t key :
             {keycodeOf(leftKey), keycodeOf(rightKey), keycodeOf(altKey), keycodeOf(controlKey)})
            if (key)
                fake(XCB_KEY_RELEASE, key);
        if (controller)
            controller->hotKeys().stop();
        for (const auto &client : clients)
            (void)desktop().killClient(client);
        (void)desktop().stopCompositor();
        X11AppWindowFixture::TearDown();
        if (onXWayland)
            qunsetenv("WAYLAND_DISPLAY");
    }

    // The session claims to be XWayland (WAYLAND_DISPLAY set) from before the platform starts.
    bool onXWayland = false;
    // The application's glides last as long as the test's grabs need (set before SetUp).
    bool slowedForGrabs = false;

    static constexpr xcb_keysym_t controlKey = 0xffe3, altKey = 0xffe9, leftKey = 0xff51, rightKey = 0xff53;

    void fake(std::uint8_t type, std::uint8_t detail)
    {
        xcb_test_fake_input(x().xcb(), type, detail, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
    }

    void pressControlOptionLeft() { pressControlOption(leftKey); }

    void pressControlOption(xcb_keysym_t arrow)
    {
        const std::uint8_t keys[] = {keycodeOf(controlKey), keycodeOf(altKey), keycodeOf(arrow)};
        for (const std::uint8_t key : keys)
            fake(XCB_KEY_PRESS, key);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            fake(XCB_KEY_RELEASE, *it);
    }

    X11TestClient start(std::expected<X11TestClient, QString> client)
    {
        EXPECT_TRUE(client) << (client ? "" : client.error().toStdString());
        if (!client)
            return {};
        clients.push_back(*client);
        EXPECT_TRUE(desktop().waitUntil([&] {
            const auto extents = x().property32(client->window, x().ewmh()->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL);
            return !outerFrame(client->window).isNull() && extents && extents->size() == 4;
        }));
        return *client;
    }

    // A magenta xclock at 420,300, composited and active.
    X11TestClient startActiveMagentaClock()
    {
        const auto clock = start(desktop().startClient(QStringLiteral("xclock"),
                                                       {QStringLiteral("-bg"), QStringLiteral("#ff00ff"),
                                                        QStringLiteral("-geometry"), QStringLiteral("200x150+420+300"),
                                                        QStringLiteral("-xrm"), QStringLiteral("XClock.input: true")}));
        if (HasFailure())
            return clock;
        EXPECT_TRUE(runUntil([&] { return magenta().pixels > 20000; })) << "the composited screen shows the clock";
        // Asking for input in its hints, xclock can be the active window; openbox activates it on request.
        EXPECT_TRUE(desktop().run(QStringLiteral("xdotool"),
                                  {QStringLiteral("windowactivate"), QString::number(clock.window)}));
        EXPECT_TRUE(runUntil([&] { return activeWindow() == clock.window; }))
            << desktop().describeWindows().toStdString();
        return clock;
    }

    std::vector<IssueDemoEvent> named(const QString &name) const
    {
        std::vector<IssueDemoEvent> found;
        for (const auto &event : events)
            if (event.name == name)
                found.push_back(event);
        return found;
    }

    std::string describeEvents() const
    {
        QString text;
        for (const auto &event : events) {
            text += event.name;
            for (auto it = event.details.cbegin(); it != event.details.cend(); ++it)
                text += QStringLiteral(" %1=%2").arg(it.key(), it.value());
            text += QLatin1Char('\n');
        }
        return text.toStdString();
    }

    // The top-level windows that show: a stage or shield still shown at the end is one more.
    std::set<xcb_window_t> viewableTopLevels()
    {
        std::set<xcb_window_t> viewable;
        auto tree = x().reply(xcb_query_tree(x().xcb(), x().root()), xcb_query_tree_reply);
        if (!tree)
            return viewable;
        const xcb_window_t *children = xcb_query_tree_children(tree->get());
        for (int i = 0; i < xcb_query_tree_children_length(tree->get()); ++i) {
            if (x11WindowShows(x(), children[i]))
                viewable.insert(children[i]);
        }
        return viewable;
    }

    // Whether every top-level that shows now showed before (a warmed panel's open probe may have
    // been up then and gone since).
    bool showsNothingNew(const std::set<xcb_window_t> &before)
    {
        const auto now = viewableTopLevels();
        return std::includes(before.begin(), before.end(), now.begin(), now.end());
    }

    MagentaArea magenta() { return findMagenta(x()); }

    // The transition's finish report.
    std::optional<IssueDemoEvent> finished() const
    {
        const auto found = named(QStringLiteral("transition_finished"));
        return found.empty() ? std::nullopt : std::optional(found.back());
    }

    QList<Rect> monitors;
    std::vector<X11TestClient> clients;
    std::vector<IssueDemoEvent> events;
};

// Every grab after the submission shows one magenta box, never back at the start once it moved,
// over an unchanged desktop; some show it strictly between the two ends while the server has the
// clock at its target already. At the end the clock is at its target and nothing of ours is
// mapped.
class X11XWaylandTransitionTest : public X11ProxyTransitionTest {
protected:
    void SetUp() override
    {
        onXWayland = true;
        X11ProxyTransitionTest::SetUp();
    }
};

// Under a compositor on a solid root, but in a Wayland session: the compositor there draws the
// desktop, so display stills cannot stand behind a proxy, and the clock moves by the sampled path.
TEST_F(X11XWaylandTransitionTest, TheSampledPathRunsForWantOfAStage)
{
    const auto clock = startActiveMagentaClock();
    ASSERT_FALSE(HasFailure());
    const Rect target = layoutFrame(WindowAction::leftHalf, monitors[0].minX());
    EXPECT_FALSE(controller->windowManager().isScreenCaptureAvailable());

    pressControlOptionLeft();
    ASSERT_TRUE(runUntil([&] { return finished().has_value(); })) << describeEvents();
    const auto selected = named(QStringLiteral("transition_selected"));
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected.front().details.value(QStringLiteral("compositor_ineligibility")),
              QStringLiteral("desktop_without_stage"));
    EXPECT_EQ(finished()->details.value(QStringLiteral("animation")), QStringLiteral("sampled")) << describeEvents();
    EXPECT_EQ(finished()->details.value(QStringLiteral("reason")), QStringLiteral("desktop_without_stage"));
    EXPECT_EQ(finished()->details.value(QStringLiteral("reason_expected")), QStringLiteral("true"));
    EXPECT_EQ(finished()->details.value(QStringLiteral("animation_failure")), QStringLiteral("false"));
    EXPECT_TRUE(named(QStringLiteral("proxy_animation_submitted")).empty());
    EXPECT_TRUE(runUntil([&] {
        const Rect real = outerFrame(clock.window);
        return std::abs(real.minX() - target.minX()) <= 4 && std::abs(real.minY() - target.minY()) <= 4;
    }));
}

// The glide watched grab by grab, on the application's clock slowed down for the grabs.
class X11ProxyGlideTest : public X11ProxyTransitionTest {
protected:
    void SetUp() override
    {
        slowedForGrabs = true;
        X11ProxyTransitionTest::SetUp();
    }
};

TEST_F(X11ProxyGlideTest, TheXclocksImageGlidesIntoTheLeftHalfWhileTheWindowIsAlreadyThere)
{
    const auto clock = startActiveMagentaClock();
    ASSERT_FALSE(HasFailure());
    const Rect start = outerFrame(clock.window);
    const Rect target = layoutFrame(WindowAction::leftHalf, monitors[0].minX());
    ASSERT_FALSE(target.isNull());
    const MagentaArea before = magenta();
    const QRect startBox = before.box;
    const int largest = std::max(startBox.width(), int(target.width()));
    const int targetLeft = startBox.left() + int(target.minX() - start.minX());
    const std::set<xcb_window_t> shownBefore = viewableTopLevels();

    pressControlOptionLeft();
    ASSERT_TRUE(runUntil([&] { return !named(QStringLiteral("proxy_animation_submitted")).empty() || finished(); }))
        << describeEvents();
    ASSERT_FALSE(named(QStringLiteral("proxy_animation_submitted")).empty()) << describeEvents();

    int between = 0, grabs = 0;
    std::size_t addedDuring = 0;
    bool moved = false;
    std::vector<QString> faults;
    while (!finished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const Rect real = outerFrame(clock.window);
        const bool atTarget = std::abs(real.minX() - target.minX()) <= 4 && std::abs(real.minY() - target.minY()) <= 4;
        const MagentaArea seen = magenta();
        ++grabs;
        std::size_t added = 0;
        for (const xcb_window_t window : viewableTopLevels())
            added += !shownBefore.contains(window);
        addedDuring = std::max(addedDuring, added);
        if (seen.farCorner != before.farCorner)
            faults.push_back(QStringLiteral("the stage hides the desktop at grab %1").arg(grabs));
        if (seen.pixels == 0)
            continue;
        // One box fills most of its bounding box; two apart leave it mostly empty.
        const double filled = double(seen.pixels) / (double(seen.box.width()) * seen.box.height());
        if (seen.box.width() > largest + 8 || filled < 0.6)
            faults.push_back(QStringLiteral("two boxes at grab %1: %2 x %3, %4 filled")
                                 .arg(grabs)
                                 .arg(seen.box.width())
                                 .arg(seen.box.height())
                                 .arg(filled));
        const bool atStart =
            std::abs(seen.box.left() - startBox.left()) <= 4 && std::abs(seen.box.top() - startBox.top()) <= 4;
        if (atStart && moved)
            faults.push_back(QStringLiteral("back at the start at grab %1").arg(grabs));
        if (seen.box.left() < startBox.left() - 4 && seen.box.left() > targetLeft + 4) {
            moved = true;
            between += atTarget;
        }
    }
    EXPECT_GT(between, 0) << grabs << " grabs; none showed the box between while the clock was at its target\n"
                          << describeEvents();
    EXPECT_TRUE(faults.empty()) << faults.front().toStdString();
    EXPECT_GE(addedDuring, 1u) << "the stage was shown";

    const auto report = finished();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->details.value(QStringLiteral("animation")), QStringLiteral("compositor")) << describeEvents();
    EXPECT_EQ(report->details.value(QStringLiteral("placement")), QStringLiteral("placed")) << describeEvents();
    // The clock grows: its own render at the destination is asked for. Delivered, it replaces the
    // stretched image and the capture reports to the application's performance monitor. A render
    // is only useful until the glide ends (0.45 s at most): a loaded or sanitized build may not fit
    // the still in it, and then it ends for want of time ("deadline", "late", or "ended" with the
    // run), never otherwise. The simulated desktop's tests check the delivered render on a virtual
    // clock.
    ASSERT_TRUE(runUntil([&] { return !named(QStringLiteral("proxy_render_capture")).empty(); })) << describeEvents();
    const QString rendered = named(QStringLiteral("proxy_render_capture"))[0].details.value(QStringLiteral("result"));
    const auto *monitor = dynamic_cast<SystemPerformanceDiagnostics *>(&controller->performanceDiagnostics());
    ASSERT_NE(monitor, nullptr);
    if (rendered == QStringLiteral("delivered")) {
        EXPECT_FALSE(named(QStringLiteral("proxy_live_render_started")).empty()) << describeEvents();
        EXPECT_GT(std::ranges::count_if(monitor->events(),
                                        [](const SystemPerformanceEvent &event) {
                                            return event.event == QStringLiteral("render_capture_finished");
                                        }),
                  0);
    } else {
        EXPECT_TRUE(rendered == QStringLiteral("deadline") || rendered == QStringLiteral("late")
                    || rendered == QStringLiteral("ended"))
            << describeEvents();
    }
    EXPECT_TRUE(runUntil([&] { return monitor->activeCaptures == 0; }));
    for (const auto &retry : named(QStringLiteral("proxy_preparation_retry")))
        EXPECT_FALSE(retry.details.values().contains(QStringLiteral("shadowless_recapture"))) << describeEvents();

    const Rect end = outerFrame(clock.window);
    EXPECT_LE(std::abs(end.minX() - target.minX()), 4) << toString(end).toStdString();
    EXPECT_LE(std::abs(end.minY() - target.minY()), 4) << toString(end).toStdString();
    EXPECT_LE(std::abs(end.width() - target.width()), 4) << toString(end).toStdString();
    EXPECT_LE(std::abs(end.height() - target.height()), 4) << toString(end).toStdString();
    EXPECT_TRUE(runUntil([&] { return showsNothingNew(shownBefore); })) << "a stage or shield is still mapped";
}

// Right Half pressed as soon as the Left Half glide is submitted turns the same image round: no
// second capture, and every grab shows one box whose left edge, once it turns, only moves right
// and never shows up at the start again. The clock ends in the right half.
TEST_F(X11ProxyTransitionTest, RightHalfDuringTheLeftHalfGlideTurnsTheImageRound)
{
    const auto clock = startActiveMagentaClock();
    ASSERT_FALSE(HasFailure());
    const Rect target = layoutFrame(WindowAction::rightHalf, monitors[0].minX());
    ASSERT_FALSE(target.isNull());
    const QRect startBox = magenta().box;

    pressControlOption(leftKey);
    ASSERT_TRUE(runUntil([&] { return !named(QStringLiteral("proxy_animation_submitted")).empty() || finished(); },
                         std::chrono::seconds(10)))
        << describeEvents();
    ASSERT_FALSE(named(QStringLiteral("proxy_animation_submitted")).empty()) << describeEvents();
    // The screen is read on a thread of its own from here on, the application running meanwhile.
    MagentaWatch watch(desktop().displayName());
    ASSERT_TRUE(watch.isWatching());
    pressControlOption(rightKey);

    // Settled once the retargeted transition reports.
    const auto report = [&]() -> std::optional<IssueDemoEvent> {
        for (const auto &submitted : named(QStringLiteral("proxy_animation_submitted"))) {
            if (submitted.details.value(QStringLiteral("detail")) != QStringLiteral("retarget"))
                continue;
            const QString id = submitted.details.value(QStringLiteral("transition_id"));
            for (const auto &finish : named(QStringLiteral("transition_finished")))
                if (finish.details.value(QStringLiteral("transition_id")) == id)
                    return finish;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(runUntil([&] { return report().has_value(); })) << describeEvents();
    const std::vector<MagentaArea> reads = watch.stop();
    ASSERT_FALSE(reads.empty());

    std::vector<QString> faults;
    std::optional<int> previousLeft;
    bool moved = false, turned = false;
    int grabs = 0;
    for (const MagentaArea &seen : reads) {
        ++grabs;
        if (seen.pixels == 0)
            continue;
        const double filled = double(seen.pixels) / (double(seen.box.width()) * seen.box.height());
        if (filled < 0.6)
            faults.push_back(QStringLiteral("two boxes at grab %1").arg(grabs));
        const bool atStart = std::abs(seen.box.left() - startBox.left()) <= 4
            && std::abs(seen.box.top() - startBox.top()) <= 4 && std::abs(seen.box.width() - startBox.width()) <= 4;
        if (!atStart)
            moved = true;
        else if (moved)
            faults.push_back(QStringLiteral("back at the start at grab %1").arg(grabs));
        if (previousLeft) {
            if (seen.box.left() > *previousLeft + 4)
                turned = true;
            else if (turned && seen.box.left() < *previousLeft - 4)
                faults.push_back(QStringLiteral("jumped back from %1 to %2 at grab %3")
                                     .arg(*previousLeft)
                                     .arg(seen.box.left())
                                     .arg(grabs));
        }
        previousLeft = seen.box.left();
    }
    EXPECT_TRUE(faults.empty()) << faults.front().toStdString() << "\n" << describeEvents();

    EXPECT_EQ(named(QStringLiteral("proxy_preparation_ready")).size(), 1u) << "one capture\n" << describeEvents();
    const auto retargeted = report();
    EXPECT_EQ(retargeted->details.value(QStringLiteral("animation")), QStringLiteral("compositor")) << describeEvents();
    EXPECT_EQ(retargeted->details.value(QStringLiteral("placement")), QStringLiteral("placed")) << describeEvents();
    const Rect end = outerFrame(clock.window);
    EXPECT_GE(end.minX(), monitors[0].minX() + monitors[0].width() / 2 - 4) << toString(end).toStdString();
    EXPECT_LE(std::abs(end.minX() - target.minX()), 4) << toString(end).toStdString();
    EXPECT_LE(std::abs(end.minY() - target.minY()), 4) << toString(end).toStdString();
}

// xterm keeps its size in character cells: reconciliation adopts the frame the terminal took, at
// the target's top left and less than a cell smaller, and the run ends there.
TEST_F(X11ProxyTransitionTest, AnXtermEndsAtItsSizeIncrementFrame)
{
    const auto term = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("50x12+420+300")}));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(runUntil([&] { return activeWindow() == term.window; })) << desktop().describeWindows().toStdString();
    const Rect target = layoutFrame(WindowAction::leftHalf, monitors[0].minX());
    ASSERT_FALSE(target.isNull());
    const std::set<xcb_window_t> shownBefore = viewableTopLevels();

    pressControlOptionLeft();
    ASSERT_TRUE(runUntil([&] { return finished().has_value(); })) << describeEvents();
    const auto report = finished();
    EXPECT_EQ(report->details.value(QStringLiteral("animation")), QStringLiteral("compositor")) << describeEvents();
    EXPECT_EQ(report->details.value(QStringLiteral("placement")), QStringLiteral("placed")) << describeEvents();

    const Rect end = outerFrame(term.window);
    const auto constrained = named(QStringLiteral("proxy_target_constrained"));
    ASSERT_EQ(constrained.size(), 1u) << describeEvents();
    EXPECT_EQ(constrained[0].details.value(QStringLiteral("resolved_target")), IssueDemoEvent::describe(end))
        << describeEvents();
    EXPECT_LE(std::abs(end.minX() - target.minX()), 4) << toString(end).toStdString();
    EXPECT_LE(std::abs(end.minY() - target.minY()), 4) << toString(end).toStdString();
    // Within one character cell of the target, never larger.
    EXPECT_LE(end.width(), target.width() + 4) << toString(end).toStdString();
    EXPECT_LE(end.height(), target.height() + 4) << toString(end).toStdString();
    EXPECT_GT(end.width(), target.width() - 20) << toString(end).toStdString();
    EXPECT_GT(end.height(), target.height() - 20) << toString(end).toStdString();
    const QString observed = report->details.value(QStringLiteral("observed_frame"));
    EXPECT_EQ(observed, IssueDemoEvent::describe(end)) << describeEvents();
    EXPECT_TRUE(runUntil([&] { return showsNothingNew(shownBefore); })) << "a stage or shield is still mapped";
}

// An xterm already at its cell-rounded size in the left half keeps that size in the right half:
// only the platform's rounding of the target tells it followed the write, and the run ends
// compositor/placed at the rounded frame there.
TEST_F(X11ProxyTransitionTest, AnXtermAtItsCellSizeSentToTheOtherHalfEndsPlaced)
{
    const auto term = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("50x12+420+300")}));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(runUntil([&] { return activeWindow() == term.window; })) << desktop().describeWindows().toStdString();
    pressControlOptionLeft();
    ASSERT_TRUE(runUntil([&] { return finished().has_value(); })) << describeEvents();
    ASSERT_EQ(finished()->details.value(QStringLiteral("placement")), QStringLiteral("placed")) << describeEvents();
    const Rect left = outerFrame(term.window);
    const Rect target = layoutFrame(WindowAction::rightHalf, monitors[0].minX());
    ASSERT_FALSE(target.isNull());
    ASSERT_GT(std::max(std::abs(left.width() - target.width()), std::abs(left.height() - target.height())), 4)
        << "the cells leave the terminal off the layout: " << toString(left).toStdString();
    events.clear();

    pressControlOption(rightKey);
    ASSERT_TRUE(runUntil([&] { return finished().has_value(); })) << describeEvents();
    const auto report = finished();
    EXPECT_EQ(report->details.value(QStringLiteral("animation")), QStringLiteral("compositor")) << describeEvents();
    EXPECT_EQ(report->details.value(QStringLiteral("placement")), QStringLiteral("placed")) << describeEvents();
    const Rect end = outerFrame(term.window);
    EXPECT_LE(std::abs(end.minX() - target.minX()), 1) << toString(end).toStdString();
    EXPECT_LE(std::abs(end.minY() - target.minY()), 1) << toString(end).toStdString();
    EXPECT_EQ(end.size, left.size) << toString(end).toStdString();
    const auto constrained = named(QStringLiteral("proxy_target_constrained"));
    ASSERT_EQ(constrained.size(), 1u) << describeEvents();
    EXPECT_EQ(constrained[0].details.value(QStringLiteral("resolved_target")), IssueDemoEvent::describe(end))
        << describeEvents();
}

// The compositor killed while a layout key's glide is being prepared, or while it moves: the
// run finishes its placement without the glide, and the xterm ends at its layout frame.
TEST_F(X11ProxyTransitionTest, AGlideThatLosesTheCompositorStillPlacesTheWindow)
{
    struct Case {
        const char *killedAt; // the first event seen
        xcb_keysym_t arrow;
        WindowAction action;
    };
    const Case cases[] = {
        {"action_requested", leftKey, WindowAction::leftHalf},
        {"proxy_animation_submitted", rightKey, WindowAction::rightHalf},
    };
    // tint2 makes its panel again when the compositor goes: the work area changes meanwhile.
    ASSERT_TRUE(desktop().startPanel());
    const auto term = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("50x12+420+300")}));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(runUntil([&] { return activeWindow() == term.window; })) << desktop().describeWindows().toStdString();
    // The first monitor's work area, and its frame.
    const auto workArea = [&](bool visible) {
        const auto &geometry = controller->windowManager().screenGeometry();
        for (const auto &snapshot : geometry.snapshots())
            if (snapshot.frame.minX() == monitors[0].minX())
                return geometry.accessibilityRect(visible ? snapshot.visibleFrame : snapshot.frame);
        return Rect::null();
    };
    ASSERT_TRUE(runUntil([&] { return workArea(true) != workArea(false); })) << "the panel's strut";
    const Rect panelArea = workArea(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.killedAt);
        // Each case ends with the compositor stopped; the next starts it again. tint2 makes its
        // panel anew when a compositor starts too, so it starts after it here: no panel is made
        // anew while the key's glide is prepared, only once the compositor is killed.
        if (&c != &cases[0]) {
            ASSERT_TRUE(desktop().stopPanel());
            ASSERT_TRUE(desktop().startCompositor());
            ASSERT_TRUE(runUntil([&] { return controller->windowManager().isScreenCaptureAvailable(); }));
            ASSERT_TRUE(desktop().startPanel());
            ASSERT_TRUE(runUntil([&] { return workArea(true) == panelArea; })) << "the panel's strut";
        }
        events.clear();
        const Rect target = layoutFrame(c.action, monitors[0].minX());
        ASSERT_FALSE(target.isNull());
        pressControlOption(c.arrow);
        ASSERT_TRUE(runUntil([&] { return !named(QString::fromLatin1(c.killedAt)).empty(); })) << describeEvents();
        ASSERT_FALSE(finished()) << "the run ended before the compositor went: " << describeEvents();
        desktop().killCompositor();

        ASSERT_TRUE(runUntil([&] { return finished().has_value(); })) << describeEvents();
        EXPECT_EQ(finished()->details.value(QStringLiteral("placement")), QStringLiteral("placed")) << describeEvents();
        const Rect end = outerFrame(term.window);
        EXPECT_LE(std::abs(end.minX() - target.minX()), 4) << toString(end).toStdString();
        EXPECT_LE(std::abs(end.minY() - target.minY()), 4) << toString(end).toStdString();
        ASSERT_TRUE(desktop().stopCompositor());
    }
}

// The compositor killed right after a tiling key, on a desktop with a panel: at once, so that
// the tiling's selection reads the display while tint2 makes its panel anew, or once the request
// is under way. Both windows still end in their columns.
TEST_F(X11ProxyTransitionTest, ATilingThatLosesTheCompositorStillTilesTheWindows)
{
    struct Case {
        const char *killedAt;
        bool afterRequest; // else right after the key, before it is read
    };
    const Case cases[] = {{"the key", false}, {"action_requested", true}};
    ASSERT_TRUE(desktop().startPanel());
    // The first monitor's work area, and its frame.
    const auto workArea = [&](bool visible) {
        const auto &geometry = controller->windowManager().screenGeometry();
        for (const auto &snapshot : geometry.snapshots())
            if (snapshot.frame.minX() == monitors[0].minX())
                return geometry.accessibilityRect(visible ? snapshot.visibleFrame : snapshot.frame);
        return Rect::null();
    };
    ASSERT_TRUE(runUntil([&] { return workArea(true) != workArea(false); })) << "the panel's strut";
    const Rect panelArea = workArea(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.killedAt);
        // As in the glide's case, tint2 starts after the compositor: its panel is made anew only
        // once the compositor is killed.
        if (&c != &cases[0]) {
            ASSERT_TRUE(desktop().stopPanel());
            ASSERT_TRUE(desktop().startCompositor());
            ASSERT_TRUE(runUntil([&] { return controller->windowManager().isScreenCaptureAvailable(); }));
            ASSERT_TRUE(desktop().startPanel());
            ASSERT_TRUE(runUntil([&] { return workArea(true) == panelArea; })) << "the panel's strut";
        }
        const auto other = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+60+420")}));
        const auto term = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("50x12+420+300")}));
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(runUntil([&] { return activeWindow() == term.window; }))
            << desktop().describeWindows().toStdString();
        events.clear();

        constexpr xcb_keysym_t shiftKey = 0xffe1, cKey = 0x63;
        typeChord({controlKey, altKey, shiftKey, cKey});
        if (c.afterRequest) {
            ASSERT_TRUE(runUntil([&] { return !named(QStringLiteral("action_requested")).empty(); }))
                << describeEvents();
        }
        desktop().killCompositor();

        // Side by side across the monitor, each about half of it wide, in either order.
        const double half = monitors[0].width() / 2;
        const auto tiled = [&] {
            Rect left = outerFrame(term.window);
            Rect right = outerFrame(other.window);
            if (left.minX() > right.minX())
                std::swap(left, right);
            return std::abs(left.minX() - monitors[0].minX()) < 20
                && std::abs(right.minX() - (monitors[0].minX() + half)) < 20 && left.width() > half - 40
                && right.width() > half - 40;
        };
        // A run the compositor's end overtook hands over to one that tiles anew and reports placed.
        EXPECT_TRUE(runUntil([&] {
            const auto report = finished();
            return report && report->details.value(QStringLiteral("placement")) == QStringLiteral("placed");
        })) << describeEvents();
        EXPECT_TRUE(tiled()) << toString(outerFrame(term.window)).toStdString() << " "
                             << toString(outerFrame(other.window)).toStdString() << "\n"
                             << describeEvents();
        ASSERT_TRUE(desktop().stopCompositor());
        for (const auto &client : {term, other})
            ASSERT_TRUE(desktop().killClient(client));
    }
}

// The right monitor unplugged right after the key that sends the xterm onto it: the glide ends
// where the window is, on the left monitor; no fallback writes the frame it had on the monitor
// that is gone.
TEST_F(X11ProxyTransitionTest, AMonitorRemovedUnderAGlideLeavesTheWindowOnTheOtherMonitor)
{
    const auto term = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+100+100")}));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(runUntil([&] { return activeWindow() == term.window; })) << desktop().describeWindows().toStdString();
    const Rect before = outerFrame(term.window);
    ASSERT_TRUE(monitors[0].contains(before.center())) << toString(before).toStdString();

    constexpr xcb_keysym_t superKey = 0xffeb;
    typeChord({controlKey, altKey, superKey, rightKey});
    ASSERT_TRUE(runUntil([&] { return !named(QStringLiteral("action_requested")).empty(); })) << describeEvents();
    ASSERT_FALSE(finished()) << describeEvents();
    ASSERT_TRUE(desktop().removeRightMonitor());
    const auto restored = qScopeGuard([&] { EXPECT_TRUE(desktop().restoreRightMonitor()); });

    ASSERT_TRUE(runUntil([&] { return finished().has_value(); })) << describeEvents();
    EXPECT_EQ(finished()->details.value(QStringLiteral("placement")), QStringLiteral("cancelled")) << describeEvents();
    const Rect end = outerFrame(term.window);
    EXPECT_TRUE(monitors[0].contains(end.center())) << toString(end).toStdString() << "\n" << describeEvents();
}

// openbox replaced (openbox --replace) while a layout key's glide of an xterm runs, the
// replacement started on what the server shows: the glide's stage, the xterm leaving its place, or
// the xterm at its target under the glide. The old openbox lets the window go and the new one frames
// it again. The move's last word in the log, its report or what following told once the window
// settled, is true of where the xterm stands.
TEST_F(X11ProxyTransitionTest, AGlideCutByAReplacedWindowManagerEndsWithATrueReport)
{
    const Rect target = layoutFrame(WindowAction::leftHalf, monitors[0].minX());
    ASSERT_FALSE(target.isNull());
    // At its target within one character cell, never larger.
    const auto atTarget = [&](const Rect &frame) {
        return std::abs(frame.minX() - target.minX()) <= 4 && std::abs(frame.minY() - target.minY()) <= 4
            && frame.width() <= target.width() + 4 && frame.height() <= target.height() + 4
            && frame.width() > target.width() - 20 && frame.height() > target.height() - 20;
    };
    enum class Moment { stageShown, leftItsPlace, atItsTarget };
    const std::pair<Moment, const char *> moments[] = {{Moment::stageShown, "the stage shows"},
                                                       {Moment::leftItsPlace, "the xterm leaves its place"},
                                                       {Moment::atItsTarget, "the xterm stands at its target"}};
    for (const auto &[moment, name] : moments) {
        SCOPED_TRACE(name);
        const auto term = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("50x12+420+300")}));
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(runUntil([&] { return activeWindow() == term.window; }))
            << desktop().describeWindows().toStdString();
        const Rect before = outerFrame(term.window);
        const std::set<xcb_window_t> shownBefore = viewableTopLevels();
        events.clear();

        pressControlOptionLeft();
        ASSERT_TRUE(runUntil([&] {
            switch (moment) {
            case Moment::stageShown:
                return !showsNothingNew(shownBefore) || finished();
            case Moment::leftItsPlace:
                return outerFrame(term.window) != before || finished();
            case Moment::atItsTarget:
                return atTarget(outerFrame(term.window)) || finished();
            }
            return true;
        })) << describeEvents();
        const auto replacing = desktop().startReplacingWindowManager();
        ASSERT_TRUE(replacing) << replacing.error().toStdString();
        ASSERT_TRUE(runUntil([&] { return finished().has_value(); })) << describeEvents();
        const auto replaced = desktop().awaitReplacedWindowManager();
        ASSERT_TRUE(replaced) << replaced.error().toStdString();

        const QString id = finished()->details.value(QStringLiteral("transition_id"));
        // The log's last word on the move: its report, a landing or a correction.
        const auto lastWord = [&]() -> std::optional<IssueDemoEvent> {
            std::optional<IssueDemoEvent> said;
            for (const auto &event : events)
                if ((event.name == QStringLiteral("transition_finished")
                     || event.name == QStringLiteral("transition_landed_late")
                     || event.name == QStringLiteral("transition_corrected"))
                    && event.details.value(QStringLiteral("transition_id")) == id)
                    said = event;
            return said;
        };
        // The frame it read, or the target of a report that read none and says placed.
        const auto trueOfTheWindow = [&] {
            const auto said = lastWord();
            if (!said)
                return false;
            const Rect now = outerFrame(term.window);
            const bool placed = said->name == QStringLiteral("transition_landed_late")
                || said->details.value(QStringLiteral("placement")) == QStringLiteral("placed");
            const QString frame = said->details.value(
                said->details.contains(QStringLiteral("observed_frame")) || !placed ? QStringLiteral("observed_frame")
                                                                                    : QStringLiteral("target_frame"));
            return frame == IssueDemoEvent::describe(now) && placed == atTarget(now);
        };
        // Following looks again for half a minute, soon after the report at first.
        EXPECT_TRUE(runUntil(trueOfTheWindow, std::chrono::seconds(35)))
            << toString(outerFrame(term.window)).toStdString() << " asked " << toString(target).toStdString() << "\n"
            << describeEvents();
        ASSERT_TRUE(desktop().killClient(term));
    }
}

// openbox replaced (openbox --replace) while a tiling of three xterms into columns runs, the
// replacement started on what the server shows: the tiling's stage, or an xterm leaving its place.
// The old openbox lets the windows go and the new one frames them again. Each time the xterms end
// in three columns, or the log's last word on each xterm names it where it stands.
TEST_F(X11ProxyTransitionTest, ATilingCutByAReplacedWindowManagerEndsInColumnsOrNamesEachWindow)
{
    Testing::CapturedLogMessages log(lcWindowing());
    constexpr xcb_keysym_t shiftKey = 0xffe1, cKey = 0x63;
    enum class Moment { stageShown, leftItsPlace };
    const std::pair<Moment, const char *> moments[] = {{Moment::stageShown, "the stage shows"},
                                                       {Moment::leftItsPlace, "an xterm leaves its place"},
                                                       {Moment::stageShown, "the stage shows, again"},
                                                       {Moment::leftItsPlace, "an xterm leaves its place, again"}};
    for (const auto &[moment, name] : moments) {
        SCOPED_TRACE(name);
        std::vector<X11TestClient> terms;
        for (const char *geometry : {"30x8+40+60", "30x8+200+220", "30x8+360+380"}) {
            terms.push_back(start(desktop().startXterm({QStringLiteral("-geometry"), QString::fromLatin1(geometry)})));
        }
        ASSERT_TRUE(std::all_of(terms.cbegin(), terms.cend(), [](const X11TestClient &term) { return term.window; }));
        ASSERT_TRUE(runUntil([&] { return activeWindow() == terms.back().window; }))
            << desktop().describeWindows().toStdString();
        std::vector<Rect> before;

        for (const X11TestClient &term : terms)
            before.push_back(outerFrame(term.window));
        const std::set<xcb_window_t> shownBefore = viewableTopLevels();
        events.clear();
        log.messages.clear();

        typeChord({controlKey, altKey, shiftKey, cKey});
        ASSERT_TRUE(runUntil([&] {
            if (finished())
                return true;
            if (moment == Moment::stageShown)
                return !showsNothingNew(shownBefore);
            for (std::size_t i = 0; i < terms.size(); ++i)
                if (outerFrame(terms[i].window) != before[i])
                    return true;
            return false;
        })) << describeEvents();
        const auto replacing = desktop().startReplacingWindowManager();
        ASSERT_TRUE(replacing) << replacing.error().toStdString();
        ASSERT_TRUE(runUntil([&] { return finished().has_value(); })) << describeEvents();
        const auto replaced = desktop().awaitReplacedWindowManager();
        ASSERT_TRUE(replaced) << replaced.error().toStdString();

        // Three columns across the first monitor, one xterm in each, in any order.
        const double third = monitors[0].width() / 3;
        const auto inColumns = [&] {
            std::vector<Rect> frames;
            for (const X11TestClient &term : terms)
                frames.push_back(outerFrame(term.window));
            std::sort(frames.begin(), frames.end(), [](const Rect &a, const Rect &b) { return a.minX() < b.minX(); });
            for (std::size_t k = 0; k < frames.size(); ++k) {
                if (std::abs(frames[k].minX() - (monitors[0].minX() + double(k) * third)) > 20
                    || frames[k].width() < third - 40 || frames[k].width() > third + 4)
                    return false;
            }
            return true;
        };
        // The log's last word on each xterm: the report naming it where it stands, or what
        // following told of the move once the window manager framed it again (a landing at its
        // tile or a correction, each saying the frame).
        const auto eachToldWhereItStands = [&] {
            for (const X11TestClient &term : terms) {
                const QString window = QStringLiteral(" window %1 stands at ").arg(X11Elements::window(term.window).id);
                const QString now = IssueDemoEvent::describe(outerFrame(term.window));
                QString said;
                bool named = false;
                for (const QString &message : std::as_const(log.messages)) {
                    if (message.contains(window)) {
                        named = true;
                        said = message.section(window, 1).section(QLatin1Char(' '), 0, 0);
                    } else if (named && message.contains(QStringLiteral(" landed late: "))
                               && message.endsWith(QStringLiteral(" %1 after the failure was reported").arg(now))) {
                        said = now;
                    } else if (named && message.startsWith(QStringLiteral("Transition corrected: "))
                               && message.contains(QStringLiteral("observed_frame=%1 ").arg(now))) {
                        said = now;
                    }
                }
                if (said != now)
                    return false;
            }
            return true;
        };
        const auto describeTerms = [&] {
            std::string text;
            for (const X11TestClient &term : terms)
                text += toString(outerFrame(term.window)).toStdString() + " ";
            return text + "\n" + log.messages.join(QLatin1Char('\n')).toStdString() + "\n" + describeEvents();
        };
        // Following looks again for half a minute, soon after the report at first.
        EXPECT_TRUE(runUntil([&] { return inColumns() || eachToldWhereItStands(); }, std::chrono::seconds(35)))
            << describeTerms();
        for (const X11TestClient &term : terms)
            ASSERT_TRUE(desktop().killClient(term));
    }
}

// openbox stopped before Ctrl+Alt+Left and resumed once the glide's commit went unanswered:
// openbox carries out what it held, and the move reads the xterm at its target. Then the user
// drags the xterm by its title bar mostly past the left edge of the screen: for as long as the move
// is followed it stays where it was dropped, and nothing is told of it.
TEST_F(X11ProxyTransitionTest, AnXtermDraggedAfterAGlideReadAtItsTargetStaysWhereItWasDropped)
{
    const auto term = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("50x12+200+150")}));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(runUntil([&] { return activeWindow() == term.window; })) << desktop().describeWindows().toStdString();
    QStringList refusals;
    const Subscription refused = controller->windowManager().placementRefused.connect(
        [&](const PlacementRefusal &refusal) { refusals << refusal.text; });

    desktop().pauseWindowManager(true);
    auto resume = qScopeGuard([&] { desktop().pauseWindowManager(false); });
    pressControlOptionLeft();
    ASSERT_TRUE(runUntil([&] { return !named(QStringLiteral("proxy_commit_failed")).empty() || finished(); }))
        << describeEvents();
    desktop().pauseWindowManager(false);
    resume.dismiss();
    ASSERT_TRUE(runUntil([&] { return finished().has_value(); })) << describeEvents();
    const auto reportedAt = std::chrono::steady_clock::now();
    const QString id = finished()->details.value(QStringLiteral("transition_id"));
    const Rect target = layoutFrame(WindowAction::leftHalf, monitors[0].minX());
    ASSERT_TRUE(runUntil([&] {
        const Rect now = outerFrame(term.window);
        return std::abs(now.minX() - target.minX()) <= 4 && std::abs(now.minY() - target.minY()) <= 4;
    })) << toString(outerFrame(term.window)).toStdString()
        << "\n"
        << describeEvents();
    refusals.clear();

    // Grabbed on its title bar left of openbox's buttons, dropped with most of it past the left
    // edge.
    const Rect placed = outerFrame(term.window);
    const QPoint grab(int(placed.maxX()) - 90, int(placed.minY()) + 8);
    const int past = int(0.7 * placed.width());
    const QPoint drop(std::max(int(monitors[0].minX()) + 5, grab.x() - past), grab.y() + 60);
    xcb_connection_t *c = x().xcb();
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), std::int16_t(grab.x()),
                        std::int16_t(grab.y()), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    x().flush();
    const int steps = 24;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = grab + (drop - grab) * i / steps;
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), std::int16_t(at.x()),
                            std::int16_t(at.y()), 0);
        x().flush();
        runFor(std::chrono::milliseconds(15));
    }
    ASSERT_TRUE(runUntil([&] { return outerFrame(term.window).center().x < monitors[0].minX(); }))
        << "openbox moves the xterm with the pointer: " << toString(outerFrame(term.window)).toStdString();
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    x().flush();
    const Rect dropped = outerFrame(term.window);

    // Following looks for half a minute after the report: a look that took the drag for openbox's
    // answer would move the xterm back within it.
    const auto followingOver = reportedAt + std::chrono::seconds(33);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(followingOver - std::chrono::steady_clock::now());
    EXPECT_FALSE(runUntil([&] { return outerFrame(term.window) != dropped; }, left))
        << toString(outerFrame(term.window)).toStdString() << " after the drop at " << toString(dropped).toStdString()
        << "\n"
        << describeEvents();
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join(QStringLiteral("; ")).toStdString();
    const auto told = std::count_if(events.cbegin(), events.cend(), [&](const IssueDemoEvent &event) {
        return event.details.value(QStringLiteral("transition_id")) == id
            && (event.name == QStringLiteral("transition_moved_back")
                || event.name == QStringLiteral("transition_corrected"));
    });
    EXPECT_EQ(told, 0) << describeEvents();
}

// A window placed once and then resized and moved by another program (here xdotool) is placed
// again from where it is now: its still shows the whole window, not the part of it inside the
// frame the listing kept from before, so the proxy runs and no preparation fails on the source.
TEST_F(X11ProxyTransitionTest, AWindowMovedByAnotherProgramRunsTheProxyFromItsNewPlace)
{
    const auto term = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("50x12+420+300")}));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(runUntil([&] { return activeWindow() == term.window; })) << desktop().describeWindows().toStdString();
    const Rect target = layoutFrame(WindowAction::leftHalf, monitors[0].minX());
    ASSERT_FALSE(target.isNull());
    pressControlOptionLeft();
    ASSERT_TRUE(runUntil([&] { return finished().has_value(); })) << describeEvents();
    ASSERT_EQ(finished()->details.value(QStringLiteral("animation")), QStringLiteral("compositor")) << describeEvents();

    // The listing loaded again after the run describes the placed window, before the move.
    ASSERT_TRUE(runUntil([&] {
        for (const auto &entry : controller->windowManager().cachedCGWindowMetadata())
            if (entry.processIdentifier == term.pid && std::abs(entry.frame.minX() - target.minX()) <= 4
                && std::abs(entry.frame.minY() - target.minY()) <= 4)
                return true;
        return false;
    })) << "the window service's listing shows the placed window";
    const QString id = QString::number(term.window);
    ASSERT_TRUE(desktop().run(QStringLiteral("xdotool"),
                              {QStringLiteral("windowsize"), id, QStringLiteral("260"), QStringLiteral("200")}));
    ASSERT_TRUE(desktop().run(QStringLiteral("xdotool"),
                              {QStringLiteral("windowmove"), id, QStringLiteral("300"), QStringLiteral("300")}));
    ASSERT_TRUE(runUntil([&] { return std::abs(outerFrame(term.window).minX() - target.minX()) > 100; }))
        << toString(outerFrame(term.window)).toStdString();
    // Wholly on its display, the window is captured with a margin and so at its own size.
    const Rect moved = outerFrame(term.window);
    ASSERT_TRUE(monitors[0].contains(moved)) << toString(moved).toStdString();
    events.clear();

    pressControlOptionLeft();
    ASSERT_TRUE(runUntil([&] { return finished().has_value(); })) << describeEvents();
    EXPECT_TRUE(named(QStringLiteral("proxy_preparation_failed")).empty()) << describeEvents();
    EXPECT_EQ(finished()->details.value(QStringLiteral("animation")), QStringLiteral("compositor")) << describeEvents();
    const Rect end = outerFrame(term.window);
    EXPECT_LE(std::abs(end.minX() - target.minX()), 4) << toString(end).toStdString();
    EXPECT_LE(std::abs(end.minY() - target.minY()), 4) << toString(end).toStdString();
}

} // namespace

namespace {

// xfwm4 as installed, on two RandR monitors there as it starts, the right one without an output (as
// on Xvfb): its desktop is the left monitor and its compositor paints nothing on the right, which
// is no display of ours. A layout glides on xfwm4's compositor, and nothing is asked of the monitor
// left out: no animation failure is logged. Run by the xfwm4. cases.
class X11Xfwm4ProxyTransitionTest : public X11AppWindowFixture {
protected:
    void SetUp() override
    {
        withOverlayWindows = true;
        X11AppWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        controller->preferences().windowAnimationsEnabled = true;
        controller->preferences().windowAnimationDuration = 0.45;
        controller->windowManager().setDiagnosticEventHandler(
            [this](const IssueDemoEvent &event) { events.push_back(event); });
        ASSERT_TRUE(runUntil([&] { return controller->windowManager().isScreenCaptureAvailable(); }))
            << "xfwm4's compositor offers the proxy stage";
    }

    void TearDown() override
    {
        if (term)
            (void)desktop().killClient(*term);
        X11AppWindowFixture::TearDown();
    }

    std::string describeEvents() const
    {
        QString text;
        for (const auto &event : events) {
            text += event.name;
            for (auto it = event.details.cbegin(); it != event.details.cend(); ++it)
                text += QStringLiteral(" %1=%2").arg(it.key(), it.value());
            text += QLatin1Char('\n');
        }
        return text.toStdString();
    }

    std::optional<X11TestClient> term;
    std::vector<IssueDemoEvent> events;
};

TEST_F(X11Xfwm4ProxyTransitionTest, ALayoutGlidesAndLogsNoFailure)
{
    const auto desktopSize = x().property32(x().root(), x().ewmh()->_NET_DESKTOP_GEOMETRY, XCB_ATOM_CARDINAL);
    ASSERT_TRUE(desktopSize && desktopSize->size() == 2);
    ASSERT_LT(double((*desktopSize)[0]), desktop().monitors().back().maxX()) << "xfwm4 leaves the right monitor out";
    auto started = desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("50x12+120+260")});
    ASSERT_TRUE(started) << started.error().toStdString();
    term = *started;
    ASSERT_TRUE(runUntil([&] { return activeWindow() == term->window; })) << desktop().describeWindows().toStdString();

    // As the layout key does.
    std::optional<bool> placed;
    ASSERT_TRUE(controller->windowManager().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX,
                                                    [&](bool succeeded) { placed = succeeded; }));
    const auto isFinish = [](const IssueDemoEvent &event) {
        return event.name == QStringLiteral("transition_finished");
    };
    ASSERT_TRUE(runUntil([&] { return placed.has_value() && std::ranges::any_of(events, isFinish); }))
        << describeEvents();
    EXPECT_TRUE(*placed) << describeEvents();
    const auto finished = std::ranges::find_if(events, isFinish);
    EXPECT_EQ(finished->details.value(QStringLiteral("animation")), QStringLiteral("compositor")) << describeEvents();
    EXPECT_EQ(finished->details.value(QStringLiteral("animation_failure")), QStringLiteral("false"))
        << describeEvents();
    EXPECT_FALSE(std::ranges::any_of(events, [](const IssueDemoEvent &event) {
        return event.name == QStringLiteral("proxy_preparation_failed");
    })) << describeEvents();
    const Rect target = layoutFrame(WindowAction::leftHalf, 0);
    EXPECT_TRUE(runUntil([&] {
        const Rect real = outerFrame(term->window);
        return std::abs(real.minX() - target.minX()) <= 4 && std::abs(real.minY() - target.minY()) <= 4;
    })) << toString(outerFrame(term->window)).toStdString();
}

} // namespace
