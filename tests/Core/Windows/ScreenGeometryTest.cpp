/*
 * Checks how screen geometry converts between the accessibility space (origin at the top left, y
 * down) and the Cocoa space (origin at the bottom left, y up), and how it picks the display for a
 * point or a window. Most tests arrange displays on a simulated desktop and query one geometry
 * object built over it beforehand, so they also rely on each answer reflecting the desktop's
 * present state. Display frames are handed to the desktop in accessibility coordinates, while
 * screens and snapshots come back in Cocoa ones. The pure rules for placement frames and frame
 * indexes are called as static functions with plain rectangles.
 */
#include "Core/Windows/ScreenGeometry.h"
#include "Platform/Sim/SimDesktop.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

class ScreenGeometryTest : public ::testing::Test {
protected:
    // Must stay declared before `geometry`, whose initializer takes the displays and the window
    // server from it.
    SimDesktop desktop;
    ScreenGeometry geometry{desktop.displays(), &desktop.windowServer()};

    // Yields nullopt both for no screen and for a screen without a display number, so comparing
    // the result with an ID fails in either case.
    std::optional<std::uint32_t> idOf(const std::optional<Platform::Screen> &screen)
    {
        return screen ? screen->displayID : std::nullopt;
    }
};

TEST_F(ScreenGeometryTest, ConvertsBetweenTheTwoSpaces)
{
    // The default display is 1440 x 900.
    EXPECT_EQ(geometry.primaryHeight(), 900);
    // A rectangle flips by y' = primary height - y - height: 900 - 100 - 300 = 500. The same
    // formula undoes itself, which the next line checks.
    EXPECT_EQ(geometry.accessibilityRect(Rect{100, 100, 400, 300}), Rect(100, 500, 400, 300));
    EXPECT_EQ(geometry.cocoaRect(Rect{100, 500, 400, 300}), Rect(100, 100, 400, 300));
    // A point has no height to subtract, so 900 - 100 = 800.
    EXPECT_EQ(geometry.accessibilityPoint(Point{10, 100}), (Point{10, 800}));
    EXPECT_EQ(geometry.cocoaPoint(Point{10, 800}), (Point{10, 100}));
    // A rectangle with a negative height is standardized first.
    EXPECT_EQ(ScreenGeometry::accessibilityRect(Rect{0, 400, 100, -300}, 900), Rect(0, 500, 100, 300));

    desktop.removeAllDisplays();
    EXPECT_EQ(geometry.primaryHeight(), 0);
    // With no display the primary height is 0 and the flip still runs: 0 - 100 - 300 = -400.
    EXPECT_EQ(geometry.accessibilityRect(Rect{100, 100, 400, 300}), Rect(100, -400, 400, 300));
    EXPECT_FALSE(geometry.screenContainingCocoaPoint({0, 0}));
    EXPECT_EQ(geometry.onlineDisplayIDs(), QSet<std::uint32_t>{});
}

TEST_F(ScreenGeometryTest, PrimaryHeightFollowsTheMainDisplayNotTheListOrder)
{
    // This 1080-point display comes first in the list, so taking the height from the first entry
    // would give 1080 instead of 900.
    desktop.addDisplay({.frame = {-1920, -180, 1920, 1080}});
    auto &main = desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    desktop.setMainDisplay(main.id());
    EXPECT_EQ(geometry.primaryHeight(), 900);
}

TEST_F(ScreenGeometryTest, CaptureDisplayIsLeftOutButCanBeFound)
{
    auto &main = desktop.addDisplay();
    auto &capture = desktop.addDisplay({.frame = {1440, 0, 1920, 1080}, .captureDisplay = true});
    ASSERT_EQ(geometry.screens().size(), 1);
    EXPECT_EQ(geometry.snapshots().size(), 1);
    EXPECT_FALSE(geometry.screen(capture.id()));
    // The point lies inside the capture display (x from 1440 to 3360). Only that display is ruled
    // out as the answer; which fallback is returned instead is left open.
    EXPECT_FALSE(idOf(geometry.screenContainingAccessibilityPoint({2000, 100})) == capture.id());
    EXPECT_EQ(idOf(geometry.captureScreen(capture.id())), capture.id());
    // The capture lookup refuses an ordinary display, so the two lookups do not overlap.
    EXPECT_FALSE(geometry.captureScreen(main.id()));
    EXPECT_EQ(geometry.onlineDisplayIDs(), (QSet<std::uint32_t>{main.id(), capture.id()}));
}

