/*
 * Checks how one cell of the zone map is styled, divided into segments and operated. The static
 * functions turn a set of values into colors, segments and highlights, so most rules are tested
 * without a widget; the last two tests build a real cell and send it mouse and key events. Hover
 * travels in a loop: the cell reports a point in map space, that point becomes a position along
 * the zone, and the position comes back in the values to choose the highlighted segment. Segment
 * rectangles are in the cell's own coordinates, while the boundaries between them follow the whole
 * map.
 */
#include "Features/EdgeSnap/Settings/SnapZoneCell.h"
#include "Features/EdgeSnap/SnapZoneMapGeometry.h"
#include "Shared/Interface/AccessibleValue.h"
#include "Shared/Interface/SemanticColors.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace Vorazar;

namespace {

// On this map the top cell runs from x = 30 to 290, and the side cells are 30 wide and 112 high,
// starting at y = 44. The expected numbers below rest on these sizes.
const Rect zoneCellMap(0, 0, 320, 200);

// Takes the cell's frame from the same geometry code for every zone, so a test sets just the
// assignment, hover position and selection.
SnapZoneCell::Values zoneCellValues(EdgeSnapZone zone, EdgeSnapZoneAssignment assignment,
                                    std::optional<double> hoverPosition = std::nullopt, bool selected = false)
{
    const auto cells = SnapZoneMapGeometry::frames(zoneCellMap, 0.22, 30);
    return {zone, assignment, cells.at(zone), zoneCellMap, hoverPosition, selected};
}

} // namespace

