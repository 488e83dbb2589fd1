#include "MouseInteractionServiceFixture.h"

#include "Features/EdgeSnap/WindowDragRecognitionPolicy.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Platform/AXNames.h"
#include "Platform/ModifierFlags.h"
#include "Platform/Sim/SimDisplay.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/Sim/SimDesktopWindowManager.h"
#include "Shared/Logging.h"
#include "support/CapturedLogMessages.h"

#include <QCoro/QCoroTask>

using namespace Vorazar;
using namespace Vorazar::Testing;
namespace AX = Platform::AXName;
using enum Platform::PointerEventType;

namespace {

using ModifierFlag::option;
using ModifierFlag::shift;

class MouseInteractionServiceTest : public MouseInteractionServiceFixture {
protected:
    MouseInteractionServiceTest()
        : app(desktop.addApplication(QStringLiteral("com.example.editor")))
        , window(app.addWindow({.title = QStringLiteral("Doc"), .frame = {300, 200, 600, 400}}))
    {
    }

    Rect layoutFrame(WindowAction action) { return *WindowLayoutDestination::quantizedFrame(action, usableArea(), 8); }

    // The live backend, its frame reads of the window counted in `reads`.
    void countFrameReads(int &reads)
    {
        WindowInteractionBackend live = WindowInteractionBackend::live(
            desktop.accessibility(), [] { return false; }, [] { return false; });
        live.frame = [this, &reads](Platform::AXElement) -> std::optional<Rect> {
            ++reads;
            return window.frame();
        };
        backend = live;
    }

    SimApplication &app;
    SimWindow &window;
};

TEST_F(MouseInteractionServiceTest, ATitleBarDragToTheLeftEdgePreviewsAndDropsTheLeftHalf)
{
    const Point start = titleBarPoint(window);
    press(start, &window);
    dragAlong({start.x - 200, start.y - 100});
    ASSERT_TRUE(service().isWindowMove());
    ASSERT_EQ(named("window_drag_started").size(), 1u);
    EXPECT_EQ(named("window_drag_started")[0].details.value("recognition"), "title_bar");
    EXPECT_TRUE(named("edge_snap_target_changed").empty());

    dragAlong({1, 450});
    const auto changes = named("edge_snap_target_changed");
    ASSERT_EQ(changes.size(), 1u) << "one event per change of target";
    EXPECT_EQ(changes[0].details.value("action"), "leftHalf");
    EXPECT_EQ(changes[0].details.value("reach"), "edges");
    EXPECT_EQ(changes[0].details.value("pointer_cocoa"), "x=1.0,y=450.0");
    EXPECT_EQ(edgePreview.currentAction(), WindowAction::leftHalf);
    EXPECT_EQ(edgePreview.shown.back().frame, layoutFrame(WindowAction::leftHalf));

    dragTo({1, 440});
    EXPECT_EQ(named("edge_snap_target_changed").size(), 1u) << "the same target again reports nothing";
    EXPECT_EQ(edgePreview.shown.size(), 1u) << "and is not shown again";

    release({1, 440});
    EXPECT_FALSE(edgePreview.isVisible()) << "the release ends the preview";
    settle();
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf));
    const auto drops = named("edge_snap_dropped");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].details.value("action"), "leftHalf");
    EXPECT_EQ(drops[0].details.value("reach"), "edges");
    EXPECT_EQ(drops[0].details.value("succeeded"), "true");
    EXPECT_EQ(drops[0].details.value("assisting_direction"), "-1.00,0.00");
    EXPECT_EQ(drops[0].details.value("pointer_cocoa"), "x=1.0,y=440.0");
    EXPECT_EQ(used, std::vector{ProductFeature::edgeSnap});
    EXPECT_FALSE(service().hasPendingSnapDrop());
}

// Window managers that switch desktops while a window rests at a screen edge take the window
// along. openbox leaves the pointer where it is: the drop there is what the preview promised, on
// the Space where the drag started, the window taken back there. Carried on from the edge, the drag
// is the window manager's.
TEST_F(MouseInteractionServiceTest, ADragCarriedToAnotherSpaceWithThePointerAtRestSnapsOnItsOwnSpace)
{
    desktop.simWindowServer().setSpaceSwitchingAvailable(true);
    const std::int64_t first = desktop.mainDisplay()->currentSpace();
    const std::int64_t next = desktop.mainDisplay()->addSpace();
    window.setSpaces({first});
    press(titleBarPoint(window), &window);
    dragAlong({1, 450});
    ASSERT_EQ(edgePreview.currentAction(), WindowAction::leftHalf);
    window.setSpaces({next});
    desktop.setCurrentSpace(next);
    EXPECT_EQ(edgePreview.currentAction(), WindowAction::leftHalf) << "the preview stays";
    dragTo({0, 452}); // the hand trembles
    EXPECT_TRUE(named("window_drag_candidate_rejected").empty());
    release({0, 452});
    settle();
    ASSERT_EQ(named("edge_snap_dropped").size(), 1u);
    EXPECT_EQ(named("edge_snap_dropped")[0].details.value("succeeded"), "true");
    EXPECT_EQ(named("edge_snap_dropped")[0].details.value("returned_to_space"), "true");
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf));
    EXPECT_EQ(desktop.mainDisplay()->currentSpace(), first);
    EXPECT_EQ(window.spaces(), QList<std::int64_t>{first});

    events.clear();
    window.setFrame({300, 200, 600, 400});
    press(titleBarPoint(window), &window);
    dragAlong({1, 450});
    window.setSpaces({next});
    desktop.setCurrentSpace(next);
    dragAlong({400, 450});
    ASSERT_EQ(named("window_drag_candidate_rejected").size(), 1u);
    EXPECT_EQ(named("window_drag_candidate_rejected")[0].details.value("reason"), "space_changed");
    EXPECT_FALSE(edgePreview.isVisible());
    const Rect carried = window.frame();
    release({400, 450});
    settle();
    EXPECT_TRUE(named("edge_snap_dropped").empty());
    EXPECT_EQ(window.frame(), carried);
    EXPECT_EQ(desktop.mainDisplay()->currentSpace(), next);
}