TEST_F(ScreenGeometryTest, PlacementFrameHonoursAnAutoHidingDock)
{
    auto &display = desktop.addDisplay({.frame = {0, 0, 1440, 900}, .menuBarHeight = 25});
    desktop.dock() = {.edge = SimDockConfig::Edge::bottom, .size = 64};
    // Fetches the screen anew on each call, because its visible frame changes once the Dock starts
    // hiding.
    const auto screen = [&] { return *geometry.screen(display.id()); };
    // Visible frame: 25 off the top for the menu bar, 64 off the bottom for the Dock.
    EXPECT_EQ(geometry.placementFrame(screen()), Rect(0, 64, 1440, 811));
    desktop.setDockAutomaticallyHides(true);
    // The hidden Dock still keeps a strip of the visible frame; the placement frame takes the
    // screen to its bottom edge and stops at the menu bar.
    EXPECT_EQ(screen().visibleFrame, Rect(0, 4, 1440, 871));
    EXPECT_EQ(geometry.placementFrame(screen()), Rect(0, 0, 1440, 875));
    // A snapshot's visible frame is the placement frame, not the screen's own visible frame, which
    // starts at y = 4 here.
    EXPECT_EQ(geometry.snapshots().front().visibleFrame, Rect(0, 0, 1440, 875));
}

TEST_F(ScreenGeometryTest, PlacementFrameRules)
{
    struct Case {
        const char *name;
        Platform::EdgeInsets insets;
        Rect visible;
        bool dockHides;
        Rect expected;
    };
    const Rect frame{0, 0, 1440, 900};
    const Rect visible{0, 4, 1440, 871};
    // With the Dock hiding, the frame runs from the bottom inset up to the lower of the visible
    // top (4 + 871 = 875) and the screen top less its inset. Side insets of 10 and 20 leave 1440 -
    // 30 = 1410 wide, and a bottom inset of 5 leaves 875 - 5 = 870 high. A top inset of 40 lowers
    // the top to 860. Insets of 800 + 800 exceed 1440, so the visible frame is returned unchanged.
    const Case cases[] = {
        {"dock shown: the visible frame", {}, visible, false, visible},
        {"no insets", {}, visible, true, {0, 0, 1440, 875}},
        {"side insets", {.left = 10, .bottom = 5, .right = 20}, visible, true, {10, 5, 1410, 870}},
        {"notch lower than the menu bar", {.top = 40}, visible, true, {0, 0, 1440, 860}},
        {"insets leave no width", {.left = 800, .right = 800}, visible, true, visible},
        {"insets leave no height", {.top = 880, .bottom = 30}, visible, true, visible},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Platform::Screen screen{.frame = frame, .visibleFrame = c.visible, .safeAreaInsets = c.insets};
        EXPECT_EQ(ScreenGeometry::placementFrame(screen, c.dockHides), c.expected);
    }
}

TEST_F(ScreenGeometryTest, CocoaPointIndexHalfOpenThenClosed)
{
    const QList<Rect> frames{{0, 0, 1440, 900}, {1440, 0, 1920, 1080}};
    struct Case {
        const char *name;
        Point point;
        std::optional<qsizetype> expected;
    };
    // The first pass leaves out each frame's right and top edges, so x = 1440 goes to the right
    // display although it also touches the left one. Only a point that no frame takes is tried
    // again with closed edges: (100, 900) then falls to index 0, and the corner 1440 + 1920 = 3360
    // to index 1.
    const Case cases[] = {
        {"inside the left", {100, 100}, 0},
        {"shared edge belongs to the right", {1440, 100}, 1},
        {"top edge of the left belongs to nobody first, then to it", {100, 900}, 0},
        {"top-right corner of the desktop", {3360, 1080}, 1},
        {"right edge of the desktop", {3360, 10}, 1},
        {"outside", {5000, 5000}, std::nullopt},
        {"below", {100, -1}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenGeometry::screenIndexContainingCocoaPoint(c.point, frames), c.expected);
    }
    // An empty frame never takes a point on its closed edges.
    EXPECT_FALSE(ScreenGeometry::screenIndexContainingCocoaPoint({0, 0}, {Rect{0, 0, 0, 0}}));
}

