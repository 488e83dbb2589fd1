/*
 * Runs two pure functions over tables of named cases: plan() turns what an interruption left
 * behind and what the caller knew into a window number and two commit flags, and area() turns the
 * current frame and an optional destination into the layout frame and a same-display flag. Rows
 * share no state, so their order is free, and the trace names the row that failed.
 */
#include "Core/Windows/WindowPlacementPlan.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using namespace Vorazar::WindowPlacementPlan;

namespace {

// The window number a placement starts from and how its frame change commits, from what the
// interruption handed on and what the caller knew.
TEST(WindowPlacementPlanTest, TheWindowAndTheCommitFollowTheInterruption)
{
    // Three different numbers, so the expected window number shows which source won.
    constexpr std::uint32_t slot = 7, interrupted = 8, preferred = 9;
    struct Case {
        const char *name;
        Input input;
        Plan plan;
    };
    // Always yields an interruption, even one without a window number; a bare {} in the rows means
    // that nothing was interrupted.
    const auto interruption = [](std::optional<std::uint32_t> windowID, bool reservation, bool handoff,
                                 bool freshCompositor) {
        return Interruption{windowID, reservation, handoff, freshCompositor};
    };
    // The interruption's number wins, then the slot's if a preparation was joined, then the
    // caller's. An interruption forces the wait unless its handoff completed, and it bars the
    // proxy unless a handoff, a reservation or a fresh compositor lifts that. A pending split step
    // adds the wait but leaves the proxy allowed.
    const Case cases[] = {
        {"nothing ran: the caller's window, free to use the proxy",
         {{}, false, slot, preferred, false},
         {preferred, false, true}},
        {"nothing ran and nothing known: the window is asked",
         {{}, false, std::nullopt, std::nullopt, false},
         {std::nullopt, false, true}},
        {"a joined preparation keeps the slot's window", {{}, true, slot, preferred, false}, {slot, false, true}},
        {"a joined preparation without a slot window: the caller's",
         {{}, true, std::nullopt, preferred, false},
         {preferred, false, true}},
        {"an interrupted run hands on its window; its write is waited for",
         {interruption(interrupted, false, false, false), false, slot, preferred, false},
         {interrupted, true, false}},
        {"an interruption without a window: the caller's",
         {interruption(std::nullopt, false, false, false), false, slot, preferred, false},
         {preferred, true, false}},
        {"a completed handoff neither waits nor keeps the proxy away",
         {interruption(interrupted, false, true, false), false, slot, preferred, false},
         {interrupted, false, true}},
        {"a held retarget reservation allows the proxy",
         {interruption(interrupted, true, false, false), false, slot, preferred, false},
         {interrupted, true, true}},
        {"a fresh compositor is allowed",
         {interruption(interrupted, false, false, true), false, slot, preferred, false},
         {interrupted, true, true}},
        {"a pending split-cycle step is waited for", {{}, false, slot, preferred, true}, {preferred, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Plan planned = plan(c.input);
        EXPECT_EQ(planned.windowID, c.plan.windowID);
        EXPECT_EQ(planned.requiresSerializedCommit, c.plan.requiresSerializedCommit);
        EXPECT_EQ(planned.allowsWindowProxy, c.plan.allowsWindowProxy);
    }
}

// The frame the layout is computed in, and whether the destination is the window's own display.
TEST(WindowPlacementPlanTest, TheAreaIsTheDestinationsWhenOneIsNamed)
{
    const Rect current{0, 25, 1440, 875};
    const Rect other{1440, 0, 1920, 1080};
    struct Case {
        const char *name;
        std::optional<Rect> destination;
        Area area;
    };
    // The near rows move the top edge and shorten the height by the same amount, so the bottom
    // stays at 900: 29 - 25 = 4 is tolerated, 30 - 25 = 5 is not. Even on the same display the
    // result is the destination's own frame, not the current one.
    const Case cases[] = {
        {"no destination", std::nullopt, {current, true}},
        {"the same display", current, {current, true}},
        {"4 points off is the same display", Rect{0, 29, 1440, 871}, {Rect{0, 29, 1440, 871}, true}},
        {"5 points off is another display", Rect{0, 30, 1440, 870}, {Rect{0, 30, 1440, 870}, false}},
        {"another display", other, {other, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(area(current, c.destination), c.area);
    }
}

} // namespace
