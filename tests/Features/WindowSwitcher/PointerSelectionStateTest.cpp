/*
 * Checks that a pointer position counts as a selection only when it lies strictly farther than the
 * threshold from the recorded one, or when none is recorded.
 */
#include "Features/WindowSwitcher/PointerSelectionState.h"

#include <gtest/gtest.h>

using namespace Vorazar;

TEST(PointerSelectionStateTest, SelectsOnlyAfterTheThreshold)
{
    PointerSelectionState state;
    EXPECT_TRUE(state.shouldSelect({10, 10}, 0.5)); // nothing recorded
    EXPECT_EQ(state.lastLocation, (Point{10, 10}));

    state.begin({100, 100});
    EXPECT_FALSE(state.shouldSelect({100.5, 100}, 0.5)); // exactly 0.5 away: not beyond
    EXPECT_EQ(state.lastLocation, (Point{100, 100}));
    // 0.75 exceeds 0.5, so the new point replaces the recorded one.
    EXPECT_TRUE(state.shouldSelect({100, 100.75}, 0.5));
    EXPECT_EQ(state.lastLocation, (Point{100, 100.75}));

    state.reset();
    EXPECT_EQ(state.lastLocation, std::nullopt);
    EXPECT_TRUE(state.shouldSelect({100, 100.75}, 0.5));
}