// Displays with negative origins, different heights and a gap between them.
class ScreenGeometryLayoutTest : public ScreenGeometryTest {
protected:
    void SetUp() override
    {
        // Added first, this display sets the height for the flip. The left one then lands at 900 +
        // 180 - 1080 = 0 and the right one at 900 - 100 - 800 = 0, so both share the main
        // display's Cocoa bottom edge.
        main = &desktop.addDisplay({.frame = {0, 0, 1440, 900}});
        left = &desktop.addDisplay({.frame = {-1920, -180, 1920, 1080}});
        right = &desktop.addDisplay({.frame = {1640, 100, 1280, 800}});
    }
    SimDisplay *main = nullptr;
    SimDisplay *left = nullptr;
    SimDisplay *right = nullptr;
};

TEST_F(ScreenGeometryLayoutTest, SnapshotsAreInTheCocoaSpaceOfTheMainDisplay)
{
    const auto snapshots = geometry.snapshots();
    ASSERT_EQ(snapshots.size(), 3);
    EXPECT_EQ(snapshots[0].frame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(snapshots[1].frame, Rect(-1920, 0, 1920, 1080));
    EXPECT_EQ(snapshots[2].frame, Rect(1640, 0, 1280, 800));
    for (const auto &snapshot : snapshots)
        EXPECT_EQ(geometry.cocoaRect(geometry.accessibilityRect(snapshot.frame)), snapshot.frame);
    // The result keeps list order and is in accessibility coordinates, unlike the snapshots above.
    EXPECT_EQ(geometry.accessibilityFramesOfDisplaysOtherThan(main->id()),
              (QList<Rect>{{-1920, -180, 1920, 1080}, {1640, 100, 1280, 800}}));
}

TEST_F(ScreenGeometryLayoutTest, PointsAndWindowsFindTheirScreen)
{
    // Fallbacks go to the key display, while the flip keeps using the main display's height.
    // Making them different displays shows which of the two an answer came from.
    desktop.setKeyDisplay(left->id()); // the main screen of the fallbacks
    struct Case {
        const char *name;
        Point accessibilityPoint;
        std::uint32_t expected;
    };
    // The gap runs from x = 1440 to 1640. The last point, (0, 0), becomes (0, 900) in Cocoa space,
    // where it touches the edges of both the main and the left frame; the main display is still
    // expected.
    const Case cases[] = {
        {"above the main display, on the taller left one", {-10, -100}, left->id()},
        {"main display", {700, 450}, main->id()},
        {"right display", {1700, 150}, right->id()},
        {"in the gap: the main screen", {1500, 400}, left->id()},
        {"below everything: the main screen", {0, 2000}, left->id()},
        {"left edge of the main display", {0, 0}, main->id()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idOf(geometry.screenContainingAccessibilityPoint(c.accessibilityPoint)), c.expected);
        const Point cocoa = geometry.cocoaPoint(c.accessibilityPoint);
        EXPECT_EQ(idOf(geometry.screenContainingCocoaPoint(cocoa)), c.expected);
    }
    // A window in the gap that touches no display: the main screen.
    EXPECT_EQ(idOf(geometry.screenForWindow({}, {1450, 850, 150, 100})), left->id());
    EXPECT_EQ(idOf(geometry.screenContainingCenterOf({1450, 850, 150, 100})), left->id());
    EXPECT_EQ(idOf(geometry.screenForWindow({}, {1700, 200, 400, 300})), right->id());
}

TEST_F(ScreenGeometryTest, StraddlingWindowGoesToItsManagedDisplayWithSeparateSpaces)
{
    auto &first = desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    auto &second = desktop.addDisplay({.frame = {1440, 0, 1440, 900}});
    // The window spans x from 600 to 1600, with 840 points on the first display and its centre at
    // x = 1100. Only its Space speaks for the second display, so the two ways of deciding give
    // different answers.
    auto &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    // Mostly on the first display, but on the second display's Space.
    auto &window = app.addWindow({.frame = {600, 100, 1000, 600}, .space = second.currentSpace()});
    // Counts how often the window number is requested; the lookup should ask for it only when the
    // managed display can change the answer.
    int asked = 0;
    const ScreenGeometry::WindowNumberSupplier number = [&] {
        ++asked;
        return std::optional(window.windowNumber());
    };

    EXPECT_EQ(idOf(geometry.screenForWindow(number, window.frame())), second.id());
    EXPECT_EQ(asked, 1);

    // Without separate Spaces the centre decides, and the count stays at 1 because the supplier is
    // not called.
    desktop.setScreensHaveSeparateSpaces(false);
    EXPECT_EQ(idOf(geometry.screenForWindow(number, window.frame())), first.id());
    EXPECT_EQ(asked, 1);

    // On one display only, the window server is not asked.
    desktop.setScreensHaveSeparateSpaces(true);
    EXPECT_EQ(idOf(geometry.screenForWindow(number, {100, 100, 400, 300})), first.id());
    EXPECT_EQ(asked, 1);

    // Without an answer from the window server, or a number, the centre decides.
    const ScreenGeometry::WindowNumberSupplier none = [] { return std::optional<std::uint32_t>(0); };
    EXPECT_EQ(idOf(geometry.screenForWindow(none, window.frame())), first.id());
    ScreenGeometry withoutServer{desktop.displays()};
    EXPECT_EQ(idOf(withoutServer.screenForWindow(number, window.frame())), first.id());
}

TEST_F(ScreenGeometryTest, WindowFrameIndexRules)
{
    const QList<Rect> frames{{0, 0, 1000, 800}, {1000, 0, 1000, 800}};
    // Builds a supplier that reports a fixed managed index; the index is captured by value, so it
    // outlives the call.
    const auto managed = [](std::optional<qsizetype> index) { return [index] { return index; }; };
    // A managed display that is not among the overlapped ones is ignored.
    EXPECT_EQ(ScreenGeometry::screenIndexForWindowFrame({100, 100, 200, 200}, frames, true, managed(1)), 0);
    // The window spans x from 900 to 1300 and overlaps both frames. Its centre, 1100, is in frame
    // 1, yet the managed index 0 wins; with no managed index, the next line falls back to 1.
    EXPECT_EQ(ScreenGeometry::screenIndexForWindowFrame({900, 100, 400, 200}, frames, true, managed(0)), 0);
    EXPECT_EQ(ScreenGeometry::screenIndexForWindowFrame({900, 100, 400, 200}, frames, true, managed(std::nullopt)), 1);
    // Touching the shared edge is no overlap.
    EXPECT_EQ(ScreenGeometry::screenIndexForWindowFrame({600, 100, 400, 200}, frames, true, managed(1)), 0);
    // A window overlapping no frame gets no index, even though a managed one is offered.
    EXPECT_FALSE(ScreenGeometry::screenIndexForWindowFrame({2500, 100, 400, 200}, frames, true, managed(0)));
}

TEST_F(ScreenGeometryTest, ScreensWithoutDisplayNumbersStay)
{
    auto &numbered = desktop.addDisplay();
    desktop.addDisplay({.frame = {1440, 0, 800, 600}, .hasDisplayID = false});
    const auto screens = geometry.screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_FALSE(screens[1].displayID);
    // A screen without a number cannot match the excluded ID, so it counts as another display.
    EXPECT_EQ(geometry.accessibilityFramesOfDisplaysOtherThan(numbered.id()), QList<Rect>{Rect(1440, 0, 800, 600)});
    EXPECT_EQ(geometry.displayUUID(numbered.id()), numbered.uuid());
}

} // namespace
