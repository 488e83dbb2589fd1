/*
 * Checks how a record of hidden windows moves between hiding none, hiding all and hiding the
 * others of one application. Each toggle updates the mode and returns the transition to be carried
 * out, so the cases compare both. Two tables start from a given mode, and a sequence test runs
 * several toggles on one state.
 */
#include "Core/Windows/WindowVisibilityState.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

using Mode = WindowVisibilityState::Mode;
using Transition = WindowVisibilityState::Transition;

TEST(WindowVisibilityStateTest, ToggleOthers)
{
    struct Case {
        std::optional<std::int32_t> frontmost;
        Mode before;
        Mode after;
        Transition transition;
    };
    // Without a frontmost application a toggle can still undo: others(7) goes to none. With 5 in
    // front, others(7) becomes others(5), so what was hidden for 7 is restored before the others
    // of 5 are hidden.
    const Case cases[] = {
        {std::nullopt, Mode::all(), Mode::none(), Transition::restoreAll()},
        {std::nullopt, Mode::others(7), Mode::none(), Transition::restoreOthers()},
        {std::nullopt, Mode::none(), Mode::none(), Transition::noFrontmostApplication()},
        {5, Mode::none(), Mode::others(5), Transition::hideOthers(5)},
        {5, Mode::all(), Mode::others(5), Transition::restoreAllAndHideOthers(5)},
        {5, Mode::others(7), Mode::others(5), Transition::restoreOthersAndHideOthers(5)},
        {5, Mode::others(5), Mode::none(), Transition::restoreOthers()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.before).toStdString());
        WindowVisibilityState state{c.before};
        EXPECT_EQ(state.toggleOthers(c.frontmost), c.transition);
        EXPECT_EQ(state.mode, c.after);
    }
}

TEST(WindowVisibilityStateTest, ToggleAll)
{
    struct Case {
        Mode before;
        Mode after;
        Transition transition;
    };
    const Case cases[] = {
        {Mode::none(), Mode::all(), Transition::hideAll()},
        {Mode::all(), Mode::none(), Transition::restoreAll()},
        {Mode::others(3), Mode::all(), Transition::restoreOthersAndHideAll()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.before).toStdString());
        WindowVisibilityState state{c.before};
        EXPECT_EQ(state.toggleAll(), c.transition);
        EXPECT_EQ(state.mode, c.after);
    }
}

TEST(WindowVisibilityStateTest, SequencesRestoreWhatTheyHid)
{
    // The default state must hide nothing, or the first toggle would not return a plain
    // hideOthers(5).
    WindowVisibilityState state;
    EXPECT_EQ(state.toggleOthers(5), Transition::hideOthers(5));
    EXPECT_EQ(state.toggleOthers(5), Transition::restoreOthers()); // same application twice restores
    EXPECT_EQ(state.mode, Mode::none());
    EXPECT_EQ(state.toggleAll(), Transition::hideAll());
    // The mode is all at this point, so one transition has to restore and hide; the next call does
    // the reverse.
    EXPECT_EQ(state.toggleOthers(9), Transition::restoreAllAndHideOthers(9));
    EXPECT_EQ(state.toggleAll(), Transition::restoreOthersAndHideAll());
    EXPECT_EQ(state.toggleAll(), Transition::restoreAll());
    EXPECT_EQ(toString(Transition::restoreOthersAndHideOthers(4)), "restoreOthersAndHideOthers(4)");
    EXPECT_EQ(toString(Mode::others(4)), "others(4)");
}

} // namespace
