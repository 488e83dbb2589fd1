/*
 * Checks the zone map as a whole: its wide and compact arrangements, the caption that follows
 * hover and previews, the reset of all zones, and the practice drag that snaps a small window.
 * Most tests share a fixture that shows a map over an in-memory store and sends mouse events
 * straight to the cells. Changes to the preferences reach the map through the event loop, so tests
 * run it before reading the map. A last test checks on its own how a key event is turned into the
 * modifiers held after it.
 */
#include "Features/EdgeSnap/Settings/SnapZoneMap.h"
#include "Platform/ModifierFlags.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/Interface/AccessibleValue.h"
#include "Shared/NotificationCenter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Vorazar;

namespace {

struct ZoneMapFixture : testing::Test {
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SnapZoneMap map{QList<EdgeSnapZone>(edgeSnapZoneSettingsOrder.begin(), edgeSnapZoneSettingsOrder.end()),
                    preferences, 250};

    // The map is shown but not sized here, because the arrangement depends on the width and each
    // test picks its own.
    ZoneMapFixture() { map.show(); }

    // Gives null for a zone that has no cell on the map.
    SnapZoneCell *zoneMapCell(EdgeSnapZone zone)
    {
        const auto cells = map.cells();
        const auto it = std::ranges::find_if(cells, [zone](auto *c) { return c->values().zone == zone; });
        return it == cells.end() ? nullptr : *it;
    }
    void hoverCell(EdgeSnapZone zone, QPointF local)
    {
        QMouseEvent move(QEvent::MouseMove, local, local, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zoneMapCell(zone), &move);
    }
    // Sends the leave to a chosen cell, so that a test decides in which order leaves and hovers
    // arrive.
    void leaveCell(EdgeSnapZone zone)
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(zoneMapCell(zone), &leave);
    }
};

} // namespace

// The switch lies between 863 and 864. In the wide form the practice pane is on the left and the
// editor on the right; in the compact form the editor comes first and the practice map is folded
// away below it.
TEST_F(ZoneMapFixture, WideFrom864)
{
    map.resize(864, 600);
    EXPECT_FALSE(map.usesCompactMap());
    EXPECT_EQ(map.mapBounds(), Rect(0, 0, 400, 250));
    EXPECT_EQ(map.display().size(), QSize(400, 250));
    EXPECT_EQ(map.practicePane().x(), 0);
    // The map takes 400 and the editor begins 24 further on, at 424.
    EXPECT_EQ(map.editorPane().x(), 424);
    // The reset button changes parents with the arrangement, so its place has to be checked in
    // both.
    EXPECT_EQ(map.resetAllZonesButton().parentWidget(), &map.practicePane());

    map.resize(863, 600); // widths are whole pixels here; the layout's own test covers 863.9
    EXPECT_TRUE(map.usesCompactMap());
    EXPECT_EQ(map.mapBounds(), Rect(0, 0, 256, 160));
    EXPECT_EQ(map.editorPane().y(), 0);
    EXPECT_GT(map.practicePane().y(), 0);
    EXPECT_EQ(map.resetAllZonesButton().parentWidget(), &map.editorPane().actionRow());
    EXPECT_TRUE(map.display().isHidden()); // inside the collapsed "Practice map"
    map.setShowsPracticeMap(true);
    EXPECT_FALSE(map.display().isHidden());
}