// Lists all eight combinations of the three flags. For a zone that is on, selection outranks
// hover, so the first two rows match. For a zone that is off, hover darkens the fill even when
// selected. Either flag gives the white border of width 2, and the dashes depend on off alone.
TEST(SnapZoneCell, StateTable)
{
    const QColor accent(10, 100, 200);
    const QColor white(Qt::white), black(Qt::black);
    using SemanticColors::withOpacity;
    struct Case {
        bool off, selected, hovered;
        SnapZoneCellStyle expected;
    };
    const Case cases[] = {
        {false, true, false, {withOpacity(accent, 0.8), withOpacity(white, 0.95), 2, false}},
        {false, true, true, {withOpacity(accent, 0.8), withOpacity(white, 0.95), 2, false}},
        {false, false, true, {withOpacity(accent, 0.6), withOpacity(white, 0.95), 2, false}},
        {false, false, false, {withOpacity(accent, 0.3), withOpacity(accent, 0.95), 1, false}},
        {true, true, false, {withOpacity(black, 0.1), withOpacity(white, 0.95), 2, true}},
        {true, true, true, {withOpacity(black, 0.22), withOpacity(white, 0.95), 2, true}},
        {true, false, true, {withOpacity(black, 0.22), withOpacity(white, 0.95), 2, true}},
        {true, false, false, {withOpacity(black, 0.1), withOpacity(white, 0.55), 1, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "off " << c.off << " selected " << c.selected << " hovered " << c.hovered);
        const auto style = SnapZoneCell::style(c.off, c.selected, c.hovered, accent);
        EXPECT_EQ(style.fill, c.expected.fill);
        EXPECT_EQ(style.stroke, c.expected.stroke);
        EXPECT_EQ(style.lineWidth, c.expected.lineWidth);
        EXPECT_EQ(style.dashed, c.expected.dashed);
    }
}

// The boundaries lie at 320 / 3 = 106.67 and 640 / 3 = 213.33, which is why the cases sit on
// either side of them. Thirds of the cell itself would first change at 30 + 260 / 3 = 116.67, and
// x = 107 would then wrongly give segment 0.
TEST(SnapZoneCell, TopThirdsHighlightAtThirdsOfTheMapWidth)
{
    const auto thirds = EdgeSnapZoneAssignment::split(EdgeSnapSplit::thirds);
    struct Case {
        double x; // pointer in map space
        int expected;
    };
    const Case cases[] = {{31, 0}, {106, 0}, {107, 1}, {213, 1}, {214, 2}, {289, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        // Goes through the conversion from pointer to position, so the test covers both steps that
        // lead to a highlight.
        const double position = SnapZoneMapGeometry::position({c.x, 10}, EdgeSnapZone::top, zoneCellMap);
        const auto values = zoneCellValues(EdgeSnapZone::top, thirds, position);
        EXPECT_EQ(SnapZoneCell::hoveredSegment(values), c.expected);
        const auto layer = SnapZoneCell::segmentLayer(values);
        ASSERT_EQ(layer.size(), 3);
        for (const auto &segment : layer)
            EXPECT_EQ(segment.highlighted, segment.index == c.expected);
    }
    // Separators sit where the highlight changes, in cell coordinates; the outer segments are narrower.
    const auto layer = SnapZoneCell::segmentLayer(zoneCellValues(EdgeSnapZone::top, thirds));
    ASSERT_EQ(layer.size(), 3);
    EXPECT_FALSE(layer[0].separator);
    ASSERT_TRUE(layer[1].separator && layer[2].separator);
    // Subtracting the cell's left edge, 30, turns map coordinates into cell coordinates: 76.67 and
    // 183.33. The outer segments are therefore 76.67 wide and the middle one 106.67.
    EXPECT_NEAR(layer[1].rect.left(), 320.0 / 3 - 30, 1e-9);
    EXPECT_NEAR(layer[2].rect.left(), 640.0 / 3 - 30, 1e-9);
    EXPECT_LT(layer[0].rect.width(), layer[1].rect.width());
    EXPECT_LT(layer[2].rect.width(), layer[1].rect.width());
    EXPECT_EQ(layer[0].action, WindowAction::leftThird);
    EXPECT_EQ(layer[2].action, WindowAction::rightThird);
}

TEST(SnapZoneCell, WhatEachAssignmentDraws)
{
    // A layout never highlights a segment, even hovered.
    const auto layout = zoneCellValues(EdgeSnapZone::left, EdgeSnapZoneAssignment::layout(WindowAction::leftHalf), 0.9);
    EXPECT_EQ(SnapZoneCell::segments(layout), QList<WindowAction>{WindowAction::leftHalf});
    EXPECT_EQ(SnapZoneCell::hoveredSegment(layout), std::nullopt);
    EXPECT_TRUE(SnapZoneCell::segmentLayer(layout).isEmpty());

    // A split stored on a corner has no segments there: an empty cell.
    const auto corner =
        zoneCellValues(EdgeSnapZone::topLeft, EdgeSnapZoneAssignment::split(EdgeSnapSplit::halves), 0.2);
    EXPECT_TRUE(SnapZoneCell::segments(corner).isEmpty());
    EXPECT_EQ(SnapZoneCell::hoveredSegment(corner), std::nullopt);
    EXPECT_TRUE(SnapZoneCell::segmentLayer(corner).isEmpty());

    // Side halves stack; the second segment is divided from the first along its top.
    const auto side = SnapZoneCell::segmentLayer(
        zoneCellValues(EdgeSnapZone::left, EdgeSnapZoneAssignment::split(EdgeSnapSplit::halves), 0.75));
    ASSERT_EQ(side.size(), 2);
    // The map's middle, y = 100, is 56 below the cell's top at 44, so the second half covers the
    // lower 56 of the cell's 112.
    EXPECT_EQ(side[1].rect, QRectF(0, 56, 30, 56));
    EXPECT_TRUE(side[1].highlighted);
    ASSERT_TRUE(side[1].separator);
    // No vertical extent means that the separator is a horizontal line, as stacked segments need.
    EXPECT_DOUBLE_EQ(side[1].separator->dy(), 0);
    EXPECT_DOUBLE_EQ(side[0].glyphWidth, 26);

    // A zero-thickness strip leaves every segment empty: nothing but fill and border.
    auto flat = zoneCellValues(EdgeSnapZone::top, EdgeSnapZoneAssignment::split(EdgeSnapSplit::halves));
    flat.frameInDisplay = Rect(0, 0, 320, 0);
    EXPECT_TRUE(SnapZoneCell::segmentLayer(flat).isEmpty());
}

TEST(SnapZoneCell, ReportsHoverInMapSpaceAndSelectsOnClick)
{
    // The cell's callbacks capture these by reference, so they're declared before it and outlive
    // it.
    std::vector<std::optional<Point>> hovers;
    int selections = 0;
    auto values = zoneCellValues(EdgeSnapZone::right, EdgeSnapZoneAssignment::off(), std::nullopt, true);
    SnapZoneCell cell(
        values, [&] { ++selections; }, [&](std::optional<Point> p) { hovers.push_back(p); });
    // No layout sizes this cell, so it's given the size of its frame; events are then judged
    // against the right bounds.
    cell.resize(30, 112);
    EXPECT_EQ(cell.helpText(), "Right edge: Off");
    EXPECT_EQ(cell.accessibleName(), "Right edge");
    EXPECT_EQ(AccessibleValue::read(cell), "Off");
    EXPECT_TRUE(AccessibleValue::readsSelected(cell));

    QMouseEvent move(QEvent::MouseMove, QPointF(5, 10), QPointF(5, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&cell, &move);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&cell, &leave);
    ASSERT_EQ(hovers.size(), 2u);
    // The frame's origin on the map is (290, 44), so the local point (5, 10) is reported as (295,
    // 54).
    EXPECT_EQ(hovers[0], (Point{295, 54}));
    EXPECT_EQ(hovers[1], std::nullopt);

    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(selections, 1);

    // Held down, the cell keeps getting moves past its edge: those end the hover, never report
    // a point outside the cell.
    QMouseEvent outside(QEvent::MouseMove, QPointF(-120, 10), QPointF(-120, 10), Qt::NoButton, Qt::LeftButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&cell, &outside);
    // Two hover reports came before and this is the third, so the click in between added none.
    ASSERT_EQ(hovers.size(), 3u);
    EXPECT_EQ(hovers[2], std::nullopt);

    values.assignment = EdgeSnapZoneAssignment::layout(WindowAction::rightHalf);
    values.isSelected = false;
    // New values must refresh the help text and the accessible state on the existing cell; it
    // isn't rebuilt.
    cell.setValues(values);
    EXPECT_EQ(cell.helpText(), "Right edge: " + title(WindowAction::rightHalf));
    EXPECT_FALSE(AccessibleValue::readsSelected(cell));
    // Drawing every state leaves no fault behind.
    for (const bool hovered : {false, true}) {
        values.hoverPosition = hovered ? std::optional(0.5) : std::nullopt;
        cell.setValues(values);
        // Grabbing paints the cell at once, even though it was never shown.
        EXPECT_FALSE(cell.grab().isNull());
    }
}

TEST(SnapZoneCell, PlainSpaceAndReturnSelectAndAFocusedCellShowsItsRing)
{
    int selections = 0;
    // A parent widget deletes its children, which must not happen to a cell on the stack.
    // Destroyed first, the cell removes itself from the window.
    QWidget window; // before the cell, which it holds later: the cell goes first
    SnapZoneCell cell(
        zoneCellValues(EdgeSnapZone::left, EdgeSnapZoneAssignment::layout(WindowAction::leftHalf)),
        [&] { ++selections; }, [](std::optional<Point>) {});
    cell.resize(30, 112);
    // The reference picture for the ring check at the end, taken before the cell can have focus.
    const QImage unfocused = cell.grab().toImage();

    // A combination with a modifier is someone else's.
    for (const auto modifier : {Qt::ControlModifier, Qt::AltModifier, Qt::ShiftModifier, Qt::MetaModifier}) {
        QTest::keyClick(&cell, Qt::Key_Space, modifier);
        QTest::keyClick(&cell, Qt::Key_Return, modifier);
    }
    EXPECT_EQ(selections, 0);
    QTest::keyClick(&cell, Qt::Key_Space);
    QTest::keyClick(&cell, Qt::Key_Return);
    // The Enter key on the number pad arrives with KeypadModifier set, which must not count as a
    // modifier here.
    QTest::keyClick(&cell, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(selections, 3);

    // The cell joins the window before it is shown, so show() makes both visible; a child added to
    // a visible window would need its own show().
    cell.setParent(&window);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    cell.setFocus(Qt::TabFocusReason);
    // Focus takes effect once the window is active, which may come later, so the test waits for
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell.hasFocus(); }));
    // The values and size are unchanged since the reference picture, so a difference comes from
    // the focus.
    EXPECT_NE(cell.grab().toImage(), unfocused) << "keyboard focus draws a ring";
}