// openbox shows one desktop on every display and switches it once the window has rested at an
// outer edge of the whole desktop for its warp time, from whichever display the drag began: the
// drop is the preview's, on the Space where the drag began.
TEST_F(MouseInteractionServiceTest, ADragRestingAtTheDesktopsOuterEdgeSnapsOnItsOwnSpaceFromEitherDisplay)
{
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    desktop.addDisplay({.frame = {1440, 0, 1440, 900}});
    desktop.setScreensHaveSeparateSpaces(false);
    desktop.simWindowServer().setSpaceSwitchingAvailable(true);
    const std::int64_t first = desktop.mainDisplay()->currentSpace();
    const std::int64_t next = desktop.mainDisplay()->addSpace();
    for (const double startX : {300.0, 1800.0}) {
        SCOPED_TRACE(startX < 1440 ? "from the same display" : "from the other display");
        events.clear();
        desktop.setCurrentSpace(first);
        window.setSpaces({first});
        window.setFrame({startX, 200, 600, 400});
        press(titleBarPoint(window), &window);
        dragAlong({1, 450});
        ASSERT_EQ(edgePreview.currentAction(), WindowAction::leftHalf);
        scheduler.advance(0.4); // openbox's screenEdgeWarpTime
        window.setSpaces({next});
        desktop.setCurrentSpace(next);
        dragTo({0, 452});
        EXPECT_TRUE(named("window_drag_followed_to_space").empty());
        release({0, 452});
        settle();
        ASSERT_EQ(named("edge_snap_dropped").size(), 1u);
        EXPECT_EQ(named("edge_snap_dropped")[0].details.value("returned_to_space"), "true");
        EXPECT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf));
        EXPECT_EQ(window.spaces(), QList<std::int64_t>{first});
        EXPECT_EQ(desktop.mainDisplay()->currentSpace(), first);
    }
}

// fluxbox also warps the pointer to the opposite edge. Released there, the drag drops as the
// zone held before the warp promised (never the far edge's layout), on the Space where it started;
// carried on from there, it is the window manager's. The warp and the switch may be heard in
// either order, and a release may be the first event after them.
TEST_F(MouseInteractionServiceTest, ADragWhosePointerJumpedToAnotherSpaceSnapsWhereItWasPutAndNoFurther)
{
    desktop.simWindowServer().setSpaceSwitchingAvailable(true);
    const std::int64_t first = desktop.mainDisplay()->currentSpace();
    enum class Order { switchFirst, warpFirst, releaseAfterSwitch };
    for (const bool carriedOn : {false, true}) {
        for (const Order order : {Order::switchFirst, Order::warpFirst, Order::releaseAfterSwitch}) {
            if (carriedOn && order == Order::releaseAfterSwitch)
                continue;
            SCOPED_TRACE(QStringLiteral("order %1, carried on %2").arg(int(order)).arg(carriedOn).toStdString());
            events.clear();
            desktop.setCurrentSpace(first);
            const std::int64_t next = desktop.mainDisplay()->addSpace();
            window.setSpaces({first});
            window.setFrame({300, 200, 600, 400});
            press(titleBarPoint(window), &window);
            dragAlong({1, 450});
            ASSERT_EQ(edgePreview.currentAction(), WindowAction::leftHalf);
            window.setSpaces({next});
            if (order != Order::warpFirst)
                desktop.setCurrentSpace(next);
            if (order != Order::releaseAfterSwitch)
                dragTo({1439, 450});
            if (order == Order::warpFirst)
                desktop.setCurrentSpace(next);
            if (order != Order::releaseAfterSwitch)
                dragTo({1436, 452});
            EXPECT_NE(edgePreview.currentAction(), WindowAction::rightHalf) << "never the far edge's";
            Point releasedAt{1436, 452};
            if (carriedOn) {
                dragAlong({1100, 452});
                releasedAt = {1100, 452};
                ASSERT_EQ(named("window_drag_candidate_rejected").size(), 1u);
                EXPECT_EQ(named("window_drag_candidate_rejected")[0].details.value("reason"), "space_changed");
                EXPECT_FALSE(edgePreview.isVisible()) << "hidden before the release";
            } else {
                EXPECT_TRUE(named("window_drag_candidate_rejected").empty());
            }
            const Rect carried = window.frame();
            release(releasedAt);
            settle();
            if (carriedOn) {
                EXPECT_TRUE(named("edge_snap_dropped").empty());
                EXPECT_EQ(window.frame(), carried);
                EXPECT_EQ(desktop.mainDisplay()->currentSpace(), next);
            } else {
                ASSERT_EQ(named("edge_snap_dropped").size(), 1u);
                EXPECT_EQ(named("edge_snap_dropped")[0].details.value("action"), "leftHalf");
                EXPECT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf));
                EXPECT_EQ(desktop.mainDisplay()->currentSpace(), first);
                EXPECT_EQ(window.spaces(), QList<std::int64_t>{first});
            }
        }
    }
}

