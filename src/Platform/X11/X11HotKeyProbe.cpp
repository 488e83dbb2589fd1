/*
 * Finds which key combinations are already grabbed by trying to grab them and reading the
 * refusals. A cheap pass with any modifiers sorts out the keys nobody holds, and only the rest are
 * tried with each modifier set, so the cost grows with the contested keys. Requests go out in
 * batches, and the results are read after a sync. The modifier helpers supply the masks those
 * grabs use and tell which physical keys act as modifiers.
 */
#include "Platform/X11/X11HotKeyProbe.h"

#include "Platform/ModifierFlags.h"

#include <array>
#include <vector>

namespace Vorazar::X11HotKeyProbe {

namespace {

constexpr std::array<std::uint16_t, 15> sets = [] {
    constexpr std::uint16_t bits[] = {XCB_MOD_MASK_SHIFT, XCB_MOD_MASK_CONTROL, XCB_MOD_MASK_1, XCB_MOD_MASK_4};
    std::array<std::uint16_t, 15> result{};
    // Each bit of the counter picks one modifier, and starting at 1 leaves out the empty set.
    // Subset 5 has bits 0 and 2, so it stores Shift | Mod1 (1 | 8 = 9) at index 4.
    for (unsigned subset = 1; subset < 16; ++subset) {
        std::uint16_t mask = 0;
        for (unsigned bit = 0; bit < 4; ++bit) {
            if (subset & (1u << bit))
                mask |= bits[bit];
        }
        result[subset - 1] = mask;
    }
    return result;
}();

} // namespace

std::span<const std::uint16_t> modifierSets() { return sets; }

// Flags other than these four are dropped. Command with Shift gives 64 | 1 = 65.
std::uint16_t xModifiers(std::uint64_t modifierFlags)
{
    std::uint16_t mask = 0;
    if (modifierFlags & ModifierFlag::command)
        mask |= XCB_MOD_MASK_4;
    if (modifierFlags & ModifierFlag::option)
        mask |= XCB_MOD_MASK_1;
    if (modifierFlags & ModifierFlag::control)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifierFlags & ModifierFlag::shift)
        mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

X11Result<std::vector<X11GrabCombination>> heldCombinations(X11Connection &connection,
                                                            std::span<const std::uint8_t> keycodes,
                                                            const std::set<X11GrabCombination> &skip,
                                                            std::size_t *requests)
{
    if (!connection.isConnected())
        return std::unexpected(X11Error::connectionLost());
    xcb_connection_t *c = connection.xcb();
    const xcb_window_t root = connection.root();

    // First each key with any modifiers at all: the server refuses such a grab when another
    // client holds the key with any combination, so a granted one clears all fifteen at once.
    std::vector<std::pair<std::uint8_t, xcb_void_cookie_t>> keys;
    keys.reserve(keycodes.size());
    for (const std::uint8_t keycode : keycodes) {
        // The checked form keeps a refusal with its cookie for the check below, rather than
        // letting it arrive as an event.
        keys.emplace_back(
            keycode,
            xcb_grab_key_checked(c, 0, root, XCB_MOD_MASK_ANY, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        // Sent without knowing whether the grab succeeded: releasing a key this connection does
        // not hold does nothing and leaves other clients' grabs alone.
        xcb_ungrab_key(c, keycode, root, XCB_MOD_MASK_ANY); // behind it in the same batch
    }
    // After this the server has handled every grab, so the checks below need no round trip each.
    if (auto synced = connection.sync(); !synced)
        return std::unexpected(synced.error());
    std::vector<std::uint8_t> contested;
    for (const auto &[keycode, cookie] : keys) {
        const auto checked = connection.check(cookie);
        if (!checked && checked.error().kind == X11ErrorKind::connectionLost)
            return std::unexpected(checked.error());
        // Any refusal sends the key on to the second pass, which tells a held combination from
        // other errors.
        if (!checked)
            contested.push_back(keycode);
    }

    // Then the fifteen sets of each key some client holds in some way (ours included).
    std::vector<std::pair<X11GrabCombination, xcb_void_cookie_t>> tried;
    tried.reserve(contested.size() * sets.size());
    for (const std::uint8_t keycode : contested) {
        for (const std::uint16_t modifiers : sets) {
            const X11GrabCombination combination{keycode, modifiers};
            if (skip.contains(combination))
                continue;
            tried.emplace_back(
                combination,
                xcb_grab_key_checked(c, 0, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        xcb_ungrab_key(c, keycode, root, XCB_MOD_MASK_ANY);
    }
    // Counts a grab and an ungrab per key, the sync, then the second pass. Three keys with one
    // contested and nothing skipped make 6 + 1 + 15 + 1 + 1 = 24. A connection lost before this
    // point leaves the caller's value untouched.
    if (requests)
        *requests = 2 * keys.size() + 1 + tried.size() + contested.size() + (tried.empty() ? 0 : 1);
    std::vector<X11GrabCombination> held;
    if (tried.empty())
        return held;
    if (auto synced = connection.sync(); !synced)
        return std::unexpected(synced.error());
    for (const auto &[combination, cookie] : tried) {
        const auto checked = connection.check(cookie);
        // Only BadAccess proves another client's grab; other protocol errors say nothing about a
        // holder and are passed over.
        if (!checked && checked.error().isAccessDenied())
            held.push_back(combination);
        else if (!checked && checked.error().kind == X11ErrorKind::connectionLost)
            return std::unexpected(checked.error());
    }
    return held;
}

X11Result<std::map<std::uint8_t, std::uint16_t>> modifierKeys(X11Connection &connection)
{
    auto reply = connection.reply(xcb_get_modifier_mapping(connection.xcb()), xcb_get_modifier_mapping_reply);
    if (!reply)
        return std::unexpected(reply.error());
    const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(reply->get());
    const int perModifier = (*reply)->keycodes_per_modifier;
    std::map<std::uint8_t, std::uint16_t> keys;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            // The table has eight rows of equal length, and 0 marks an unused slot. With four keys
            // per modifier, index 9 is slot 1 of row 2, so its key maps to 1 << 2, Control. A
            // later row overwrites an earlier one for the same key.
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            if (keycode != 0)
                keys[keycode] = std::uint16_t(1u << modifier);
        }
    }
    return keys;
}

} // namespace Vorazar::X11HotKeyProbe
