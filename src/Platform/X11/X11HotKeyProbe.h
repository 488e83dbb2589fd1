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

} // namespace X11HotKeyProbe

} // namespace Vorazar