// i3 shows a desktop on each display and, as a dragged window reaches another display, takes it to
// that display's desktop and shows it: no edge warp, heard before the pointer reaches the far edge
// or once it is there, even after a leap there in one event (no window manager warps the pointer
// from where no zone is held). A fast flick reaches the far edge before the switch comes, a moment
// later, far sooner than openbox warps; the pointer may rest there until the release. The drag goes
// on from that desktop and drops where the window is.
TEST_F(MouseInteractionServiceTest, ADragTheWindowManagerFollowsToAnotherDisplaysSpaceSnapsThere)
{
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    SimDisplay &right = desktop.addDisplay({.frame = {1440, 0, 1440, 900}});
    desktop.simWindowServer().setSpaceSwitchingAvailable(true);
    const std::int64_t leftSpace = desktop.mainDisplay()->currentSpace();
    const std::int64_t rightSpace = right.currentSpace();
    enum class Way { heardOnTheWay, heardAtTheEdge, leapToTheEdge, heardAtTheReleaseAfterARest };
    for (const Way way :
         {Way::heardOnTheWay, Way::heardAtTheEdge, Way::leapToTheEdge, Way::heardAtTheReleaseAfterARest}) {
        SCOPED_TRACE(int(way));
        events.clear();
        window.setSpaces({rightSpace});
        window.setFrame({1800, 200, 600, 400});
        desktop.setCurrentSpace(rightSpace);
        press(titleBarPoint(window), &window);
        if (way == Way::leapToTheEdge) {
            dragAlong({1700, 450});
            dragTo({1, 450});
        } else {
            dragAlong({way == Way::heardOnTheWay ? 700.0 : 1.0, 450});
        }
        if (way != Way::heardOnTheWay) {
            ASSERT_EQ(edgePreview.currentAction(), WindowAction::leftHalf) << "a zone held at the outer edge";
            scheduler.advance(0.1); // the switch comes a moment after the pointer got there
        }
        window.setSpaces({leftSpace});
        desktop.setCurrentSpace(leftSpace);
        if (way == Way::heardOnTheWay)
            dragAlong({1, 450});
        if (way == Way::heardAtTheReleaseAfterARest) {
            scheduler.advance(1); // no motion until the release
        } else {
            dragTo({1, 452});
            EXPECT_TRUE(named("window_drag_candidate_rejected").empty())
                << named("window_drag_candidate_rejected")[0].details.value("reason").toStdString();
            EXPECT_EQ(named("window_drag_followed_to_space").size(), 1u);
            EXPECT_EQ(edgePreview.currentAction(), WindowAction::leftHalf);
        }
        release({1, 452});
        settle();
        EXPECT_EQ(named("window_drag_followed_to_space").size(), 1u);
        ASSERT_EQ(named("edge_snap_dropped").size(), 1u);
        EXPECT_NE(named("edge_snap_dropped")[0].details.value("returned_to_space"), "true");
        EXPECT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf));
        EXPECT_EQ(window.spaces(), QList<std::int64_t>{leftSpace});
        EXPECT_EQ(desktop.mainDisplay()->currentSpace(), leftSpace);
    }
}

// marco, metacity, mutter and xfwm4 tile a window dropped at a screen edge themselves: Edge Snap
// shows no frame the window manager overrules and leaves the drop to it, said once per run. Its
// setting is read once a drag reaches an edge, once per drag.
TEST_F(MouseInteractionServiceTest, WhereTheWindowManagerTilesAtTheEdgesTheDropIsItsOwn)
{
    SimDesktopWindowManager tiling;
    tiling.tiling = Platform::WindowManagerEdgeTiling{QStringLiteral("Marco"),
                                                      QStringLiteral("org.mate.Marco.general allow-tiling"), true};
    options.windowManagerEdgeTiling = [&tiling] { return tiling.edgeTiling(); };
    Testing::CapturedLogMessages log(lcPointer());
    for (int drag = 1; drag <= 2; ++drag) {
        SCOPED_TRACE(drag);
        events.clear();
        window.setFrame({300, 200, 600, 400});
        press(titleBarPoint(window), &window);
        dragAlong({700, 450});
        EXPECT_EQ(tiling.reads, drag - 1) << "read only once an edge is reached";
        dragAlong({1, 450});
        dragAlong({1, 300});
        EXPECT_EQ(tiling.reads, drag);
        EXPECT_FALSE(edgePreview.isVisible());
        EXPECT_TRUE(edgePreview.shown.empty());
        const Rect left = window.frame();
        release({1, 300});
        settle();
        EXPECT_TRUE(named("edge_snap_dropped").empty());
        ASSERT_EQ(named("window_drag_finished_without_snap").size(), 1u);
        EXPECT_EQ(named("window_drag_finished_without_snap")[0].details.value("left_to_window_manager"), "true");
        EXPECT_EQ(window.frame(), left);
    }
    ASSERT_EQ(log.warnings.size(), 1) << log.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.warnings[0].startsWith(QStringLiteral("Marco tiles a window dropped at a screen edge itself "
                                                          "(org.mate.Marco.general allow-tiling is on)")))
        << log.warnings[0].toStdString();

    // Turned off there, the edges are Edge Snap's again.
    tiling.tiling->enabled = false;
    events.clear();
    dragWindow(window, {1, 450});
    settle();
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf));
    EXPECT_EQ(named("edge_snap_dropped").size(), 1u);
}

