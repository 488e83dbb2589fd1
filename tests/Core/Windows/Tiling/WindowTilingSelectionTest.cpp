/*
 * Checks which windows a tiling takes and which part of a display is left for it. The selection
 * gets parallel lists, one entry per window from front to back, and answers with positions in
 * them, so the expected values are indices and not windows. The display and frame constants below
 * are shared, and the functions are called directly with plain values. Between them the cases fix
 * the order of the rules: lists that do not match select nothing, windows are filtered next, and
 * the limit counts what is left.
 */
#include "Core/Windows/Tiling/WindowTilingSelection.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

const Rect display{0, 0, 1000, 800};
const Rect inside{100, 100, 400, 300};

QList<Rect> framesInside(qsizetype count) { return QList<Rect>(count, inside); }

TEST(WindowTilingSelectionTest, TakesTheFrontmostWindowsUpToTheLimit)
{
    // Ten windows qualify and the limit of 8 cuts off the last two, indices 8 and 9; with three
    // windows the limit is not reached.
    EXPECT_EQ(WindowTilingSelection::indices(display, framesInside(10), QList<bool>(10, true), std::nullopt, 8),
              (QList<qsizetype>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(WindowTilingSelection::indices(display, framesInside(3), QList<bool>(3, true), std::nullopt, 8),
              (QList<qsizetype>{0, 1, 2}));
}

TEST(WindowTilingSelectionTest, SkipsWindowsOnOtherSpacesBeforeCounting)
{
    // With a limit of 2, indices 1 and 3 are taken and 4 is cut off. Were the limit applied before
    // the filter, only index 1 would remain.
    const QList<bool> onSpace{false, true, false, true, true};
    EXPECT_EQ(WindowTilingSelection::indices(display, framesInside(5), onSpace, std::nullopt, 2),
              (QList<qsizetype>{1, 3}));
}

// The room beside the window manager's tiles: the widest strip beside each tile over the area.
TEST(WindowTilingSelectionTest, TheRoomBesideHeldTiles)
{
    struct Case {
        const char *name;
        QList<Rect> held;
        std::optional<Rect> room;
    };
    // An empty room means the tiles leave nothing to use. With the left third and the right half
    // held, the gap runs from x = 300 to 500 and is 200 wide. Parts of a tile beyond the area do
    // not count, and a tile that merely touches its edge takes nothing away.
    const Case cases[] = {
        {"none", {}, display},
        {"the left half", {{0, 0, 500, 800}}, Rect(500, 0, 500, 800)},
        {"the right half, past the edge", {{500, -10, 600, 900}}, Rect(0, 0, 500, 800)},
        {"the top strip", {{0, 0, 1000, 200}}, Rect(0, 200, 1000, 600)},
        {"off the area", {{1000, 0, 500, 800}}, display},
        {"the left third and the right half", {{0, 0, 300, 800}, {500, 0, 500, 800}}, Rect(300, 0, 200, 800)},
        {"both halves", {{0, 0, 500, 800}, {500, 0, 500, 800}}, std::nullopt},
        {"the whole area", {display}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowTilingSelection::areaBeside(display, c.held), c.room);
    }
}

// Without display flags a window belongs to the display holding its centre; left and top edges
// count as inside, right and bottom edges as outside.
TEST(WindowTilingSelectionTest, WithoutFlagsTheCentreDecides)
{
    // Overlap is not enough: the window at (950, 700) covers a corner of the display, but its
    // centre lies at x = 1450.
    const QList<Rect> frames{
        {-100, 0, 200, 100}, // centre (0, 50): on the left edge
        {900, 0, 200, 100}, // centre (1000, 50): on the right edge
        {0, 750, 100, 100}, // centre (50, 800): on the bottom edge
        {-300, 0, 500, 100}, // mostly off the display, centre (-50, 50)
        {notANumber, 0, 100, 100}, // no centre at all
        {950, 700, 1000, 200}, // centre (1450, 800)
        {800, 600, 300, 300}, // centre (950, 750)
    };
    EXPECT_EQ(WindowTilingSelection::indices(display, frames, QList<bool>(frames.size(), true), std::nullopt, 8),
              (QList<qsizetype>{0, 6}));
}

TEST(WindowTilingSelectionTest, GivenFlagsWinOverTheFrames)
{
    // The first frame lies inside but is flagged as elsewhere, and the second lies far outside but
    // is flagged as on the display; the flags decide both.
    const QList<Rect> frames{inside, {5000, 5000, 100, 100}, inside};
    const QList<bool> onDisplay{false, true, true};
    EXPECT_EQ(WindowTilingSelection::indices(display, frames, QList<bool>(3, true), onDisplay, 8),
              (QList<qsizetype>{1, 2}));
}

TEST(WindowTilingSelectionTest, MismatchedListsOrALimitBelowOneSelectNothing)
{
    struct Case {
        const char *name;
        QList<bool> onSpace;
        std::optional<QList<bool>> onDisplay;
        int limit;
    };
    // An empty list of display flags is not the same as none: it is a list of length 0 against
    // three windows, so it selects nothing instead of falling back to the centres.
    const Case cases[] = {
        {"short space flags", QList<bool>(2, true), std::nullopt, 8},
        {"long space flags", QList<bool>(4, true), std::nullopt, 8},
        {"short display flags", QList<bool>(3, true), QList<bool>(2, true), 8},
        {"empty display flags", QList<bool>(3, true), QList<bool>{}, 8},
        {"limit 0", QList<bool>(3, true), std::nullopt, 0},
        {"negative limit", QList<bool>(3, true), QList<bool>(3, true), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(
            WindowTilingSelection::indices(display, framesInside(3), c.onSpace, c.onDisplay, c.limit).isEmpty());
    }
    EXPECT_TRUE(WindowTilingSelection::indices(display, {}, {}, std::nullopt, 8).isEmpty());
}

} // namespace
