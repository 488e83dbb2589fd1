/*
 * Builds the application's settings window on a real X server, opens its Edge Snap page and drags
 * the small practice window on the zone map with faked server input. openEdgeSnapPage has to run
 * first, because it fills the window, root, page and map pointers that the other helpers use. A
 * drag is then pressOnMap, dragTo and releaseButton, with points given in the map display's own
 * coordinates and turned into root positions by onMap. Input goes out through XTEST and arrives
 * later, so the steps poll with runUntil before reading the map's state.
 */
#include "x11/app/X11AppWindowFixture.h"

#include "Features/Settings/Root/SettingsRootView.h"
#include "App/SettingsSectionContent.h"
#include "App/SettingsWindow.h"
#include "Features/EdgeSnap/Settings/SnapZoneMap.h"
#include "Features/Settings/Views/SettingsPage.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QToolButton>

#include <cmath>
#include <memory>

using namespace Vorazar;

namespace {

constexpr xcb_keysym_t zoneMapAltSym = 0xffe9; // Alt_L

// The Edge Snap page open in the settings window, its zone map's practice display in view.
class X11ZoneMapPracticeTest : public X11AppWindowFixture {
protected:
    void SetUp() override
    {
        withOverlayWindows = true; // as the application runs
        X11AppWindowFixture::SetUp();
    }

    void TearDown() override
    {
        window.reset(); // before the controller its pages read
        X11AppWindowFixture::TearDown();
    }

    void openEdgeSnapPage()
    {
        // Set before the root view is built and the controller starts, so both begin with it on.
        controller->preferences().edgeSnapAnywhereWithOption = true;
        window = std::make_unique<SettingsWindow>(QStringLiteral("Vorazar"));
        root = new SettingsRootView(settingsRootServices(*controller, false), false);
        window->setContent(root);
        // Has to be in place before start(true): nothing else here shows the window, and the wait
        // below needs it visible and active.
        controller->mainWindowOpener = [this] {
            window->show();
            window->raise();
            window->activateWindow();
        };
        controller->start(true); // as --open-settings
        ASSERT_TRUE(runUntil([&] { return window->isVisible() && window->isActiveWindow(); }))
            << desktop().describeWindows().toStdString();
        // Opened within one monitor; made wider than that by hand, across both.
        window->resize(1400, 860);
        ASSERT_TRUE(runUntil([&] { return window->width() == 1400; })) << window->width();
        QListWidgetItem *row = root->sidebarItem(SettingsSection::edgeSnap);
        ASSERT_TRUE(row);
        QListWidget &sidebar = root->sidebarList();
        sidebar.scrollToItem(row);
        // The row's rectangle is in viewport coordinates, hence the viewport's mapToGlobal. It is
        // worked out inside the closure, so a list that is still scrolling doesn't leave a stale
        // position.
        ASSERT_TRUE(clickSettled(*sidebar.viewport(), [&] {
            return sidebar.viewport()->mapToGlobal(sidebar.visualItemRect(row).center());
        }));
        ASSERT_TRUE(runUntil([&] { return root->selection() == SettingsSection::edgeSnap; }));
        page = qobject_cast<SettingsPage *>(root->content());
        ASSERT_TRUE(page);
        map = page->findChild<SnapZoneMap *>();
        ASSERT_TRUE(map);
        // Wide enough for the map beside the editor: the map is 400 x 250.
        ASSERT_TRUE(runUntil([&] { return !map->usesCompactMap() && map->display().isVisible(); }))
            << map->width() << " in a window " << window->width() << " wide";
    }

    // The casts drop fractions, so 87.6 becomes 87. That error of less than one point is why
    // dragTo accepts 1.5 rather than an exact match.
    QPoint onMap(Point p) const { return map->display().mapToGlobal(QPoint(int(p.x), int(p.y))); }