// marco and metacity maximize a window dropped with the pointer on the work area's top row or above
// it, and nowhere below: from the next row down the island opens.
TEST_F(MouseInteractionServiceTest, WhereTheWindowManagerMaximizesAtTheTopTheIslandOpensARowBelow)
{
    SimDesktopWindowManager tiling;
    tiling.tiling = Platform::WindowManagerEdgeTiling{QStringLiteral("Marco"),
                                                      QStringLiteral("org.mate.Marco.general allow-tiling"), true};
    options.windowManagerEdgeTiling = [&tiling] { return tiling.edgeTiling(); };
    const double top = cocoa({0, usableArea().minY()}).y;
    struct Case {
        double below; // points below the work area's top edge
        bool island;
    };
    const Case cases[] = {{-10, false}, {0, false}, {1, true}, {6, true}, {12, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.below);
        window.setFrame({300, 200, 600, 400});
        press(titleBarPoint(window), &window);
        dragAlong({720, top - c.below});
        EXPECT_EQ(snapIsland.isShown(), c.island);
        EXPECT_EQ(service().edgeTarget().has_value(), false);
        release({720, top - c.below});
        settle();
        snapIsland.hide();
    }
}

// Frames are read when an event is handled, which may be after the window manager has answered
// a release still on its way here: a recognised move dropped where the window manager tiles
// ends as its drop, whenever its tile is read. While the button is held, the same change of
// size is a resize.
TEST_F(MouseInteractionServiceTest, TheWindowManagersTileReadBeforeTheReleaseIsHandledLeavesTheDropToIt)
{
    SimDesktopWindowManager tiling;
    tiling.tiling = Platform::WindowManagerEdgeTiling{QStringLiteral("Marco"),
                                                      QStringLiteral("org.mate.Marco.general allow-tiling"), true};
    options.windowManagerEdgeTiling = [&tiling] { return tiling.edgeTiling(); };
    auto &displays = static_cast<SimDisplays &>(desktop.displays());
    const Rect tile = layoutFrame(WindowAction::leftHalf);
    struct Case {
        const char *name;
        bool readAtALastDrag; // else first read at the release
        std::uint64_t buttons;
        bool endsAsTheWindowManagersDrop;
    };
    const Case cases[] = {
        {"read at the release", false, 0, true},
        {"read at a drag handled after the release", true, 0, true},
        {"read at a drag with the button held", true, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        displays.setPressedMouseButtons(1);
        window.setFrame({300, 200, 600, 400});
        press(titleBarPoint(window), &window);
        dragAlong({1, 300});
        ASSERT_TRUE(service().isWindowMove());
        displays.setPressedMouseButtons(c.buttons);
        window.setFrame(tile);
        if (c.readAtALastDrag) {
            time += WindowDragRecognitionPolicy::minimumReadInterval;
            post(leftMouseDragged, {1, 300});
        }
        displays.setPressedMouseButtons(0);
        release({1, 300});
        settle();
        EXPECT_TRUE(named("edge_snap_dropped").empty());
        EXPECT_EQ(window.frame(), tile);
        if (c.endsAsTheWindowManagersDrop) {
            EXPECT_TRUE(named("window_drag_candidate_rejected").empty());
            ASSERT_EQ(named("window_drag_finished_without_snap").size(), 1u);
            EXPECT_EQ(named("window_drag_finished_without_snap")[0].details.value("left_to_window_manager"), "true");
        } else {
            ASSERT_EQ(named("window_drag_candidate_rejected").size(), 1u);
            EXPECT_EQ(named("window_drag_candidate_rejected")[0].details.value("reason"), "window_resized");
            EXPECT_TRUE(named("window_drag_finished_without_snap").empty());
        }
    }
}

TEST_F(MouseInteractionServiceTest, TheDropReachesApplyWithWhatTheDragKnows)
{
    std::vector<IssueDemoEvent> selected;
    bool dragEndedFirst = false;
    windowManager().setDiagnosticEventHandler([&](const IssueDemoEvent &event) {
        if (event.name != QLatin1String("transition_selected"))
            return;
        selected.push_back(event);
        dragEndedFirst = !service().isDragCandidate() && !edgePreview.isVisible();
    });
    const Point start = titleBarPoint(window);
    press(start, &window);
    dragAlong({start.x + 40, start.y});
    // 0.1 s before the release the pointer is 81.25 pt farther right and 4.05 pt higher than at it.
    time += 0.1 - 0.016;
    dragTo({2 + 81.25, 500 + 4.05});
    time += 0.1 - 0.016;
    dragTo({2, 500}); // the window follows; the release comes at the same place and time
    time -= 0.016;
    release({2, 500});
    settle();
    const auto drops = named("edge_snap_dropped");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].details.value("release_velocity"), "-812,-40");
    EXPECT_EQ(drops[0].details.value("assisting_direction"), "-1.00,0.00");
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_TRUE(dragEndedFirst) << "the placement starts once the release has been handled";
    EXPECT_EQ(selected[0].details.value("fallback_mode"), toString(WindowTransitionFallbackMode::snapDrop));
    EXPECT_EQ(selected[0].details.value("target_frame"), IssueDemoEvent::describe(layoutFrame(WindowAction::leftHalf)));
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf));
}

