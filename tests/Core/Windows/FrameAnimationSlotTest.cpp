// The frame-animation slot's invariant over sequences of what the service, the tiling and the proxy
// transition do to it.

#include "Core/Windows/FrameAnimationSlot.h"
#include "Platform/Sim/SimDesktop.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

using namespace Vorazar;

namespace {

enum class SlotStep {
    windowRun, // a single-window run becomes current
    tilingRun, // a tiling run (or a successor) becomes current
    release, // a successor carried the stage on
    clear, // the tiling retired its stage, or a command interrupted the run
    cancel, // every animation is cancelled
    cancelKeepingStage, // a tiling request takes the stage over
    finishCurrent, // the run that started last ends by itself
    finishFirst, // the run that started first ends by itself
};

struct SlotCase {
    const char *name;
    QList<SlotStep> steps;
    // After the steps:
    bool active = false;
    bool holdsTransition = false;
    bool holdsTask = false;
    bool holdsWindow = false;
    // What the listeners heard, in order.
    QStringList heard;
    // Whether each run's token was stopped, in the order they started.
    QList<bool> stopped;
};

QString endingName(FrameAnimationSlot::Ending ending)
{
    switch (ending) {
    case FrameAnimationSlot::Ending::finished:
        return QStringLiteral("tiling finished");
    case FrameAnimationSlot::Ending::cancelled:
        return QStringLiteral("tiling cancelled");
    case FrameAnimationSlot::Ending::cancelledKeepingTilingStage:
        return QStringLiteral("tiling cancelled keeping its stage");
    }
    return {};
}

QList<SlotCase> slotCases()
{
    using enum SlotStep;
    return {
        {.name = "AWindowRunHoldsEverything",
         .steps = {windowRun},
         .active = true,
         .holdsTransition = true,
         .holdsTask = true,
         .holdsWindow = true,
         .stopped = {false}},
        // A tiling after a window run keeps nothing of the window, and lets the older task go.
        {.name = "ANewerRunReplacesTheOlderWithoutStoppingIt",
         .steps = {windowRun, tilingRun},
         .active = true,
         .holdsTransition = true,
         .holdsTask = true,
         .stopped = {false, false}},
        {.name = "FinishingTheCurrentRunEmptiesTheSlot",
         .steps = {windowRun, finishCurrent},
         .heard = {"tiling finished", "run cleared"},
         .stopped = {false}},
        {.name = "FinishingASupersededRunChangesNothing",
         .steps = {windowRun, tilingRun, finishFirst},
         .active = true,
         .holdsTransition = true,
         .holdsTask = true,
         .stopped = {false, false}},
        {.name = "CancellingStopsOnlyTheCurrentTask",
         .steps = {windowRun, tilingRun, cancel},
         .heard = {"tiling cancelled", "run cleared"},
         .stopped = {false, true}},
        {.name = "ATilingRequestCancelsKeepingTheStage",
         .steps = {tilingRun, cancelKeepingStage},
         .heard = {"tiling cancelled keeping its stage", "run cleared"},
         .stopped = {true}},
        // A live tiling may outlast its run, so it hears the cancel anyway.
        {.name = "CancellingAnEmptySlotStillEndsTheTiling",
         .steps = {cancel},
         .heard = {"tiling cancelled", "run cleared"}},
        {.name = "AReleasedRunStaysCurrentWithoutItsTaskAndTransition",
         .steps = {tilingRun, release},
         .active = true,
         .stopped = {false}},
        {.name = "AReleasedRunStillFinishes",
         .steps = {tilingRun, release, finishCurrent},
         .heard = {"tiling finished", "run cleared"},
         .stopped = {false}},
        // Clearing lets the task go and does not tell the tiling, which cleared it or was interrupted.
        {.name = "TheTilingRetiringItsStageClearsTheSlot",
         .steps = {tilingRun, clear},
         .heard = {"run cleared"},
         .stopped = {false}},
        {.name = "AnInterruptedWindowRunIsClearedNotStopped",
         .steps = {windowRun, clear},
         .heard = {"run cleared"},
         .stopped = {false}},
        {.name = "ACancelledRunFinishesNothing",
         .steps = {windowRun, cancel, finishCurrent},
         .heard = {"tiling cancelled", "run cleared"},
         .stopped = {true}},
        {.name = "AFinishedRunCannotFinishTwice",
         .steps = {windowRun, finishCurrent, finishCurrent},
         .heard = {"tiling finished", "run cleared"},
         .stopped = {false}},
    };
}

class FrameAnimationSlotSequenceTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(FrameAnimationSlotSequenceTest, KeepsItsInvariant)
{
    FrameAnimationSlot slot;
    QStringList heard;
    slot.setTilingEndListener([&](FrameAnimationSlot::Ending ending) { heard << endingName(ending); });
    slot.setRunClearedListener([&] { heard << QStringLiteral("run cleared"); });
    QList<std::stop_token> tokens;
    QList<QUuid> identifiers;

