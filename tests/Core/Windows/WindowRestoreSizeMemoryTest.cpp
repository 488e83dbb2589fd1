/*
 * Checks how a window's size from before a layout is remembered and given back, and where the
 * restored window is then put. Records and forgets carry sequence numbers, so late news cannot
 * undo newer news, and a forget leaves a tombstone that holds off older records. A size comes back
 * only if the window is still about where the layout, or its recorded source, had it. Each test
 * builds its own memory, and the frame policy at the end is plain arithmetic without state.
 */
#include "Core/Windows/WindowRestoreSizeMemory.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

const Rect placed{8, 33, 712, 859};
const Size before{800, 600};

// Shifts the origin and grows the size separately: a dx alone moves both vertical edges, a dw only
// the right one.
Rect moved(Rect r, double dx, double dy, double dw = 0, double dh = 0)
{
    return {r.minX() + dx, r.minY() + dy, r.width() + dw, r.height() + dh};
}

TEST(WindowRestoreSizeMemoryTest, KeepsTheLast64RecordedWindows)
{
    WindowRestoreSizeMemory memory;
    for (std::uint32_t w = 1; w <= 64; ++w)
        memory.record(w, before, placed, std::nullopt, memory.nextSequence());
    // Recording a known window again adds no entry but moves it to the back, which leaves 2 as the
    // oldest when 65 arrives.
    memory.record(1, before, placed, std::nullopt, memory.nextSequence()); // 1 is now the newest
    memory.record(65, before, placed, std::nullopt, memory.nextSequence());
    EXPECT_EQ(memory.order().size(), 64);
    EXPECT_TRUE(memory.entry(1));
    EXPECT_FALSE(memory.entry(2)) << "the window recorded longest ago goes";
    EXPECT_FALSE(memory.tombstone(2)) << "eviction writes no tombstone";
}

TEST(WindowRestoreSizeMemoryTest, SequencesOrderTheNews)
{
    WindowRestoreSizeMemory memory;
    // The tombstone carries sequence 10, so 9 is refused below, while 10 is accepted and removes
    // it.
    memory.forget(7, 10);
    memory.record(7, before, placed, std::nullopt, 9);
    EXPECT_FALSE(memory.entry(7)) << "older than the tombstone";
    memory.record(7, before, placed, std::nullopt, 10);
    EXPECT_TRUE(memory.entry(7)) << "equal counts as newest";
    EXPECT_FALSE(memory.tombstone(7));

    // The entry now stands at sequence 10. The odd size {1, 1} would show up if this older record
    // overwrote it.
    memory.record(7, {1, 1}, placed, std::nullopt, 8);
    EXPECT_EQ(memory.entry(7)->originalSize, before);
    memory.forget(7, 9);
    EXPECT_TRUE(memory.entry(7)) << "a stale forget changes nothing";
    memory.forget(7);
    EXPECT_FALSE(memory.entry(7)) << "a forget without a sequence always takes effect";
}

TEST(WindowRestoreSizeMemoryTest, The257thTombstoneClearsThemAll)
{
    WindowRestoreSizeMemory memory;
    // Sequence 100 is far above the 5 used below, so that record can only get in once the
    // tombstone of window 1 is gone.
    for (std::uint32_t w = 1; w <= 257; ++w)
        memory.forget(w, 100);
    EXPECT_FALSE(memory.tombstone(1));
    memory.record(1, before, placed, std::nullopt, 5);
    EXPECT_TRUE(memory.entry(1)) << "a stale record is accepted again";
}

