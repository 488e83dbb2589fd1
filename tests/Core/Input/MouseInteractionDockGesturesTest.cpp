/*
 * Drives the mouse interaction service through Dock hovers, Dock flicks and title-bar shakes on a
 * simulated desktop, then checks the small rules behind them directly. A posted pointer event goes
 * to the service, which asks the Dock band and the hit tester what lies there and then shows,
 * schedules or hides the recorded preview. Delays, retries and polls run on the virtual scheduler,
 * so a test moves time itself and can check both sides of a limit. The services are built on first
 * use, so a backend has to be in place before the first event.
 */
#include "MouseInteractionServiceFixture.h"

#include "Core/Input/AeroShakeGesture.h"
#include "Core/Input/DockFlickRecognitionPolicy.h"
#include "Features/DockPreviews/DockHitTestPrefilter.h"
#include "Features/DockPreviews/DockPreviewBehavior.h"
#include "Platform/ModifierFlags.h"
#include "Platform/Sim/SimDockDomains.h"

using namespace Vorazar;
using namespace Vorazar::Testing;
using enum Platform::PointerEventType;

namespace {

using ModifierFlag::command;
using ModifierFlag::control;
using ModifierFlag::option;
using ModifierFlag::shift;

// Moves along the Dock only, so a small shift from an icon's centre stays on that icon.
Point shifted(Point point, double dx) { return {point.x + dx, point.y}; }

// The Sim display (1440 x 900) with its Dock at the bottom: an editor in front with one window,
// a browser behind it with two, and their Dock icons side by side (Cocoa space).
class MouseInteractionDockGesturesTest : public MouseInteractionServiceFixture {
protected:
    // The initialisers follow the order in which the members are declared: each application must
    // exist before windows are added to it.
    MouseInteractionDockGesturesTest()
        : browser(desktop.addApplication(QStringLiteral("com.example.browser")))
        , page(browser.addWindow({.title = QStringLiteral("Page"), .frame = {100, 100, 500, 400}}))
        , news(browser.addWindow({.title = QStringLiteral("News"), .frame = {150, 150, 500, 400}}))
        , editor(desktop.addApplication(QStringLiteral("com.example.editor")))
        , doc(editor.addWindow({.title = QStringLiteral("Doc"), .frame = {300, 200, 600, 400}}))
    {
        // The flick tests depend on this: only the frontmost application's icon minimizes windows.
        desktop.activate(editor);
        // The band as the application builds it: from the Sim Dock's preference domain.
        options.isDockHit = [this](Point point) {
            // Built at the first query and not in the constructor, because windowManager() creates
            // its service on the first call. Doing that early would fix the interaction backend
            // before WindowShakeTest::SetUp can replace it.
            if (!dockPrefilter)
                dockPrefilter =
                    std::make_unique<DockHitTestPrefilter>(dockDomains, windowManager().screenGeometry(), scheduler);
            return dockPrefilter->isLikelyDockHit(point);
        };
        // Read at each call, so a test can move the pointer by assigning pointerAt without the
        // service getting an event.
        options.currentPointerLocation = [this] { return pointerAt; };
        dockHitTester.icons = {{editorIcon, editor.runningApplication()}, {browserIcon, browser.runningApplication()}};
    }

    // The pointer rests at a point (Cocoa) after the time given has passed.
    void moveTo(Point point, double after = 0.1)
    {
        // Time passes first, so timers that fall due in between still see the old position. The
        // new one is set before the event is posted, so the service finds event and pointer in
        // agreement.
        scheduler.advance(after);
        pointerAt = point;
        post(mouseMoved, point);
    }
    // Unlike press() in the fixture, this sets the click count freely and lets no window follow
    // the pointer.
    void click(Platform::PointerEventType type, Point point, std::int64_t clickCount = 1, std::uint64_t flags = 0)
    {
        // Builds and starts the service if needed. Otherwise the first event would be posted with
        // nobody listening.
        service();
        pointerAt = point;
        time += 0.016;
        pointer.post(type,
                     {.location = {point.x, 900 - point.y},
                      .timestampNanoseconds = std::uint64_t(std::llround(time * 1e9)),
                      .clickCount = clickCount,
                      .flags = flags});
        scheduler.runDue();
    }
    // Leaves the hover delay at 0, so a test that needs a delay afterwards must set it again.
    void showEditorPreview()
    {
        preferences.dockHoverDelay = 0;
        moveTo(editorIcon.center());
        ASSERT_TRUE(dockPreview.isVisible());
    }

