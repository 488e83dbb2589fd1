#pragma once

// Internal to the X11 backend (and its tests and benchmarks).

#include "Platform/X11/X11Connection.h"

#include <compare>
#include <map>
#include <cstdint>
#include <set>
#include <span>
#include <vector>

namespace Vorazar {

// One passive key grab on the root: an X keycode with an X modifier mask (locks excluded).
struct X11GrabCombination {
    std::uint8_t keycode = 0;
    std::uint16_t modifiers = 0;

    auto operator<=>(const X11GrabCombination &) const = default;
};

// A press of a modifier key that another client takes: the modifier's X bit and the modifiers
// already held (locks excluded). A grab of the key alone (icewm's Super for its menu), of the key
// with any modifiers, or of any key with those modifiers takes it; the keyboard is then that
// client's until the key is released, and a combination typed meanwhile never reaches us.
struct X11ModifierPress {
    std::uint16_t modifier = 0;
    std::uint16_t state = 0;

    auto operator<=>(const X11ModifierPress &) const = default;
};

namespace X11HotKeyProbe {

// The fifteen non-empty sets of Shift, Control, Alt (Mod1) and Super (Mod4).
std::span<const std::uint16_t> modifierSets();

// The X mask of event modifier flags (Command -> Mod4, Option -> Mod1, Control, Shift).
std::uint16_t xModifiers(std::uint64_t modifierFlags);

// Which of `keycodes` x modifierSets() other clients hold as passive grabs on the root, found by
// grabbing on `connection` (which must hold no grabs of its own): a refusal (BadAccess) means
// held. Two pipelined batches, each answered by one round trip: every key with any modifiers
// (granted: nobody holds the key at all), then the fifteen sets of the keys refused. Each key's
// grabs are released right behind them in the same batch, so the server has dropped every grab
// of ours when this returns. Combinations in `skip` are not tried. Fails only when the
// connection is lost. `requests`, when given, receives the number of requests sent.
X11Result<std::vector<X11GrabCombination>> heldCombinations(X11Connection &connection,
                                                            std::span<const std::uint8_t> keycodes,
                                                            const std::set<X11GrabCombination> &skip,
                                                            std::size_t *requests = nullptr);

// The keys of every modifier in the server's modifier mapping: keycode -> modifier bit (a key
// under two modifiers keeps the higher).
X11Result<std::map<std::uint8_t, std::uint16_t>> modifierKeys(X11Connection &connection);

// The presses of the keys of `modifiers` that other clients take, with each set of the others of
// `modifiers` held before, found as heldCombinations() finds held keys: a key grabbed with any
// modifiers first, the sets only of keys refused. Keys in `skip` (keys the connection grabs
// itself) are not tried; the connection holds no grab of a tried key afterwards.
X11Result<std::set<X11ModifierPress>> takenModifierPresses(X11Connection &connection,
                                                           const std::map<std::uint8_t, std::uint16_t> &modifierKeys,
                                                           std::uint16_t modifiers,
                                                           const std::set<std::uint8_t> &skip = {});

// Whether a combination of `modifiers` can be typed at all: in some order of pressing them, no
// press is taken by another client.
bool isReachable(std::uint16_t modifiers, const std::set<X11ModifierPress> &taken);

// Another client takes presses of `modifiers` so that no order of pressing them reaches a
// combination of them; keys in `own` (the connection's own grabs) are not tried. A probe the
// server refused answers no.
bool isSwallowed(X11Connection &connection, const std::map<std::uint8_t, std::uint16_t> &modifierKeys,
                 std::uint16_t modifiers, const std::set<std::uint8_t> &own);

} // namespace X11HotKeyProbe

} // namespace Vorazar