TEST_F(MouseInteractionServiceTest, PressesThatDoNotStartACandidate)
{
    SimWindow &panel = app.addWindow(
        {.title = QStringLiteral("Inspector"), .frame = {1000, 500, 300, 200}, .subrole = AX::floatingWindowSubrole});
    struct Case {
        const char *name;
        Point point; // Cocoa
        const char *reason; // nullptr: accepted
    };
    const Rect cocoaFrame{300, 300, 600, 400}; // the window, y up
    const Case cases[] = {
        {"1 pt below the top of the screen", {700, 899}, "menu_bar"},
        {"at the top of the usable area", {700, 875}, "menu_bar"},
        {"5 pt inside the left edge", {cocoaFrame.minX() + 5, cocoaFrame.maxY() - 10}, "outside_title_bar"},
        {"6 pt inside the left edge", {cocoaFrame.minX() + 6, cocoaFrame.maxY() - 10}, nullptr},
        {"64 pt below the top", {600, cocoaFrame.maxY() - 64}, nullptr},
        {"65 pt below the top", {600, cocoaFrame.maxY() - 65}, "outside_title_bar"},
        {"a floating panel", cocoa({1100, 510}), "not_a_window"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        press(c.point);
        release(c.point);
        const auto rejected = named("window_drag_candidate_rejected");
        if (c.reason) {
            ASSERT_EQ(rejected.size(), 1u);
            EXPECT_EQ(rejected[0].details.value("reason"), c.reason);
        } else {
            EXPECT_TRUE(rejected.empty());
        }
        EXPECT_TRUE(named("window_drag_started").empty()) << "a press without movement starts nothing";
    }
    (void)panel;
}

TEST_F(MouseInteractionServiceTest, AnUnresolvedPressFallsBackToTheFocusedWindowWithin4Points)
{
    // Nothing is hit outside the window, so a press there is unresolved; the focused window
    // stands in within 4 pt of its frame (and its title-bar rule then rejects the press).
    window.setFrame({300, 200, 600, 40});
    const Rect cocoaFrame{300, 660, 600, 40};
    struct Case {
        const char *name;
        Point point;
        bool judgedAgainstTheFocusedWindow;
    };
    const Case cases[] = {
        {"3.9 pt above the window", {600, cocoaFrame.maxY() + 3.9}, true},
        {"5 pt above the window", {600, cocoaFrame.maxY() + 5}, false},
        {"3.9 pt left of the window", {cocoaFrame.minX() - 3.9, cocoaFrame.midY()}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        press(c.point);
        release(c.point);
        EXPECT_EQ(named("window_drag_candidate_rejected").size(), c.judgedAgainstTheFocusedWindow ? 1u : 0u);
    }
    // Inside a 40-pt-high window any press 6 pt or more inside the frame is in the title band.
    press({600, cocoaFrame.minY() + 6});
    EXPECT_TRUE(service().isDragCandidate());
    release({600, cocoaFrame.minY() + 6});
}

TEST_F(MouseInteractionServiceTest, RecognitionNeedsTheOriginToMoveMoreThanOnePointAtAStableSize)
{
    const Point start = titleBarPoint(window);
    const Rect initial = window.frame();
    press(start);
    window.setFrame(initial.offsetBy(1, 0));
    post(leftMouseDragged, {start.x + 1, start.y});
    EXPECT_FALSE(service().isWindowMove()) << "1 pt is not a move";
    time += 0.05;
    window.setFrame(initial.offsetBy(1.5, 0));
    post(leftMouseDragged, {start.x + 2, start.y});
    EXPECT_TRUE(service().isWindowMove()) << "1.5 pt is";
    release({start.x + 2, start.y});

    events.clear();
    press(titleBarPoint(window));
    time += 0.05;
    window.setFrame(window.frame().offsetBy(0, 0).insetBy(0, -1)); // 2 pt taller
    post(leftMouseDragged, {start.x + 5, start.y});
    ASSERT_EQ(named("window_drag_candidate_rejected").size(), 1u);
    EXPECT_EQ(named("window_drag_candidate_rejected")[0].details.value("reason"), "window_resized");
    EXPECT_FALSE(service().isDragCandidate());
}

// marco and metacity give a window they tiled its smaller size back as a drag from its title bar
// begins, under the pointer: the drag is a move from that frame (a window that grows is resized).
TEST_F(MouseInteractionServiceTest, AWindowTheWindowManagerUntilesAsTheDragBeginsIsMoved)
{
    window.setFrame({0, 30, 720, 840});
    const Point start = titleBarPoint(window);
    press(start);
    time += 0.05;
    const Rect untiled(start.x - 100, 30, 400, 300);
    window.setFrame(untiled);
    post(leftMouseDragged, {start.x + 1, start.y});
    EXPECT_TRUE(service().isDragCandidate());
    EXPECT_TRUE(named("window_drag_candidate_rejected").empty());
    EXPECT_EQ(named("window_drag_size_restored_by_window_manager").size(), 1u);
    time += 0.05;
    window.setFrame(untiled.offsetBy(20, 0));
    post(leftMouseDragged, {start.x + 21, start.y});
    EXPECT_TRUE(service().isWindowMove());
    time += 0.05;
    window.setFrame(untiled.offsetBy(40, 0).insetBy(0, -10));
    post(leftMouseDragged, {start.x + 41, start.y});
    ASSERT_EQ(named("window_drag_candidate_rejected").size(), 1u) << "once only";
    EXPECT_EQ(named("window_drag_candidate_rejected")[0].details.value("reason"), "window_resized");
}

// Under load the window manager has moved the window for the motions after a press before the
// press is handled: the frame the system read beside the press is the one the drag starts from.
TEST_F(MouseInteractionServiceTest, APressHandledAfterTheWindowMovedStartsFromTheFrameReadAtThePress)
{
    service();
    const Point start = titleBarPoint(window);
    const Rect initial = window.frame();
    const auto pressWith = [&](std::optional<Platform::PointerPressTarget> target) {
        time += 0.016;
        pointer.post(leftMouseDown,
                     {.location = {start.x, 900 - start.y},
                      .timestampNanoseconds = std::uint64_t(std::llround(time * 1e9)),
                      .clickCount = 1,
                      .pressTarget = target});
        window.setFrame(initial.offsetBy(14, 0)); // before the delivery
        scheduler.runDue();
        time += 0.05;
        post(leftMouseDragged, {start.x + 14, start.y});
    };

    pressWith(Platform::PointerPressTarget{window.windowNumber(), initial});
    EXPECT_TRUE(service().isWindowMove());
    EXPECT_EQ(named("window_drag_started").size(), 1u);
    release({start.x + 14, start.y});

    // A frame read for another window is not this one's: the frame is read at handling, and the
    // drag waits for a move it has not seen.
    window.setFrame(initial);
    pressWith(Platform::PointerPressTarget{window.windowNumber() + 1, initial});
    EXPECT_TRUE(service().isDragCandidate());
    EXPECT_FALSE(service().isWindowMove());
    release({start.x + 14, start.y});
}

TEST_F(MouseInteractionServiceTest, FrameReadsAreRationedBeforeRecognition)
{
    int reads = 0;
    countFrameReads(reads);
    // A free window, and one a layout placed flush with a corner of the usable area, on a window
    // manager that holds no tiles.
    for (const bool placed : {false, true}) {
        SCOPED_TRACE(placed ? "placed by a layout" : "free");
        events.clear();
        window.setFrame(placed ? layoutFrame(WindowAction::leftHalf).insetBy(-8, -8) : Rect{300, 200, 600, 400});
        if (placed) {
            ASSERT_EQ(window.frame().origin, usableArea().origin);
        }
        const Point start = titleBarPoint(window);
        press(start);
        const int atPress = reads;
        // Sixty drags 16 ms apart without the window moving: at most one read per 0.05 s, and never
        // more than eight.
        for (int i = 1; i <= 60; ++i)
            post(leftMouseDragged, {start.x + i, start.y});
        EXPECT_EQ(reads - atPress, 8);
        EXPECT_TRUE(service().isDragCandidate()) << "the candidate stays, inert";
        EXPECT_LE(service().dragVelocitySamples().size(), 16);
        // Released after the window did move: still dropped, as the release frame shows the move.
        window.setFrame(window.frame().offsetBy(-window.frame().minX(), 100));
        release({1, 450});
        settle();
        EXPECT_EQ(named("window_drag_started").size(), 1u);
        EXPECT_EQ(named("edge_snap_dropped").size(), 1u);
    }
}

// marco and metacity hold a tiled or maximized window in place until the pointer has gone some way:
// reads that find it there do not use up the reads before recognition, however slow the start.
// Whether the window manager holds tiles (on some, a run of its settings tool) is asked only once
// the reads allowed are spent.
TEST_F(MouseInteractionServiceTest, AHeldTileIsReadUntilTheWindowManagerMovesIt)
{
    SimDesktopWindowManager tiling;
    tiling.tiling = Platform::WindowManagerEdgeTiling{QStringLiteral("Marco"),
                                                      QStringLiteral("org.mate.Marco.general allow-tiling"), true};
    int asked = 0;
    options.windowManagerEdgeTiling = [&] {
        ++asked;
        return tiling.edgeTiling();
    };
    struct Case {
        const char *name;
        int heldDrags; // 16 ms apart: a read every fourth
        bool asked;
    };
    const Case cases[] = {
        {"let go after two held reads", 8, false},
        {"let go at the eighth read, seven held", 28, true},
        {"held for fifteen reads", 60, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        asked = 0;
        window.setFrame(layoutFrame(WindowAction::leftHalf).insetBy(-8, -8));
        ASSERT_EQ(window.frame().origin, usableArea().origin);
        const Point start = titleBarPoint(window);
        press(start);
        for (int i = 1; i <= c.heldDrags; ++i)
            post(leftMouseDragged, {start.x + i, start.y - i / 2.0});
        EXPECT_FALSE(service().isWindowMove());
        int i = c.heldDrags;
        for (; i <= c.heldDrags + 20 && !service().isWindowMove(); i += 2) {
            window.setFrame({start.x + i - 100, 25 + i / 2.0, 600, 400}); // given its size back under the pointer
            post(leftMouseDragged, {start.x + i, start.y - i / 2.0});
        }
        EXPECT_TRUE(service().isWindowMove()) << "recognised once the window manager moved it";
        EXPECT_TRUE(named("window_drag_candidate_rejected").empty());
        EXPECT_EQ(asked > 0, c.asked);
        release({start.x + i, start.y - i / 2.0});
        settle();
    }
}

// metacity moves a tile it held in place and gives it its smaller size back a moment later: a read
// between the two recognises the move at the tiled size, and the drag goes on from the frame given
// back, once. Without a tile held first, or where the window manager holds no tiles, the same
// change is a resize. It is asked only when the size comes back, not by the few reads before.
TEST_F(MouseInteractionServiceTest, ATileMovedBeforeItsSizeIsGivenBackIsStillMoved)
{
    SimDesktopWindowManager tiling;
    tiling.tiling = Platform::WindowManagerEdgeTiling{QStringLiteral("Marco"),
                                                      QStringLiteral("org.mate.Marco.general allow-tiling"), true};
    options.windowManagerEdgeTiling = [&tiling] { return tiling.edgeTiling(); };
    // A frame with the pointer at `p` (Cocoa space) in its title bar.
    const auto under = [](Point p, double width, double height) {
        const Point at = cocoa(p);
        return Rect{at.x - 100, at.y - 10, width, height};
    };
    struct Case {
        const char *name;
        Rect pressed;
        bool tiles;
        bool goesOn;
    };
    const Rect tile = layoutFrame(WindowAction::leftHalf).insetBy(-8, -8);
    const Case cases[] = {
        {"a tile held in place", tile, true, true},
        {"a tile where the window manager holds none", tile, false, false},
        {"a window never held", {300, 200, 600, 400}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        tiling.tiling->enabled = c.tiles;
        tiling.reads = 0;
        window.setFrame(c.pressed);
        const Point start = titleBarPoint(window);
        press(start);
        for (int i = 1; i <= 10; ++i)
            post(leftMouseDragged, {start.x + i, start.y});
        ASSERT_FALSE(service().isWindowMove());
        EXPECT_EQ(tiling.reads, 0);
        time += 0.05;
        window.setFrame(c.pressed.offsetBy(30, 0));
        post(leftMouseDragged, {start.x + 30, start.y});
        ASSERT_TRUE(service().isWindowMove()) << "recognised at the tiled size";
        time += 0.05;
        const Point given{start.x + 40, start.y};
        window.setFrame(under(given, 364, 236));
        post(leftMouseDragged, given);
        if (!c.goesOn) {
            ASSERT_EQ(named("window_drag_candidate_rejected").size(), 1u);
            EXPECT_EQ(named("window_drag_candidate_rejected")[0].details.value("reason"), "window_resized");
            EXPECT_FALSE(service().isDragCandidate());
            release(given);
            continue;
        }
        EXPECT_TRUE(named("window_drag_candidate_rejected").empty());
        EXPECT_EQ(named("window_drag_size_restored_by_window_manager").size(), 1u);
        time += 0.05;
        window.setFrame(under({given.x + 20, given.y}, 364, 236));
        post(leftMouseDragged, {given.x + 20, given.y});
        EXPECT_TRUE(service().isWindowMove());
        EXPECT_TRUE(named("window_drag_candidate_rejected").empty());
        time += 0.05;
        window.setFrame(under({given.x + 40, given.y}, 340, 220));
        post(leftMouseDragged, {given.x + 40, given.y});
        ASSERT_EQ(named("window_drag_candidate_rejected").size(), 1u) << "once only";
        EXPECT_EQ(named("window_drag_candidate_rejected")[0].details.value("reason"), "window_resized");
        release({given.x + 40, given.y});
    }
}

// Held longer than a hand hesitates, the tile's reads count again: a press held still reads the
// window for 3 s and eight times more, then no more.
TEST_F(MouseInteractionServiceTest, ATileHeldInPlaceIsReadForABoundedTime)
{
    SimDesktopWindowManager tiling;
    tiling.tiling = Platform::WindowManagerEdgeTiling{QStringLiteral("Marco"),
                                                      QStringLiteral("org.mate.Marco.general allow-tiling"), true};
    int reads = 0;
    std::optional<int> askedAtRead; // asking may run the window manager's settings tool
    options.windowManagerEdgeTiling = [&] {
        if (!askedAtRead)
            askedAtRead = reads;
        return tiling.edgeTiling();
    };
    countFrameReads(reads);
    window.setFrame(layoutFrame(WindowAction::leftHalf).insetBy(-8, -8));
    const Point start = titleBarPoint(window);
    press(start);
    const int atPress = reads;
    for (int i = 1; i <= 400; ++i) // 6.4 s
        post(leftMouseDragged, {start.x + (i % 2), start.y});
    const int readWhileHeld = reads - atPress;
    EXPECT_GT(readWhileHeld, 8) << "read beyond the budget while the window manager may hold the tile";
    EXPECT_LE(readWhileHeld, int(WindowDragRecognitionPolicy::heldInPlaceReadSpan / 0.05) + 8 + 1);
    ASSERT_TRUE(askedAtRead.has_value());
    EXPECT_GE(*askedAtRead - atPress, 8) << "the window manager is asked only once the reads allowed would be spent";
    for (int i = 1; i <= 60; ++i)
        post(leftMouseDragged, {start.x + (i % 2), start.y});
    EXPECT_EQ(reads - atPress, readWhileHeld) << "no read once the budget is spent";
    EXPECT_TRUE(service().isDragCandidate()) << "the candidate stays, inert";
}

TEST_F(MouseInteractionServiceTest, TheIslandTakesPrecedenceAndItsTileIsDropped)
{
    const Point start = titleBarPoint(window);
    press(start, &window);
    dragTo({start.x + 11, start.y});
    dragTo({start.x + 11, start.y + 1});
    EXPECT_EQ(snapIsland.updates, 0) << "within 12 pt of the press the island is not asked";
    dragAlong({720, 880}); // the trigger band: the island opens, Edge Snap is suppressed
    EXPECT_TRUE(snapIsland.isShown());
    EXPECT_FALSE(service().edgeTarget().has_value());
    dragAlong({720, 820}); // over the tile
    EXPECT_EQ(service().islandAction(), WindowAction::rightThird);
    EXPECT_EQ(edgePreview.currentAction(), WindowAction::rightThird);
    const auto reported = named("snap_island_target_changed");
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back().details.value("action"), "rightThird");

    release({720, 820});
    settle();
    EXPECT_TRUE(named("edge_snap_dropped").empty());
    const auto drops = named("snap_island_dropped");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].details.value("action"), "rightThird");
    EXPECT_EQ(drops[0].details.value("assisting_direction"), "0.00,1.00");
    EXPECT_FALSE(drops[0].details.contains("reach"));
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::rightThird));
    EXPECT_EQ(used, std::vector{ProductFeature::snapIsland});
}

