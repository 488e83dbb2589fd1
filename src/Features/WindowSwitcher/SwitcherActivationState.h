#pragma once

#include "Features/Shortcuts/ShortcutCommand.h"

#include <QString>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// The switcher's holding-modifier state machine. It turns key events into switcher actions
// while the modifier that opened the switcher is held, and says whether each event goes on to
// the system. Owned by the keyboard event tap service; pure: every event's facts come in as
// arguments.
struct SwitcherActivationState {
    // What the switcher should do, in the switcher's command order.
    struct Action {
        enum class Kind {
            show, // open over all windows
            showCurrentApplication, // open over one application's windows
            moveSelection,
            selectNumber,
            closeSelection,
            quitSelection,
            activateSelection, // activate the selected window and close
            hide, // close without activating
        };
        Kind kind = Kind::hide;
        bool reverse = false; // show, showCurrentApplication
        std::int32_t processIdentifier = 0; // showCurrentApplication
        int offset = 0; // moveSelection: +1 or -1
        int number = 0; // selectNumber: 1 to 9

        static Action show(bool reverse) { return {Kind::show, reverse}; }
        static Action showCurrentApplication(bool reverse, std::int32_t pid)
        {
            return {Kind::showCurrentApplication, reverse, pid};
        }
        static Action moveSelection(int offset) { return {Kind::moveSelection, false, 0, offset}; }
        static Action selectNumber(int number) { return {Kind::selectNumber, false, 0, 0, number}; }
        static Action closeSelection() { return {Kind::closeSelection}; }
        static Action quitSelection() { return {Kind::quitSelection}; }
        static Action activateSelection() { return {Kind::activateSelection}; }
        static Action hide() { return {Kind::hide}; }

        bool operator==(const Action &) const = default;
    };

    // The answer to one event.
    struct Decision {
        std::optional<Action> action; // nothing to do when absent
        bool passesThrough = true; // false swallows the key event

        bool operator==(const Decision &) const = default;
    };

    // The modifier keeping the switcher open; present exactly while it is active.
    std::optional<std::uint64_t> activeModifier;

    bool isActive() const { return activeModifier.has_value(); }
    bool operator==(const SwitcherActivationState &) const = default;

    // The event-flag bits of the modifiers that are down.
    static std::uint64_t flags(bool command, bool option, bool control, bool shift);

    // `isEnabled`: whether the switcher may work now. `currentApplicationPID`: the frontmost
    // application, which the per-application launch commands need.
    Decision handleKeyDown(std::uint16_t keyCode, bool isCommandDown, bool isOptionDown, bool isControlDown,
                           bool isShiftDown, bool isEnabled, std::optional<std::int32_t> currentApplicationPID,
                           const CommandShortcuts &bindings);
    Decision handleKeyUp(bool isCommandDown, bool isOptionDown, bool isControlDown, bool isShiftDown, bool isEnabled);
    Decision handleFlagsChanged(bool isCommandDown, bool isOptionDown, bool isControlDown, bool isShiftDown,
                                bool isEnabled);
    // Closes the switcher from outside the key stream.
    Decision interrupt();

    // The switcher keys as they act in a session held open by `holding`: a key bound with
    // modifiers of its own is pressed with them on top of the held one, so the held one is named
    // with them (Alt+Super+W while Alt holds); a plain key acts as it stands. Other commands stay.
    static CommandShortcuts sessionShortcuts(const CommandShortcuts &bindings, std::uint64_t holding);

private:
    Decision finishIfNeeded(std::uint64_t flags, bool isEnabled);
    bool holdingModifierReleased(std::uint64_t flags) const;
};

QString toString(SwitcherActivationState::Action::Kind kind);
// "show(reverse: false)", "moveSelection(+1)", "selectNumber(3)", "hide", ...
QString toString(const SwitcherActivationState::Action &action);
QString toString(const SwitcherActivationState::Decision &decision);
void PrintTo(const SwitcherActivationState::Action &action, std::ostream *os);
void PrintTo(const SwitcherActivationState::Decision &decision, std::ostream *os);

} // namespace Vorazar
