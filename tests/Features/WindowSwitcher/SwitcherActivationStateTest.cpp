#include "Features/WindowSwitcher/SwitcherActivationState.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

using Action = SwitcherActivationState::Action;
using Decision = SwitcherActivationState::Decision;

constexpr std::uint16_t tab = 48;
constexpr std::uint16_t escape = 53;
constexpr std::uint16_t returnKey = 36;
constexpr std::uint16_t leftArrow = 123;
constexpr std::uint16_t backtick = 50;
constexpr std::uint16_t keyW = 13;
constexpr std::uint16_t keyQ = 12;
constexpr std::uint16_t key3 = 20;
constexpr std::uint16_t keyA = 0;

enum Mod : unsigned { none = 0, cmd = 1, opt = 2, ctrl = 4, shift = 8 };

// One event of a key stream and what must come of it.
struct Step {
    enum Kind { down, up, flags, interrupt } kind;
    std::uint16_t key = 0;
    unsigned mods = none;
    Decision expected;
    bool activeAfter = false;
    bool enabled = true;
    std::optional<std::int32_t> frontmost = 42;
};

Decision pass(std::optional<Action> action = std::nullopt) { return {action, true}; }

Decision eat(std::optional<Action> action = std::nullopt) { return {action, false}; }

void run(const std::vector<Step> &steps, const CommandShortcuts &bindings = defaultCommandShortcuts())
{
    SwitcherActivationState state;
    int index = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << index++);
        const bool c = step.mods & cmd, o = step.mods & opt, k = step.mods & ctrl, s = step.mods & shift;
        Decision decision;
        switch (step.kind) {
        case Step::down:
            decision = state.handleKeyDown(step.key, c, o, k, s, step.enabled, step.frontmost, bindings);
            break;
        case Step::up:
            decision = state.handleKeyUp(c, o, k, s, step.enabled);
            break;
        case Step::flags:
            decision = state.handleFlagsChanged(c, o, k, s, step.enabled);
            break;
        case Step::interrupt:
            decision = state.interrupt();
            break;
        }
        EXPECT_EQ(decision, step.expected);
        EXPECT_EQ(state.isActive(), step.activeAfter);
    }
}

TEST(SwitcherActivationStateTest, Flags)
{
    EXPECT_EQ(SwitcherActivationState::flags(false, false, false, false), 0u);
    EXPECT_EQ(SwitcherActivationState::flags(true, true, true, true), 0x1E0000u);
    EXPECT_EQ(SwitcherActivationState::flags(false, true, false, true), 0xA0000u);
}

TEST(SwitcherActivationStateTest, CommandTabSession)
{
    run({
        {Step::down, tab, cmd, eat(Action::show(false)), true},
        {Step::up, 0, cmd, eat(), true},
        {Step::down, tab, cmd, eat(Action::moveSelection(+1)), true},
        {Step::flags, 0, cmd | shift, eat(), true},
        {Step::down, tab, cmd | shift, eat(Action::moveSelection(-1)), true},
        {Step::flags, 0, cmd, eat(), true},
        {Step::flags, 0, none, pass(Action::activateSelection()), false},
        // Once closed, the same release means nothing.
        {Step::flags, 0, none, pass(), false},
    });
}

TEST(SwitcherActivationStateTest, KeysInsideTheSwitcher)
{
    run({
        {Step::down, tab, cmd | shift, eat(Action::show(true)), true},
        {Step::down, leftArrow, cmd, eat(Action::moveSelection(-1)), true},
        {Step::down, backtick, cmd, eat(Action::moveSelection(-1)), true},
        {Step::down, keyW, cmd, eat(Action::closeSelection()), true},
        {Step::down, keyQ, cmd, eat(Action::quitSelection()), true},
        {Step::down, key3, cmd, eat(Action::selectNumber(3)), true},
        // An unbound key is eaten and changes nothing.
        {Step::down, keyA, cmd, eat(), true},
        {Step::down, returnKey, cmd, eat(Action::activateSelection()), false},
        {Step::down, tab, cmd, eat(Action::show(false)), true},
        {Step::down, escape, cmd, eat(Action::hide()), false},
        // Inactive again: switcher keys pass on to the system.
        {Step::down, escape, none, pass(), false},
    });
}

TEST(SwitcherActivationStateTest, CurrentApplication)
{
    run({
        {Step::down, tab, opt, pass(), false, true, std::nullopt},
        {Step::down, tab, opt | shift, eat(Action::showCurrentApplication(true, 42)), true},
        // The held option is ignored when matching: option-Tab moves forward.
        {Step::down, tab, opt, eat(Action::moveSelection(+1)), true},
        {Step::up, 0, none, pass(Action::activateSelection()), false},
    });
}

TEST(SwitcherActivationStateTest, ReleaseAndDisableSeenOnAnyEvent)
{
    // The holding modifier went up unseen: the next key down activates.
    run({
        {Step::down, tab, cmd, eat(Action::show(false)), true},
        {Step::down, keyA, none, pass(Action::activateSelection()), false},
    });
    // Disabled while active: hide on key down, key up or modifier change.
    for (const auto kind : {Step::down, Step::up, Step::flags}) {
        SCOPED_TRACE(int(kind));
        run({
            {Step::down, tab, cmd, eat(Action::show(false)), true},
            {kind, tab, cmd, pass(Action::hide()), false, false},
        });
    }
    // Disabled and inactive: nothing opens.
    run({{Step::down, tab, cmd, pass(), false, false}});
    run({
        {Step::down, tab, cmd, eat(Action::show(false)), true},
        {Step::interrupt, 0, none, pass(Action::hide()), false},
        {Step::interrupt, 0, none, pass(Action::hide()), false},
    });
}

TEST(SwitcherActivationStateTest, LaunchBindings)
{
    // A launch binding without a modifier can never be held open.
    CommandShortcuts bindings = defaultCommandShortcuts();
    bindings[ShortcutCommand::switchWindows] = {tab, 0};
    run({{Step::down, tab, none, pass(), false}}, bindings);

    // The holding modifier is the first of command, option, control, shift in the binding.
    bindings[ShortcutCommand::switchWindows] = {tab, ModifierFlag::control | ModifierFlag::shift};
    SwitcherActivationState state;
    EXPECT_EQ(state.handleKeyDown(tab, false, false, true, true, true, 42, bindings), eat(Action::show(false)));
    EXPECT_EQ(state.activeModifier, ModifierFlag::control);
    // Shift is not holding: releasing it keeps the switcher open.
    EXPECT_EQ(state.handleFlagsChanged(false, false, true, false, true), eat());
    EXPECT_EQ(state.handleFlagsChanged(false, false, false, false, true), pass(Action::activateSelection()));

    // Extra modifiers keep a launch binding from matching; unbound commands never match.
    run({{Step::down, tab, cmd | ctrl, pass(), false}});
    bindings.erase(ShortcutCommand::switchWindows);
    run({{Step::down, tab, ctrl | shift, pass(), false}}, bindings);
}

} // namespace