TEST_F(ZoneMapFixture, CaptionFollowsHoverAndLeavingAnOldCellKeepsTheNewHover)
{
    map.resize(900, 600);
    EXPECT_EQ(map.caption(), "Bottom edge snaps to Bottom Half."); // the selected zone at start
    hoverCell(EdgeSnapZone::left, {5, 50});
    EXPECT_EQ(map.caption(), "Left edge snaps to Left Half.");
    EXPECT_EQ(map.captionLabel().text(), map.caption());
    EXPECT_EQ(map.captionLabel().property("systemImage").toString(), "cursorarrow");
    EXPECT_FALSE(map.captionSymbol().pixmap().isNull()) << "the caption's symbol is drawn beside it";
    // The hovered zone's layout is drawn on the map, in map points.
    const auto preview = map.previewFrame();
    ASSERT_TRUE(preview);
    // Computes the same layout in the display's own coordinates, with the current gap, to compare
    // with what the map draws.
    const auto onDisplay = EdgeSnapPlaygroundGeometry::frame(WindowAction::leftHalf, preferences.snapGap.value(),
                                                             SnapZonePractice::defaultFloatingFrame);
    ASSERT_TRUE(onDisplay);
    // The practice display is 1440 wide and is drawn 400 wide, so a length of 720 on it would be
    // 200 on the map.
    EXPECT_NEAR(preview->width(), onDisplay->width() * 400 / 1440, 1e-9);
    EXPECT_NEAR(preview->minY(), onDisplay->minY() * 400 / 1440, 1e-9);
    EXPECT_FALSE(map.display().grab().isNull());

    hoverCell(EdgeSnapZone::top, {40, 5});
    // The old cell's leave arrives after the new cell's hover. It may clear just its own zone's
    // hover, or the caption would drop back while the pointer is over the top edge.
    leaveCell(EdgeSnapZone::left);
    ASSERT_TRUE(map.hover());
    EXPECT_EQ(map.hover()->zone, EdgeSnapZone::top);
    leaveCell(EdgeSnapZone::top);
    EXPECT_FALSE(map.hover());

    // Comes after the last hover has been cleared, because a hovered zone takes precedence over a
    // choice preview.
    map.setChoicePreview(WindowAction::rightHalf);
    EXPECT_EQ(map.caption(), "Preview only: Right Half");
    EXPECT_EQ(map.captionLabel().property("systemImage").toString(), "eye");
    // Selecting another zone drops the preview, which belonged to the zone edited before.
    map.setSelectedZone(EdgeSnapZone::left);
    EXPECT_EQ(map.choicePreview(), std::nullopt);
}

TEST_F(ZoneMapFixture, ResetAllKeepsGapAndThresholds)
{
    map.resize(900, 600);
    EXPECT_FALSE(map.resetAllZonesButton().isEnabled());
    auto assignments = preferences.edgeSnapAssignments.value();
    assignments.setAssignment(EdgeSnapZone::left, EdgeSnapZoneAssignment::off());
    preferences.edgeSnapAssignments = assignments;
    // The gap and the threshold are set away from the assignments, so that the checks at the end
    // can tell a reset of the zones from a reset of everything.
    preferences.snapGap = 8;
    preferences.edgeThreshold = 20;
    QCoreApplication::processEvents();
    ASSERT_TRUE(map.resetAllZonesButton().isEnabled());

    map.resetAllZonesButton().click();
    // The click returns with the question still open, which is why the test can look at the sheet
    // and press its button itself.
    QMessageBox *sheet = map.resetConfirmation();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->text(), "Reset all snap zones?");
    const auto buttons = sheet->buttons();
    // Looked up by its text, so the label here must match the one on the sheet.
    const auto reset = std::ranges::find_if(buttons, [](auto *b) { return b->text() == "Reset All Zones"; });
    ASSERT_NE(reset, buttons.end());
    (*reset)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(preferences.edgeSnapAssignments.value().isStandard());
    EXPECT_DOUBLE_EQ(preferences.snapGap.value(), 8);
    EXPECT_DOUBLE_EQ(preferences.edgeThreshold.value(), 20);
    EXPECT_FALSE(map.resetAllZonesButton().isEnabled());
}