    for (const SlotStep step : GetParam().steps) {
        switch (step) {
        case SlotStep::windowRun: {
            WindowTransitionIdentifier transition;
            transition.id = QUuid::createUuid();
            tokens << slot.becomeCurrent(transition, Platform::AXElement{42}, 42, 1, {10, 20, 300, 200});
            identifiers << transition.id;
            EXPECT_EQ(slot.identifier(), std::optional(transition.id))
                << "a window run is current under its transition";
            break;
        }
        case SlotStep::tilingRun: {
            WindowTransitionIdentifier transition;
            transition.id = QUuid::createUuid();
            const QUuid identifier = QUuid::createUuid();
            tokens << slot.becomeCurrentTiling(identifier, transition, {});
            identifiers << identifier;
            break;
        }
        case SlotStep::release:
            slot.release();
            break;
        case SlotStep::clear:
            slot.clear();
            break;
        case SlotStep::cancel:
            slot.cancel(false);
            break;
        case SlotStep::cancelKeepingStage:
            slot.cancel(true);
            break;
        case SlotStep::finishCurrent:
            slot.finish(identifiers.last());
            break;
        case SlotStep::finishFirst:
            slot.finish(identifiers.first());
            break;
        }
        // Nothing of a run is kept without it.
        if (!slot.isActive()) {
            EXPECT_FALSE(slot.identifier());
            EXPECT_FALSE(slot.transition());
            EXPECT_FALSE(slot.task());
            EXPECT_FALSE(slot.element());
            EXPECT_FALSE(slot.windowID());
            EXPECT_FALSE(slot.destinationDisplayID());
            EXPECT_FALSE(slot.destinationFrame());
        }
    }

    const SlotCase &expected = GetParam();
    EXPECT_EQ(slot.isActive(), expected.active);
    EXPECT_EQ(!identifiers.isEmpty() && slot.isCurrent(identifiers.last()), expected.active)
        << "only the run that started last can be current";
    EXPECT_EQ(slot.transition().has_value(), expected.holdsTransition);
    EXPECT_EQ(slot.task().has_value(), expected.holdsTask);
    EXPECT_EQ(slot.element().has_value(), expected.holdsWindow);
    EXPECT_EQ(slot.windowID().has_value(), expected.holdsWindow);
    EXPECT_EQ(slot.destinationFrame().has_value(), expected.holdsWindow);
    EXPECT_EQ(heard, expected.heard);
    QList<bool> stopped;
    for (const std::stop_token &token : std::as_const(tokens))
        stopped << token.stop_requested();
    EXPECT_EQ(stopped, expected.stopped);
}

INSTANTIATE_TEST_SUITE_P(Sequences, FrameAnimationSlotSequenceTest, ::testing::ValuesIn(slotCases()),
                         [](const ::testing::TestParamInfo<SlotCase> &info) { return std::string(info.param.name); });

// A task resumed by the cancel's stop finds the slot already empty, and the tiling and the proxy
// run heard of it before.
TEST(FrameAnimationSlotTest, ACancelledTaskResumesOnAnEmptySlot)
{
    FrameAnimationSlot slot;
    QStringList heard;
    slot.setTilingEndListener([&](FrameAnimationSlot::Ending) { heard << "tiling"; });
    slot.setRunClearedListener([&] { heard << "cleared"; });
    WindowTransitionIdentifier transition;
    transition.id = QUuid::createUuid();
    const std::stop_token token = slot.becomeCurrent(transition, Platform::AXElement{1}, 1, 1, {0, 0, 10, 10});
    std::optional<bool> currentWhenStopped;
    const std::stop_callback resumed(token, [&] {
        currentWhenStopped = slot.isCurrent(transition.id);
        heard << "stopped";
    });

    slot.cancel(false);
    EXPECT_EQ(currentWhenStopped, std::optional(false));
    EXPECT_EQ(heard, (QStringList{"tiling", "cleared", "stopped"}));
}

// Only the current run heads elsewhere; a slot with no run keeps no destination. A run retargeted
// watches the displays under its start and its new target, the first target's no longer; one that
// lost a display keeps it lost whatever its new target.
TEST(FrameAnimationSlotTest, ARetargetedRunWatchesItsNewTargetsDisplays)
{
    SimDesktop desktop;
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    const std::uint32_t middle = desktop.addDisplay({.frame = {1440, 0, 1440, 900}}).id();
    const std::uint32_t right = desktop.addDisplay({.frame = {2880, 0, 1440, 900}}).id();
    const ScreenGeometry geometry(desktop.displays());
    FrameAnimationSlot slot;
    slot.retarget(geometry, {1, 2, 3, 4}, 2);
    EXPECT_FALSE(slot.destinationFrame());
    EXPECT_FALSE(slot.destinationDisplayID());

    WindowTransitionIdentifier transition;
    transition.id = QUuid::createUuid();
    const Rect start{100, 100, 400, 300};
    slot.becomeCurrent(transition, Platform::AXElement{1}, 1, 1, {3000, 100, 400, 300});
    slot.watchDisplaysUnder(geometry, {start}, {{3000, 100, 400, 300}});
    slot.retarget(geometry, {1500, 100, 400, 300});
    EXPECT_EQ(slot.destinationFrame(), std::optional(Rect{1500, 100, 400, 300}));
    EXPECT_EQ(slot.destinationDisplayID(), std::optional<std::uint32_t>(1)) << "the display stays";
    slot.retarget(geometry, {1500, 5, 10, 10}, middle);
    EXPECT_EQ(slot.destinationDisplayID(), std::optional<std::uint32_t>(middle));
    EXPECT_EQ(slot.starts(), QList<Rect>{start});

    desktop.removeDisplay(right);
    EXPECT_TRUE(slot.isCurrentOn(transition.id, ScreenGeometry(desktop.displays())))
        << "the first target's display is no longer watched";
    desktop.removeDisplay(middle);
    const ScreenGeometry withoutMiddle(desktop.displays());
    EXPECT_FALSE(slot.isCurrentOn(transition.id, withoutMiddle));
    slot.retarget(withoutMiddle, {100, 100, 400, 300});
    EXPECT_FALSE(slot.isCurrentOn(transition.id, withoutMiddle)) << "a lost display stays lost";
}

} // namespace