TEST_F(MouseInteractionServiceTest, OptionWidensTheReachToTheDisplay)
{
    bool systemTiles = false;
    int systemReads = 0;
    options.systemTilesOptionDrags = [&] {
        ++systemReads;
        return systemTiles;
    };
    struct Case {
        const char *name;
        std::uint64_t flags;
        bool systemTiles;
        std::optional<QString> action;
        QString reach;
        QString leftToSystem;
    };
    const Case cases[] = {
        {"no modifier, mid right half", 0, false, std::nullopt, "none", "false"},
        {"Option alone", option, false, "rightHalf", "display", ""},
        {"Option with Shift", option | shift, false, std::nullopt, "none", "false"},
        {"Option while the system tiles Option drags", option, true, std::nullopt, "none", "true"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        systemTiles = c.systemTiles;
        systemReads = 0;
        events.clear();
        window.setFrame({300, 200, 600, 400});
        modifiers.change(c.flags);
        press(titleBarPoint(window), &window, c.flags);
        dragAlong({1100, 450}, c.flags);
        release({1100, 450}, c.flags);
        settle();
        const auto drops = named("edge_snap_dropped");
        if (c.action) {
            ASSERT_EQ(drops.size(), 1u);
            EXPECT_EQ(drops[0].details.value("action"), *c.action);
            EXPECT_EQ(drops[0].details.value("reach"), c.reach);
            EXPECT_EQ(drops[0].details.value("assisting_direction"), "none");
        } else {
            EXPECT_TRUE(drops.empty());
            ASSERT_EQ(named("window_drag_finished_without_snap").size(), 1u);
            EXPECT_EQ(named("window_drag_finished_without_snap")[0].details.value("option_drag_left_to_macos"),
                      c.leftToSystem);
        }
        EXPECT_LE(systemReads, 1) << "the system setting is read at most once per drag";
        modifiers.change(0);
    }
}

TEST_F(MouseInteractionServiceTest, PressingOptionWhileThePointerRestsRetargets)
{
    const Point start = titleBarPoint(window);
    press(start, &window);
    dragAlong({1100, 450});
    EXPECT_FALSE(service().edgeTarget().has_value());
    EXPECT_TRUE(service().modifierMonitor().isRunning());
    modifiers.change(option);
    ASSERT_TRUE(service().edgeTarget().has_value());
    EXPECT_EQ(service().edgeTarget()->action, WindowAction::rightHalf);
    EXPECT_EQ(edgePreview.currentAction(), WindowAction::rightHalf);
    modifiers.change(0);
    EXPECT_FALSE(service().edgeTarget().has_value());
    EXPECT_FALSE(edgePreview.isVisible());
    release({1100, 450});
    EXPECT_FALSE(service().modifierMonitor().isRunning());
}

TEST_F(MouseInteractionServiceTest, ANewDragBeforeTheDropRanCancelsIt)
{
    // The first drop waits in the hook while the second drag happens.
    options.beforeSnapDrop = [this]() -> QCoro::Task<> { co_await scheduler.sleep(0.5); };
    SimWindow &other = app.addWindow({.title = QStringLiteral("Other"), .frame = {500, 500, 400, 300}});
    const Rect otherStart = other.frame();
    press(titleBarPoint(other), &other);
    dragAlong({1439, 450});
    release({1439, 450});
    ASSERT_TRUE(service().hasPendingSnapDrop());
    const Rect otherDropped = other.frame();
    dragWindow(window, {1, 450}); // without letting the first drop run
    settle();
    EXPECT_EQ(other.frame(), otherDropped) << "the first drop never ran";
    EXPECT_NE(other.frame(), otherStart);
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf));
    EXPECT_EQ(named("edge_snap_dropped").size(), 1u);
}