    // Presses on the practice window at `grab` (map points) once the display lies there, settled.
    [[nodiscard]] bool pressOnMap(Point grab)
    {
        QWidget &display = map->display();
        if (!pointSettled(
                display, [&] { return onMap(grab); }, page->scrollArea()))
            return false;
        // Worked out again after the wait, as scrolling may have moved the display. The press
        // carries no position of its own and lands where the motion before it left the pointer.
        const QPoint at = onMap(grab);
        xcb_test_fake_input(x().xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), at.x(), at.y(), 0);
        xcb_test_fake_input(x().xcb(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
        return true;
    }

    // Moves the held pointer to `to` (map points) in steps, each one taken once the map has it.
    [[nodiscard]] bool dragTo(Point from, Point to)
    {
        constexpr int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            // Each step is taken from the fixed end points, so rounding doesn't build up and the
            // last one is exactly `to`. From x 200 to -40, the steps are 30 apart: 170, 140 and so
            // on.
            const Point p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
            const QPoint at = onMap(p);
            xcb_test_fake_input(x().xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), at.x(), at.y(), 0);
            x().flush();
            const bool arrived = runUntil([&] {
                // There is no drag until the map has handled the press, so the first step waits
                // for that too.
                const auto &drag = map->practice().drag();
                return drag && std::abs(drag->location.x - p.x) < 1.5 && std::abs(drag->location.y - p.y) < 1.5;
            });
            if (!arrived)
                return false;
        }
        return true;
    }

    // Returns before the map has seen the release; callers wait for drag() to empty before they
    // read the result.
    void releaseButton()
    {
        xcb_test_fake_input(x().xcb(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
    }

    // `type` is XCB_KEY_PRESS or XCB_KEY_RELEASE. XTEST takes keycodes, so the keysym is looked up
    // in the keyboard mapping first.
    void key(std::uint8_t type, xcb_keysym_t keysym)
    {
        xcb_test_fake_input(x().xcb(), type, keycodeOf(keysym), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
    }

    std::unique_ptr<SettingsWindow> window;
    SettingsRootView *root = nullptr;
    SettingsPage *page = nullptr;
    SnapZoneMap *map = nullptr;
};

TEST_F(X11ZoneMapPracticeTest, APracticeDragPastTheLeftEdgeSnapsAndAltReachesTheWholeDisplay)
{
    openEdgeSnapPage();
    // A failed ASSERT in the helper returns from the helper alone; without this check the test
    // would go on with a null map.
    ASSERT_FALSE(HasFatalFailure());
    const Rect bounds = map->mapBounds();

    // The middle of the floating window, clear of the zone cells.
    const Rect window0 = map->practiceWindowMapFrame();
    const Point grab{window0.midX(), window0.midY()};
    ASSERT_TRUE(pressOnMap(grab));
    ASSERT_TRUE(dragTo(grab, {-40, bounds.height() / 2}));
    // With no target the comparison falls back to top, so the check fails instead of reading an
    // empty value.
    EXPECT_EQ(map->practice().drag()->target ? map->practice().drag()->target->zone : EdgeSnapZone::top,
              EdgeSnapZone::left);
    releaseButton();
    ASSERT_TRUE(runUntil([&] { return !map->practice().drag(); }));
    EXPECT_EQ(map->practice().windowDescription(), "Snapped to Left Half");
    EXPECT_EQ(map->selectedZone(), EdgeSnapZone::left);

    // Held mid-height over the left half, Alt gives the whole display's reach.
    const Rect snapped = map->practiceWindowMapFrame();
    // If the snapped window fills the left 200 of a map 400 wide, this is x 120 and `held` below
    // is x 100, so the pointer really travels.
    const Point grab2{snapped.minX() + snapped.width() * 0.6, snapped.midY()};
    ASSERT_TRUE(pressOnMap(grab2));
    const Point held{bounds.width() / 4, bounds.height() / 2};
    ASSERT_TRUE(dragTo(grab2, held));
    EXPECT_EQ(map->caption(),
              "Push against an edge or corner, or hold Alt. Releasing here leaves the window where it is.");
    key(XCB_KEY_PRESS, zoneMapAltSym);
    EXPECT_TRUE(runUntil([&] { return map->captionLabel().text() == "Alt held: release to snap to Left Half."; }))
        << map->captionLabel().text().toStdString();
    EXPECT_EQ(map->practice().reach(map->practiceSettings()), EdgeSnapReach::display);
    // Alt must be seen as released before the button goes up, or the drop could still snap to the
    // left half instead of ending as floating.
    key(XCB_KEY_RELEASE, zoneMapAltSym);
    EXPECT_TRUE(runUntil([&] { return map->practice().reach(map->practiceSettings()) == EdgeSnapReach::edges; }))
        << "held modifier flags " << map->practice().heldModifiers();
    releaseButton();
    ASSERT_TRUE(runUntil([&] { return !map->practice().drag(); }));
    EXPECT_EQ(map->practice().windowDescription(), "Floating");

    controller->stop();
}

} // namespace