TEST(WindowRestoreSizeMemoryTest, RestoreSizeTable)
{
    const Rect left{8, 33, 712, 859};
    // Two checks decide a row. The press frame must lie within 4 points of the placed or source
    // frame in every coordinate, so 4 passes and 4.5 fails. The remembered size must also differ
    // enough from the present one: 714 x 857 against 712 x 859 is 2 off each way and gives
    // nothing, while a height 5 off is enough alone.
    const struct {
        const char *name;
        Size remembered;
        Rect press;
        std::optional<Rect> source;
        std::optional<Size> expected;
    } cases[] = {
        {"in the placed frame", before, placed, {}, before},
        {"4 pt off in one coordinate, 4.5 in another", before, moved(placed, 4, 4.5), {}, std::nullopt},
        {"4 pt off in each coordinate is within", before, moved(placed, 4, -4, 4, -4), {}, before},
        {"3 pt off in each coordinate", before, moved(placed, 3, 3, 3, 3), {}, before},
        {"already the remembered size", {714, 857}, placed, {}, std::nullopt},
        {"only the height 5 pt off", {712, 854}, placed, {}, Size{712, 854}},
        {"press in the source frame", before, Rect{500, 33, 300, 300}, Rect{500, 33, 300, 300}, before},
        {"not finite", {std::numeric_limits<double>::infinity(), 600}, placed, {}, std::nullopt},
        {"not positive", {0, 600}, placed, {}, std::nullopt},
        {"unusable press frame", before, Rect{8, 33, 0, 0}, {}, std::nullopt},
    };
    for (const auto &c : cases) {
        WindowRestoreSizeMemory memory;
        memory.record(3, c.remembered, placed, c.source, memory.nextSequence());
        EXPECT_EQ(memory.restoreSize(3, c.press), c.expected) << c.name;
    }
    EXPECT_EQ(WindowRestoreSizeMemory().restoreSize(3, placed), std::nullopt) << "no entry";
}

TEST(WindowRestoreSizeMemoryTest, OriginalSizeFallsBackToTheFrameLeft)
{
    WindowRestoreSizeMemory memory;
    memory.record(4, before, placed, std::nullopt, memory.nextSequence());
    // Two points off still counts as the placed frame, so the remembered size wins; a window found
    // elsewhere gives its own size, and without a frame the record is used as it is.
    EXPECT_EQ(memory.originalSize(4, moved(placed, 2, 2)), before);
    const Rect elsewhere{300, 300, 500, 400};
    EXPECT_EQ(memory.originalSize(4, elsewhere), (Size{500, 400}));
    EXPECT_EQ(memory.originalSize(4), before);
}

TEST(WindowRestoreSizeMemoryTest, CenterAndCyclesHoldNoLayout)
{
    EXPECT_TRUE(WindowRestoreSizeMemory::holdsLayout(WindowAction::leftHalf));
    EXPECT_TRUE(WindowRestoreSizeMemory::holdsLayout(WindowAction::maximize));
    EXPECT_FALSE(WindowRestoreSizeMemory::holdsLayout(WindowAction::center));
    EXPECT_FALSE(WindowRestoreSizeMemory::holdsLayout(WindowAction::cycleLeftSplit));
}

} // namespace

#include "Core/Windows/WindowRestoreFramePolicy.h"

namespace {

TEST(WindowRestoreFramePolicyTest, GrabAnchoredFrames)
{
    const Size size{400, 200};
    const Point pointer{1000, 500};
    // Across, the grab keeps its share of the width: (300 - 200) / 400 is a quarter, so the left
    // edge lands at 1000 - 100 = 900. Down, it keeps its distance from the top: 500 - 10 = 490.
    // Both are clamped to the restored window, so a grab 300 down ends at 200 and one beyond the
    // right edge counts as the full width.
    const struct {
        const char *name;
        Point grab;
        Rect frame;
        Rect expected;
    } cases[] = {
        {"a quarter across, 10 below the top", {300, 110}, {200, 100, 400, 300}, {900, 490, 400, 200}},
        {"zero-width frame: the middle", {300, 110}, {300, 100, 0, 300}, {800, 490, 400, 200}},
        {"grab above the top edge", {300, 90}, {200, 100, 400, 300}, {900, 500, 400, 200}},
        {"grab 300 below a window restored to 200", {300, 400}, {200, 100, 400, 400}, {900, 300, 400, 200}},
        {"grab right of the frame", {700, 110}, {200, 100, 400, 300}, {600, 490, 400, 200}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowRestoreFramePolicy::frameRestoring(size, c.grab, c.frame, pointer), c.expected) << c.name;
    // The centre stays at 100 + 1000 / 2 = 600, so the left edge is 600 - 200 = 400, and the top
    // stays at 50.
    EXPECT_EQ(WindowRestoreFramePolicy::frameRestoringKeepingTopCenter(size, {100, 50, 1000, 600}),
              (Rect{400, 50, 400, 200}));
}

} // namespace
