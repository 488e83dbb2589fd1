/*
 * Finds the key combinations other X clients hold and keeps the answer. hotKeysInForce() first
 * turns the current layout into a map from X keycode to key position; that map is both the list of
 * keys to probe and the stamp that tells whether the kept answer still fits. A failed probe leaves
 * nothing kept, so the following call tries again.
 */
#include "Platform/X11/X11SymbolicHotKeys.h"

#include "Platform/HotKeys.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11HotKeyProbe.h"
#include "Platform/X11/X11KeyCodeTable.h"
#include "Platform/X11/X11KeyboardLayout.h"

#include <map>
#include <vector>

namespace Vorazar {

using Platform::SymbolicHotKeyInForce;
using Platform::SymbolicHotKeysError;
namespace HotKeyModifier = Platform::HotKeyModifier;

namespace {

// Right Command to Function: keys that only modify others.
constexpr std::uint16_t firstModifierKey = 54;
constexpr std::uint16_t lastModifierKey = 63;

// Bits outside the four tested here are dropped. Shift with Mod4, 0x41, becomes command | shift.
std::uint32_t hotKeyModifiers(std::uint16_t xModifiers)
{
    std::uint32_t modifiers = 0;
    if (xModifiers & XCB_MOD_MASK_4)
        modifiers |= HotKeyModifier::command;
    if (xModifiers & XCB_MOD_MASK_1)
        modifiers |= HotKeyModifier::option;
    if (xModifiers & XCB_MOD_MASK_CONTROL)
        modifiers |= HotKeyModifier::control;
    if (xModifiers & XCB_MOD_MASK_SHIFT)
        modifiers |= HotKeyModifier::shift;
    return modifiers;
}

} // namespace

X11SymbolicHotKeys::X11SymbolicHotKeys(std::unique_ptr<X11Connection> connection, const X11KeyboardLayout &layout,
                                       OwnGrabs ownGrabs)
    : m_connection(std::move(connection))
    , m_layout(layout)
    , m_ownGrabs(std::move(ownGrabs))
{
}

// Defined here, where X11Connection is a complete type, as unique_ptr needs to delete it.
X11SymbolicHotKeys::~X11SymbolicHotKeys() = default;

std::expected<QList<SymbolicHotKeyInForce>, SymbolicHotKeysError> X11SymbolicHotKeys::hotKeysInForce()
{
    // Each X keycode once, as the lowest key position that sits on it.
    std::map<std::uint8_t, std::uint16_t> positions;
    for (const X11KeyPosition &position : X11KeyCodeTable::positions()) {
        if (position.keyCode >= firstModifierKey && position.keyCode <= lastModifierKey)
            continue;
        // A position without a keycode in this layout is left out. emplace keeps the first entry,
        // so a second position on the same keycode changes nothing.
        if (const auto keycode = m_layout.keycode(position.keyCode))
            positions.emplace(*keycode, position.keyCode);
    }
    if (m_cached && positions == m_probedPositions)
        return *m_cached;
    // Dropped before the steps that can fail, so an error return leaves no answer for an old
    // keymap behind.
    m_cached.reset();
    if (!m_connection)
        return std::unexpected(SymbolicHotKeysError::unavailable);
    std::vector<std::uint8_t> keycodes;
    keycodes.reserve(positions.size());
    for (const auto &[keycode, keyCode] : positions)
        keycodes.push_back(keycode);

    const std::set<X11GrabCombination> own = m_ownGrabs ? m_ownGrabs() : std::set<X11GrabCombination>();
    ++m_probes;
    const auto held = X11HotKeyProbe::heldCombinations(*m_connection, keycodes, own, &m_lastProbeRequests);
    if (!held)
        return std::unexpected(SymbolicHotKeysError::unavailable);
    QList<SymbolicHotKeyInForce> result;
    for (const X11GrabCombination &combination : *held) {
        // at() throws for a keycode missing from the map; the probe was given only keycodes taken
        // from it.
        result << SymbolicHotKeyInForce{true, positions.at(combination.keycode), hotKeyModifiers(combination.modifiers),
                                        heldName};
    }
    m_cached = result;
    m_probedPositions = std::move(positions);
    return result;
}

} // namespace Vorazar