    SimDockDomains dockDomains{desktop};
    // Declared after dockDomains, from which it is built, so it is destroyed before it.
    std::unique_ptr<DockHitTestPrefilter> dockPrefilter;
    // The icons span x 700 to 760 and 770 to 830, with a gap of 10 points, and both have their top
    // at y = 62.
    const Rect editorIcon{700, 2, 60, 60};
    const Rect browserIcon{770, 2, 60, 60};
    // A resting place far above the Dock band. Tests return to it to end a hover.
    Point pointerAt{720, 600};
    SimApplication &browser;
    SimWindow &page;
    SimWindow &news;
    SimApplication &editor;
    SimWindow &doc;
};

// --- Dock hover ------------------------------------------------------------------------------

TEST_F(MouseInteractionDockGesturesTest, WithoutADelayThePreviewShowsInsideTheUpdateWithoutAPrefetch)
{
    preferences.dockHoverDelay = 0;
    moveTo(editorIcon.center());
    ASSERT_EQ(dockPreview.named("show").size(), 1u);
    EXPECT_EQ(dockPreview.named("show")[0].pid, editor.processIdentifier());
    // With no wait before the preview there is nothing to prepare ahead of time.
    EXPECT_TRUE(dockPreview.named("prepare").empty());
    ASSERT_EQ(named("dock_preview_shown").size(), 1u);
    EXPECT_EQ(named("dock_preview_shown")[0].details.value("app"), "com.example.editor");
    EXPECT_EQ(used, std::vector{ProductFeature::dockPreview});

    // x goes from 730 to 735, still inside the icon.
    moveTo(shifted(editorIcon.center(), 5));
    EXPECT_EQ(dockPreview.named("show").size(), 1u) << "the same icon keeps its preview";
}

TEST_F(MouseInteractionDockGesturesTest, TheDefaultDelayPrefetchesAt018AndShowsAt045)
{
    // moveTo() lets 0.1 s pass before it posts, so the hover begins that much later than now.
    const double start = scheduler.uptime() + 0.1;
    moveTo(editorIcon.center());
    EXPECT_EQ(service().pendingDockPID(), editor.processIdentifier());
    scheduler.advance(0.17);
    EXPECT_TRUE(dockPreview.named("prepare").empty());
    // 0.17 + 0.27 = 0.44 s into the hover: the prefetch has run, the show is still 0.01 s away.
    scheduler.advance(0.27);
    ASSERT_EQ(dockPreview.named("prepare").size(), 1u);
    EXPECT_NEAR(dockPreview.named("prepare")[0].at - start, 0.18, 1e-9);
    EXPECT_FALSE(dockPreview.isVisible());
    scheduler.advance(0.01);
    ASSERT_EQ(dockPreview.named("show").size(), 1u);
    EXPECT_NEAR(dockPreview.named("show")[0].at - start, 0.45, 1e-9);
    EXPECT_FALSE(service().pendingDockPID());
}

TEST_F(MouseInteractionDockGesturesTest, APointerGoneBeforeTheDelayEndsShowsNothing)
{
    moveTo(editorIcon.center());
    pointerAt = {720, 600}; // left without an event the service saw
    // The delay runs out in this second. The service must look at the pointer again then, since
    // the last event it got still says the icon.
    scheduler.advance(1);
    EXPECT_TRUE(dockPreview.named("show").empty());
    EXPECT_FALSE(service().pendingDockPID());
}

TEST_F(MouseInteractionDockGesturesTest, FromTheIconOntoThePanelKeepsItAndLeavingDismissesAfter02)
{
    showEditorPreview();
    const Rect panel = dockPreview.frame();
    moveTo({panel.midX(), panel.maxY() - 10});
    // 7 points beyond the right edge, so inside the margin although outside the frame.
    moveTo({panel.maxX() + 7, panel.midY()});
    scheduler.advance(1);
    EXPECT_TRUE(dockPreview.isVisible()) << "within 8 pt of the panel";

    moveTo({panel.midX(), 700});
    // The dismissal is due 0.2 s after the pointer leaves: at 0.19 s the panel is still up, at
    // 0.21 s it is gone.
    scheduler.advance(0.19);
    EXPECT_TRUE(dockPreview.isVisible());
    scheduler.advance(0.02);
    EXPECT_FALSE(dockPreview.isVisible());
    ASSERT_EQ(dockPreview.named("hide").size(), 1u);
    EXPECT_TRUE(dockPreview.named("hide")[0].animated);
}

TEST_F(MouseInteractionDockGesturesTest, AnotherIconSchedulesItsOwnAndTheOldPreviewFades)
{
    showEditorPreview();
    // showEditorPreview() set the delay to 0, which would replace the preview at once and leave no
    // fade to observe.
    preferences.dockHoverDelay = 0.45;
    moveTo(browserIcon.center());
    EXPECT_EQ(service().pendingDockPID(), browser.processIdentifier());
    EXPECT_TRUE(dockPreview.isVisible());
    // Within the 0.07-s throttle: no hit test, the dismissal check is scheduled.
    moveTo(shifted(browserIcon.center(), 2), 0.01);
    // This is 0.20 s after reaching the icon but only 0.19 s after the second move, and the
    // dismissal counts from that move. It falls due 0.01 s later.
    scheduler.advance(0.19);
    EXPECT_TRUE(dockPreview.isVisible());
    scheduler.advance(0.01);
    ASSERT_EQ(dockPreview.named("hide").size(), 1u);
    EXPECT_TRUE(dockPreview.named("hide")[0].animated);
    // Now 0.71 s after reaching the browser's icon, past its 0.45-s delay. The hide of the old
    // preview did not cancel the pending one.
    scheduler.advance(0.5);
    ASSERT_EQ(dockPreview.named("show").size(), 2u);
    EXPECT_EQ(dockPreview.named("show")[1].pid, browser.processIdentifier());
}

TEST_F(MouseInteractionDockGesturesTest, AFailedHitTestIsRetriedSixTimes008Apart)
{
    moveTo({200, 30}); // in the band, on no icon
    const int first = dockHitTester.hitTests;
    scheduler.advance(0.079);
    EXPECT_EQ(dockHitTester.hitTests, first);
    scheduler.advance(0.001);
    EXPECT_EQ(dockHitTester.hitTests, first + 1);
    // Far more time than six retries need (0.48 s), so a seventh would show up in the count.
    scheduler.advance(2);
    EXPECT_EQ(dockHitTester.hitTests, first + 6);

    moveTo({720, 600});
    const int away = dockHitTester.hitTests;
    // Higher than the icons but still in the band. The 7 below are one hit test for the move
    // itself and six retries.
    moveTo({400, 120}, 0.2);
    scheduler.advance(2);
    EXPECT_EQ(dockHitTester.hitTests, away + 7) << "leaving the band resets the count";
}

TEST_F(MouseInteractionDockGesturesTest, ARightClickDismissesAtOnceAndBlocksPreviewsFor05)
{
    showEditorPreview();
    click(rightMouseDown, editorIcon.center());
    ASSERT_EQ(dockPreview.named("hide").size(), 1u);
    EXPECT_FALSE(dockPreview.named("hide")[0].animated);

    // The hover delay is still 0, so only the block can hold the preview back. The moves come 0.1,
    // 0.49 and 0.5 s after the press.
    moveTo(editorIcon.center(), 0.1);
    moveTo(shifted(editorIcon.center(), 3), 0.39);
    EXPECT_EQ(dockPreview.named("show").size(), 1u) << "0.49 s after the press";
    moveTo(editorIcon.center(), 0.01);
    EXPECT_EQ(dockPreview.named("show").size(), 2u) << "0.5 s after the press";
}

TEST_F(MouseInteractionDockGesturesTest, AnOpenContextMenuIsFoundWithin01)
{
    showEditorPreview();
    dockHitTester.contextMenuOpen = true;
    // No event is posted after the menu opens, so the service has to find it by polling.
    scheduler.advance(0.1);
    EXPECT_FALSE(dockPreview.isVisible());
    EXPECT_FALSE(dockPreview.named("hide")[0].animated);
    // The menu is still open, so hovering the icon again shows nothing new.
    moveTo(editorIcon.center());
    EXPECT_EQ(dockPreview.named("show").size(), 1u);
}

// The pointer rests on the panel, so no event comes: the watch finds the Dock item gone.
TEST_F(MouseInteractionDockGesturesTest, APreviewClosesWithinATickOfItsDockItemGoingWithoutAPointerEvent)
{
    struct Case {
        const char *name;
        // Alters the hit tester's icons while the preview is up. `closes` says whether that must
        // end it.
        std::function<void()> change;
        bool closes;
    };
    auto &icons = dockHitTester.icons;
    const std::vector<Case> cases{
        {"nothing changes", [] {}, false},
        {"the panel ended", [&] { icons.clear(); }, true},
        {"the task button went, another stays",
         [&] { std::erase_if(icons, [&](const auto &icon) { return icon.frame == editorIcon; }); }, true},
        {"another application's button took its place",
         [&] {
             // The same frame now belongs to another application, so finding some icon at the old
             // place is not enough to keep the preview.
             icons = {{editorIcon, browser.runningApplication()}};
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases removed or replaced icons, and showEditorPreview() needs the editor's to
        // be there.
        dockHitTester.icons = {{editorIcon, editor.runningApplication()}, {browserIcon, browser.runningApplication()}};
        showEditorPreview();
        const Rect panel = dockPreview.frame();
        moveTo({panel.midX(), panel.midY()});
        // Hides add up over the cases, and a case whose preview stays up adds one when the pointer
        // leaves at its end. So each is counted from here.
        const std::size_t hides = dockPreview.named("hide").size();
        c.change();
        // Just over one 0.1-s tick of the watch.
        scheduler.advance(0.11);
        EXPECT_EQ(dockPreview.isVisible(), !c.closes);
        // A longer wait shows that an intact item keeps its preview and that a closed one doesn't
        // come back.
        scheduler.advance(2);
        EXPECT_EQ(dockPreview.isVisible(), !c.closes);
        if (c.closes) {
            ASSERT_EQ(dockPreview.named("hide").size(), hides + 1);
            EXPECT_FALSE(dockPreview.named("hide").back().animated);
        }
        // Away from panel and Dock for longer than the dismissal delay, so the next case starts
        // without a preview.
        moveTo({720, 600});
        scheduler.advance(1);
    }
}

TEST_F(MouseInteractionDockGesturesTest, AppExposeAndTheSwitchEndTheHover)
{
    moveTo(editorIcon.center());
    dockHitTester.setApplicationExposeActive(true);
    // The pending hover is dropped at once, without waiting for its delay to end.
    EXPECT_FALSE(service().pendingDockPID());
    scheduler.advance(1);
    // Exposé is ended first, so that in the second half only the preference can be what stops the
    // preview.
    dockHitTester.setApplicationExposeActive(false);
    preferences.dockPreviewEnabled = false;
    moveTo(editorIcon.center());
    scheduler.advance(1);
    EXPECT_TRUE(dockPreview.named("show").empty());
    EXPECT_TRUE(dockPreview.named("prepare").empty());
}

// --- Dock flick ------------------------------------------------------------------------------

TEST_F(MouseInteractionDockGesturesTest, AFlickOnTheFrontmostApplicationsIconMinimizesItsWindows)
{
    struct Case {
        const char *name;
        SimApplication *application;
        // Applies to the release alone, as the press is posted with a count of 1 in every case.
        std::int64_t releaseClickCount;
        double held;
        double travel;
        std::uint64_t flags;
        bool minimizes;
    };
    const Case cases[] = {
        {"plain click", &editor, 1, 0.1, 0, 0, true},
        {"Shift held", &editor, 1, 0.1, 0, shift, true},
        {"0.55 s, 8 pt", &editor, 1, 0.55, 8, 0, true},
        {"double click", &editor, 2, 0.1, 0, 0, false},
        {"released after 0.56 s", &editor, 1, 0.56, 0, 0, false},
        {"moved 9 pt", &editor, 1, 0.1, 9, 0, false},
        {"Control", &editor, 1, 0.1, 0, control, false},
        {"Option", &editor, 1, 0.1, 0, option, false},
        {"Command", &editor, 1, 0.1, 0, command, false},
        {"not frontmost", &browser, 1, 0.1, 0, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A case that fired has minimized the editor's window. With nothing left to minimize, the
        // next press wouldn't start a flick at all.
        for (auto *window : {&doc, &page, &news})
            window->setMinimized(false);
        const Point at = (c.application == &editor ? editorIcon : browserIcon).center();
        // Events are counted per case, while `used` is kept and adds up to the 3 cases that fire:
        // plain click, Shift, and 0.55 s with 8 points.
        events.clear();
        click(leftMouseDown, at, 1, c.flags);
        // The hold is measured on the scheduler's clock. The event timestamps move only 0.016 s
        // between press and release, so by them the 0.56-s case would pass.
        scheduler.advance(c.held);
        click(leftMouseUp, shifted(at, c.travel), c.releaseClickCount, c.flags);
        EXPECT_EQ(doc.isMinimized(), c.minimizes);
        EXPECT_FALSE(page.isMinimized());
        EXPECT_EQ(named("dock_flick_triggered").size(), c.minimizes ? 1u : 0u);
        scheduler.advance(1);
    }
    ASSERT_EQ(events.size(), 0u) << "the last case fired nothing";
    EXPECT_EQ(std::count(used.begin(), used.end(), ProductFeature::flickDock), 3);
}

TEST_F(MouseInteractionDockGesturesTest, AFlickReportsTheApplicationAndItsProcess)
{
    click(leftMouseDown, editorIcon.center());
    // The press only arms the flick. The windows are minimized on release, when time, distance and
    // click count are known.
    EXPECT_TRUE(service().hasPendingDockFlick());
    click(leftMouseUp, editorIcon.center());
    ASSERT_EQ(named("dock_flick_triggered").size(), 1u);
    EXPECT_EQ(named("dock_flick_triggered")[0].details.value("app"), "com.example.editor");
    EXPECT_EQ(named("dock_flick_triggered")[0].details.value("pid"), QString::number(editor.processIdentifier()));
    EXPECT_FALSE(service().hasPendingDockFlick());

    // Nothing left to minimize: the press is a plain Dock click.
    click(leftMouseDown, editorIcon.center());
    EXPECT_FALSE(service().hasPendingDockFlick());
}

// --- Window shake ----------------------------------------------------------------------------

class WindowShakeTest : public MouseInteractionDockGesturesTest {
protected:
    // Alternating horizontal strokes from the press point, sampled in steps of `step`.
    void shake(int strokes, double length, double step)
    {
        // Each stroke starts where the last one ended: with length 60 and step 20 the offsets run
        // 20, 40, 60, 40, 20, 0 and so on.
        double x = m_grab.x;
        for (int stroke = 0; stroke < strokes; ++stroke) {
            const double direction = stroke % 2 == 0 ? 1 : -1;
            // The tolerance keeps the last sample of a stroke when adding up the steps lands a
            // rounding error above the length.
            for (double done = step; done <= length + 1e-9; done += step)
                dragTo({x + direction * done, m_grab.y});
            x += direction * length;
        }
    }
    void grab()
    {
        // Worked out anew for each grab, because the window has followed the previous drag.
        m_grab = titleBarPoint(doc);
        press(m_grab, &doc);
    }
    std::vector<Platform::AXElement> raised;

    // Must run before anything calls windowManager(), which hands the backend over when it creates
    // the service.
    void SetUp() override
    {
        WindowInteractionBackend live = WindowInteractionBackend::live(
            desktop.accessibility(), [] { return false; }, [] { return false; });
        // Only raising is replaced by a recorder. The other operations still act on the simulated
        // desktop, so minimizing shows in the windows themselves.
        live.raise = [this](Platform::AXElement element) {
            raised.push_back(element);
            return Platform::AXError::success;
        };
        backend = live;
    }

private:
    Point m_grab;
};

TEST_F(WindowShakeTest, FiveStrokesOf60HideTheOthersRaiseTheWindowAndOnlyOnce)
{
    grab();
    // Five strokes of 60 points make 300 points of travel, enough at the default sensitivity.
    shake(5, 60, 20);
    ASSERT_EQ(named("aero_shake_triggered").size(), 1u);
    EXPECT_EQ(named("aero_shake_triggered")[0].details.value("owner_pid"), QString::number(editor.processIdentifier()));
    EXPECT_TRUE(page.isMinimized());
    EXPECT_TRUE(news.isMinimized());
    EXPECT_FALSE(doc.isMinimized());
    EXPECT_EQ(raised.size(), 1u);
    EXPECT_EQ(used, std::vector{ProductFeature::aeroShake});

    shake(5, 60, 20);
    // shake() doesn't record its last position, so dragAlong() starts from the press point. The
    // path ends where a drag would otherwise offer an edge snap.
    dragAlong({1, 450}); // the left edge
    EXPECT_EQ(named("aero_shake_triggered").size(), 1u) << "a second shake in the same drag does nothing";
    EXPECT_FALSE(edgePreview.isVisible()) << "and the drag no longer snaps";
    release({1, 450});
    // Gives a drop time to be carried out, so that the missing event below means something.
    settle();
    EXPECT_TRUE(named("edge_snap_dropped").empty());

    grab();
    shake(5, 60, 20);
    EXPECT_EQ(named("aero_shake_triggered").size(), 2u);
    EXPECT_FALSE(page.isMinimized()) << "a new drag's shake brings them back";
    EXPECT_FALSE(news.isMinimized());
    release(titleBarPoint(doc));
}

TEST_F(WindowShakeTest, StrokesThatNeverFire)
{
    struct Case {
        const char *name;
        int strokes;
        double length;
        double step;
    };
    // 1200 and 756 points are both far more than the 300 that fire above, so distance alone is not
    // enough: the first case lacks a fifth stroke, the second moves too little per sample.
    const Case cases[] = {
        {"four strokes, however long", 4, 300, 20},
        {"steps of 7 pt", 12, 63, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        grab();
        shake(c.strokes, c.length, c.step);
        // The title bar has moved along with the drag, so this is where the pointer is now.
        release(titleBarPoint(doc));
        settle();
    }
    EXPECT_TRUE(named("aero_shake_triggered").empty());
    EXPECT_FALSE(page.isMinimized());
}

TEST_F(WindowShakeTest, SwitchedOffTheShakeNeverFires)
{
    // Set before the first press, so the service is created with the feature already off.
    preferences.aeroShakeEnabled = false;
    grab();
    shake(5, 60, 20);
    release(titleBarPoint(doc));
    EXPECT_TRUE(named("aero_shake_triggered").empty());
    EXPECT_FALSE(page.isMinimized());
    EXPECT_TRUE(raised.empty());
}

TEST(AeroShakeGestureTest, CountsInWindowsOf115AndScalesTheDistanceWithTheSensitivity)
{
    // Five strokes of `length`, the first sample at 0 and each step 0.01 s later.
    const auto fires = [](double length, double sensitivity, double gap = 0.01) {
        // A new gesture for each call, so no distance or direction carries over between the
        // expectations.
        AeroShakeGesture gesture;
        gesture.begin(0, 0);
        double t = 0, x = 0;
        for (int stroke = 0; stroke < 5; ++stroke)
            for (int i = 0; i < 4; ++i) {
                // Four samples per stroke: with length 60, x runs 15, 30, 45, 60 and then back to
                // 0.
                x += (stroke % 2 == 0 ? 1 : -1) * length / 4;
                t += gap;
                if (gesture.update(x, t, sensitivity))
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(fires(60, 1.0));
    EXPECT_FALSE(fires(50, 1.0)) << "250 pt";
    EXPECT_TRUE(fires(30, 2.0)) << "130 pt needed";
    // 472.7 is 260 / 0.55, and 500 points are enough on the next line. A sensitivity of 0.1
    // therefore doesn't raise the need to 2600: very low values stop counting.
    EXPECT_FALSE(fires(90, 0.1)) << "450 pt of the 472.7 needed";
    EXPECT_TRUE(fires(100, 0.1));
    // Twenty samples 0.07 s apart take 1.4 s, against 0.2 s with the default gap.
    EXPECT_FALSE(fires(60, 1.0, 0.07)) << "the firing sample comes 1.19 s in and starts a new window";
}

// --- Rules -----------------------------------------------------------------------------------

TEST(DockHitTestPrefilterTest, TheBandReaches96PointsIntoTheVisibleFrameOnEachSide)
{
    // The limits follow from this frame: 80 + 96 = 176 at the bottom, 0 + 96 = 96 on the left,
    // 1800 - 96 = 1704 on the right. The limit itself is a hit, and so are points beyond the frame
    // on the Dock's side.
    const Rect visible{0, 80, 1800, 795};
    struct Case {
        DockPosition position;
        Point point;
        bool hit;
    };
    const Case cases[] = {
        {DockPosition::bottom, {900, 176}, true}, {DockPosition::bottom, {900, 176.5}, false},
        {DockPosition::bottom, {900, 10}, true},  {DockPosition::left, {96, 500}, true},
        {DockPosition::left, {96.5, 500}, false}, {DockPosition::left, {-20, 500}, true},
        {DockPosition::right, {1704, 500}, true}, {DockPosition::right, {1703.9, 500}, false},
        {DockPosition::right, {1900, 500}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.position).toStdString() + " " + std::to_string(c.point.x) + ","
                     + std::to_string(c.point.y));
        EXPECT_EQ(DockHitTestPrefilter::isLikelyDockHit(c.point, visible, c.position), c.hit);
    }
}

TEST(DockHitTestPrefilterTest, TheSideIsReadOnceIn15SecondsAndOffEveryScreenNothingIsAHit)
{
    // Clock, read counter and side are captured by reference, so the test can change them after
    // the prefilter is built.
    double now = 10;
    int reads = 0;
    // Capitals on purpose: the value is matched without regard to case.
    QString side = QStringLiteral("RIGHT");
    DockHitTestPrefilter prefilter({.visibleFrameAt = [](Point point) -> std::optional<Rect> {
                                        // From x = 1800 on there is no screen, so the prefilter
                                        // gets no frame to measure from.
                                        return point.x < 1800 ? std::optional(Rect{0, 80, 1800, 795}) : std::nullopt;
                                    },
                                    .orientation =
                                        [&] {
                                            ++reads;
                                            return std::optional(side);
                                        },
                                    .uptime = [&] { return now; }});
    EXPECT_TRUE(prefilter.isLikelyDockHit({1750, 500}));
    side = QStringLiteral("left");
    // The cached side holds for 1.5 s: at 1.49 s the old value is still returned, at 1.50 s the
    // new one is read.
    now += 1.49;
    EXPECT_EQ(prefilter.currentDockPosition(), DockPosition::right);
    now += 0.01;
    EXPECT_EQ(prefilter.currentDockPosition(), DockPosition::left);
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(prefilter.isLikelyDockHit({1900, 500}));
    // An unknown or absent value falls back to the bottom.
    EXPECT_EQ(dockPositionFromDefaultsValue(QStringLiteral("top")), DockPosition::bottom);
    EXPECT_EQ(dockPositionFromDefaultsValue(std::nullopt), DockPosition::bottom);
}

TEST(DockPreviewBehaviorTest, HoverPrefetchMarginSuppressionAndRetries)
{
    using namespace DockPreviewBehavior;
    // The process already on show is checked before the pending one, as both match here and the
    // preview is kept.
    EXPECT_EQ(hoverDecision(7, 7, 7), DockPreviewHoverDecision::keepVisible);
    EXPECT_EQ(hoverDecision(7, 7, 8), DockPreviewHoverDecision::keepPending);
    EXPECT_EQ(hoverDecision(7, std::nullopt, 8), DockPreviewHoverDecision::schedule);

    struct Delay {
        double hover;
        std::optional<double> prefetch;
    };
    // 0.1 s gives 0.07, but 0.05 s stays 0.05, so the prefetch doesn't come after the show. Zero,
    // negative and NaN delays have no prefetch.
    for (const auto &c : {Delay{0.45, 0.18}, Delay{0.1, 0.07}, Delay{0.05, 0.05}, Delay{0, std::nullopt},
                          Delay{-1, std::nullopt}, Delay{std::nan(""), std::nullopt}}) {
        SCOPED_TRACE(c.hover);
        const auto delay = prefetchDelay(c.hover);
        // Must be an ASSERT: if only one side had a value, the comparison below would read an
        // empty optional.
        ASSERT_EQ(delay.has_value(), c.prefetch.has_value());
        if (delay) {
            EXPECT_NEAR(*delay, *c.prefetch, 1e-12);
        }
    }

    const Rect panel{100, 100, 200, 100};
    // The margin of 8 points widens the panel to 92 to 308 across and 92 to 208 up. The near edge
    // belongs to it.
    EXPECT_TRUE(containsPreview({92, 150}, panel));
    EXPECT_FALSE(containsPreview({91.9, 150}, panel));
    EXPECT_FALSE(containsPreview({150, 208}, panel)) << "the far edge is outside";

    EXPECT_TRUE(suppressesPreview(false, 0.49));
    EXPECT_FALSE(suppressesPreview(false, 0.5));
    EXPECT_FALSE(suppressesPreview(false, std::nullopt));
    // An open menu suppresses the preview even if no right click was ever seen.
    EXPECT_TRUE(suppressesPreview(true, std::nullopt));

    EXPECT_EQ(nextHitTestRetryAttempt(5), 6);
    // This is what ends the chain after six retries in the hover test above.
    EXPECT_EQ(nextHitTestRetryAttempt(6), std::nullopt);
}

TEST(DockFlickRecognitionPolicyTest, ClickCountModifiersDistanceAndTimeout)
{
    using namespace DockFlickRecognitionPolicy;
    EXPECT_TRUE(acceptsClickCount(1));
    EXPECT_FALSE(acceptsClickCount(2));
    EXPECT_FALSE(isBlocked(shift));
    // Shift is tolerated alone but doesn't excuse another modifier held with it.
    EXPECT_TRUE(isBlocked(shift | control));
    // The distance is measured in a straight line: 6 and 6 give about 8.49, over the limit of 8,
    // though neither axis exceeds it.
    EXPECT_TRUE(hasMovedTooFar({0, 0}, {6, 6}));
    EXPECT_FALSE(hasMovedTooFar({0, 0}, {0, 8}));
    EXPECT_TRUE(isWithinTimeout(0.55));
    // A clock that ran backwards or an endless time is refused, not taken for a quick click.
    EXPECT_FALSE(isWithinTimeout(-0.01));
    EXPECT_FALSE(isWithinTimeout(std::numeric_limits<double>::infinity()));
}

} // namespace