TEST_F(MouseInteractionServiceTest, ADropWaitsForTheHookAndIsDroppedWhenItsFeatureGoesAway)
{
    bool hookRan = false;
    options.beforeSnapDrop = [&]() -> QCoro::Task<> {
        hookRan = true;
        co_await scheduler.sleep(0.5);
    };
    dragWindow(window, {1, 450});
    const Rect released = window.frame();
    scheduler.advance(0.1);
    EXPECT_TRUE(hookRan);
    preferences.edgeSnapEnabled = false; // between the release and the placement
    settle();
    EXPECT_EQ(window.frame(), released);
    EXPECT_TRUE(named("edge_snap_dropped").empty());
    EXPECT_TRUE(used.empty());
}

TEST_F(MouseInteractionServiceTest, ReleasingOffEveryZoneEndsWithoutASnap)
{
    dragWindow(window, {700, 400});
    settle();
    EXPECT_TRUE(named("edge_snap_dropped").empty());
    ASSERT_EQ(named("window_drag_finished_without_snap").size(), 1u);
    EXPECT_EQ(named("window_drag_finished_without_snap")[0].details.value("option_drag_left_to_macos"), "false");
    EXPECT_FALSE(service().isDragCandidate());
}

TEST_F(MouseInteractionServiceTest, CandidatesEndOnMovesAndTheMasterSwitch)
{
    const Point start = titleBarPoint(window);
    press(start);
    ASSERT_TRUE(service().isDragCandidate());
    post(mouseMoved, {start.x + 30, start.y});
    EXPECT_FALSE(service().isDragCandidate()) << "a move event means no button is held";

    press(titleBarPoint(window), &window);
    dragAlong({start.x + 100, start.y - 50});
    ASSERT_TRUE(service().isWindowMove());
    preferences.masterEnabled = false;
    dragAlong({1, 450});
    EXPECT_FALSE(service().isDragCandidate());
    release({1, 450});
    settle();
    EXPECT_TRUE(named("edge_snap_dropped").empty());
    EXPECT_TRUE(named("window_drag_finished_without_snap").empty());
}

TEST_F(MouseInteractionServiceTest, FeatureAvailabilityEndsTheDragWhenNothingFollowsIt)
{
    const Point start = titleBarPoint(window);
    press(start, &window);
    dragAlong({1, 450});
    ASSERT_TRUE(edgePreview.isVisible());
    service().setFeatureAvailability({});
    EXPECT_TRUE(service().isWindowMove()) << "an equal value does nothing";
    service().setFeatureAvailability(
        {.disabledFeatures = {ProductFeature::edgeSnap, ProductFeature::snapIsland, ProductFeature::aeroShake}});
    EXPECT_FALSE(service().isDragCandidate());
    EXPECT_FALSE(edgePreview.isVisible());
}

} // namespace