TEST_F(ZoneMapFixture, PracticeDragHidesCellsAndSelectsTheSnappedZone)
{
    map.resize(900, 600);
    // This setting is what adds the words about Alt to the caption and lets Alt widen the reach to
    // the whole display.
    preferences.edgeSnapAnywhereWithOption = true;
    QCoreApplication::processEvents();
    EXPECT_FALSE(map.floatButton().isEnabled());
    EXPECT_TRUE(map.tryButton().isEnabled());

    // A point inside the map and away from its edges, so there is no target until Alt is held. It
    // lies a quarter of the way across the 400 wide map, which gives Left Half under Alt.
    map.practiceDragChanged({100, 125}, {200, 100});
    EXPECT_TRUE(std::ranges::all_of(map.cells(), [](auto *c) { return c->isHidden(); }));
    EXPECT_FALSE(map.tryButton().isEnabled());
    EXPECT_EQ(map.caption(),
              "Push against an edge or corner, or hold Alt. Releasing here leaves the window where it is.");
    EXPECT_EQ(map.captionLabel().property("systemImage").toString(), "hand.draw");
    map.setHeldModifiers(ModifierFlag::option);
    EXPECT_EQ(map.caption(), "Alt held: release to snap to Left Half.");
    // Alt is let go so that the drop below snaps through the edge and not through the display
    // reach.
    map.setHeldModifiers(0);

    // 40 past the left side of the map counts as pushing against the left edge.
    map.practiceDragChanged({-40, 125}, {200, 100});
    map.practiceDragEnded({-40, 125}, {200, 100});
    EXPECT_EQ(map.selectedZone(), EdgeSnapZone::left);
    EXPECT_EQ(map.practice().windowDescription(), "Snapped to Left Half");
    // The display's accessible value has to say the same as the practice window's description, so
    // that assistive tools follow the snap too.
    EXPECT_EQ(AccessibleValue::read(map.display()), "Snapped to Left Half");
    EXPECT_FALSE(std::ranges::any_of(map.cells(), [](auto *c) { return c->isHidden(); }));
    EXPECT_TRUE(map.floatButton().isEnabled());

    // A drag lost without a release leaves the window at rest and the buttons usable.
    map.practiceDragChanged({200, 100}, {150, 100});
    map.cancelPracticeDrag();
    EXPECT_FALSE(map.practice().drag());
    // The earlier snap is still in force, since cancelling drops the drag without choosing a new
    // layout.
    EXPECT_EQ(map.practice().windowDescription(), "Snapped to Left Half");
    EXPECT_TRUE(map.tryButton().isEnabled());
    EXPECT_FALSE(std::ranges::any_of(map.cells(), [](auto *c) { return c->isHidden(); }));
}

TEST(SnapZoneMapZones, ADropOnAZoneTheSectionDoesNotListStillSnapsAndSelectsIt)
{
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SnapZoneMap map({EdgeSnapZone::left, EdgeSnapZone::right}, preferences, 250);
    map.show();
    map.resize(900, 600);
    EXPECT_EQ(map.cells().size(), 2);
    // The point is 20 past the right side and 20 past the bottom of the 400 by 250 map, so it
    // lands on the bottom-right corner, which has no cell here.
    map.practiceDragChanged({420, 270}, {200, 100});
    map.practiceDragEnded({420, 270}, {200, 100});
    // The drop is resolved against all zones and not just the listed ones, so the selection can be
    // a zone without a cell.
    EXPECT_EQ(map.selectedZone(), EdgeSnapZone::bottomRight);
    EXPECT_EQ(map.practice().windowDescription(), "Snapped to " + title(WindowAction::bottomRight));
}

// X11 reports a key's modifiers as they were before it: the practice drag counts the key itself.
TEST(SnapZoneMapKeys, AModifierKeyCountsItselfOnPressAndRelease)
{
    // The field before holds the modifiers the event itself carries; after holds what must be in
    // force once the key counts.
    struct Case {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers before;
        Qt::KeyboardModifiers after;
    };
    // A press adds the key's own modifier and a release takes it away, leaving the others:
    // releasing Control with Control and Alt reported leaves Alt. Super maps to Qt's Meta
    // modifier, and a letter key changes nothing.
    const Case cases[] = {
        {QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier, Qt::AltModifier},
        {QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier, Qt::NoModifier},
        {QEvent::KeyPress, Qt::Key_Shift, Qt::AltModifier, Qt::AltModifier | Qt::ShiftModifier},
        {QEvent::KeyPress, Qt::Key_Super_L, Qt::NoModifier, Qt::MetaModifier},
        {QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::AltModifier, Qt::AltModifier},
        {QEvent::KeyPress, Qt::Key_A, Qt::AltModifier, Qt::AltModifier},
    };
    for (const auto &c : cases) {
        const QKeyEvent event(c.type, c.key, c.before);
        EXPECT_EQ(practiceModifiersAfter(event), c.after) << c.key;
    }
}
