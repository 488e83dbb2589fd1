/*
 * Keeps an xkbcommon keymap and state in step with the server's core keyboard and answers what a
 * key position types and which keycode it has. start() sets up XKB, loads the keymap, subscribes
 * to changes and lastly adds a pump handler; the handler leads to handleXkbEvent(), which reloads
 * the keymap or updates the group and emits layoutChanged(). Queries read m_keymap and m_state,
 * which are set and cleared together, so they give nothing before start() or after stop().
 * Modifiers are tried out on throwaway states, leaving m_state as the server reported it.
 */
#include "Platform/X11/X11KeyboardLayout.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11KeyCodeTable.h"
#include "Platform/X11/X11Xkb.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace Vorazar {

namespace {

constexpr std::uint64_t shiftFlag = 0x20000;
constexpr std::uint64_t optionFlag = 0x80000;

// The real modifiers that pressing the first key typing `keysym` sets, 0 when no key types it.
xkb_mod_mask_t modifiersOfKeyTyping(xkb_keymap *keymap, xkb_keysym_t keysym)
{
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, key);
        for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
            const xkb_keysym_t *syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms);
            // The keysym must be the only one on the unshifted level; a key that types it with a
            // modifier held is passed over.
            if (count != 1 || syms[0] != keysym)
                continue;
            // A fresh state for each candidate starts with no modifiers, so the mask read after
            // the press comes from this key alone.
            xkb_state *scratch = xkb_state_new(keymap);
            if (!scratch)
                return 0;
            // The layout is locked before the press because a key's action can differ between
            // layouts, and the keysym was found in this one.
            xkb_state_update_mask(scratch, 0, 0, 0, 0, 0, layout);
            xkb_state_update_key(scratch, key, XKB_KEY_DOWN);
            const xkb_mod_mask_t mask = xkb_state_serialize_mods(scratch, XKB_STATE_MODS_DEPRESSED);
            xkb_state_unref(scratch);
            // A key may type the keysym and yet set no modifier, so the search goes on. One that
            // sets Mod5, index 7, gives 0x80.
            if (mask)
                return mask;
        }
    }
    return 0;
}

// The spacing accent a dead key puts on the next letter, as printed on its cap; 0 for other keys.
std::uint32_t deadKeyAccent(xkb_keysym_t keysym)
{
    switch (keysym) {
    case XKB_KEY_dead_grave:
        return U'`';
    case XKB_KEY_dead_acute:
        return U'\u00B4';
    case XKB_KEY_dead_circumflex:
        return U'^';
    case XKB_KEY_dead_tilde:
        return U'~';
    case XKB_KEY_dead_macron:
        return U'\u00AF';
    case XKB_KEY_dead_breve:
        return U'\u02D8';
    case XKB_KEY_dead_abovedot:
        return U'\u02D9';
    case XKB_KEY_dead_diaeresis:
        return U'\u00A8';
    case XKB_KEY_dead_abovering:
        return U'\u02DA';
    case XKB_KEY_dead_doubleacute:
        return U'\u02DD';
    case XKB_KEY_dead_caron:
        return U'\u02C7';
    case XKB_KEY_dead_cedilla:
        return U'\u00B8';
    case XKB_KEY_dead_ogonek:
        return U'\u02DB';
    default:
        return 0;
    }
}

QString text(std::uint32_t scalar)
{
    // A scalar above U+FFFF becomes two UTF-16 units, so the string's size() may be 2 for one
    // character.
    const char32_t one[] = {char32_t(scalar)};
    return QString::fromUcs4(one, 1);
}

} // namespace

QString toString(X11KeyboardLayoutError error)
{
    switch (error) {
    case X11KeyboardLayoutError::extensionMissing:
        return QStringLiteral("extensionMissing");
    case X11KeyboardLayoutError::keymapUnavailable:
        return QStringLiteral("keymapUnavailable");
    }
    return {};
}

QString description(X11KeyboardLayoutError error)
{
    switch (error) {
    case X11KeyboardLayoutError::extensionMissing:
        return QStringLiteral("The X server offers no keyboard extension, so key labels cannot follow the layout.");
    case X11KeyboardLayoutError::keymapUnavailable:
        return QStringLiteral("The keyboard's layout could not be read from the X server.");
    }
    return {};
}

// Both references are kept, and the destructor may still remove the handler from the pump, so the
// pump must outlive this object.
X11KeyboardLayout::X11KeyboardLayout(X11Connection &connection, X11EventPump &pump, QObject *parent)
    : Platform::KeyboardLayout(parent)
    , m_connection(connection)
    , m_pump(pump)
{
}

X11KeyboardLayout::~X11KeyboardLayout() { stop(); }

std::expected<void, X11KeyboardLayoutError> X11KeyboardLayout::start()
{
    // A loaded keymap marks a started object: a second call neither subscribes again nor adds
    // another handler.
    if (m_keymap)
        return {};
    xcb_connection_t *c = m_connection.xcb();
    std::uint8_t firstEvent = 0;
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr))
        return std::unexpected(X11KeyboardLayoutError::extensionMissing);
    // The server assigns this number at run time. All XKB events share it and are told apart by
    // their xkbType.
    m_eventBase = firstEvent;
    m_deviceId = xkb_x11_get_core_keyboard_device_id(c);
    if (m_deviceId < 0)
        return std::unexpected(X11KeyboardLayoutError::keymapUnavailable);
    // The keymap arrives complete from the server, so the context needs neither the default
    // include paths nor the layout names from the environment.
    m_context = xkb_context_new(xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    // From here on each failure goes through stop(), which sets m_keymap back to null, so start()
    // can be tried again.
    if (!m_context || !reloadKeymap()) {
        stop();
        return std::unexpected(X11KeyboardLayoutError::keymapUnavailable);
    }

    // A new keymap (another keyboard, setxkbmap), a changed map, or a group switch.
    constexpr std::uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
        | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS
        | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    // Only the group: the layout in force is all that is read of the state, and a modifier key
    // pressed for a hot key sends nothing.
    constexpr std::uint16_t stateParts =
        XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    // Each pair names the bits to change and their new values, so the same mask in both turns
    // those bits on and leaves others alone. Map events get their details from the two mapParts
    // arguments instead.
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = stateParts;
    details.stateDetails = stateParts;
    // The checked form makes a refusal show up here, while start() can still report it.
    const auto selected = m_connection.check(xcb_xkb_select_events_aux_checked(
        c, xcb_xkb_device_spec_t(m_deviceId), events, 0, 0, mapParts, mapParts, &details));
    if (!selected) {
        stop();
        return std::unexpected(X11KeyboardLayoutError::keymapUnavailable);
    }
    // Added last, when all it reads is in place. The whole response_type is compared, so an event
    // made with SendEvent, which carries bit 0x80, does not match.
    m_handler = m_pump.addHandler([this](const xcb_generic_event_t &event) {
        if (m_keymap && event.response_type == m_eventBase)
            handleXkbEvent(reinterpret_cast<const XkbEventHeader &>(event).xkbType, &event);
    });
    return {};
}

void X11KeyboardLayout::stop()
{
    // The handler goes first, so no event is handled while the keymap is being released. A handler
    // of 0 means none is registered.
    if (m_handler) {
        m_pump.removeHandler(m_handler);
        m_handler = 0;
    }
    releaseKeymap();
    if (m_context) {
        xkb_context_unref(m_context);
        m_context = nullptr;
    }
}

void X11KeyboardLayout::releaseKeymap()
{
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_state = nullptr;
    m_keymap = nullptr;
}

// Builds the new keymap and state before dropping the old pair, so a failure at either step leaves
// the previous two in place and still matching each other.
bool X11KeyboardLayout::reloadKeymap()
{
    xkb_keymap *keymap =
        xkb_x11_keymap_new_from_device(m_context, m_connection.xcb(), m_deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    xkb_state *state = xkb_x11_state_new_from_device(keymap, m_connection.xcb(), m_deviceId);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    releaseKeymap();
    m_keymap = keymap;
    m_state = state;
    // The index becomes a bit: index 0 gives mask 1. A keymap without Shift gives 0, and the shift
    // flag then changes nothing in keysym().
    const xkb_mod_index_t shift = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    m_shiftMask = shift == XKB_MOD_INVALID ? 0 : (1u << shift);
    m_levelThreeMask = modifiersOfKeyTyping(keymap, XKB_KEY_ISO_Level3_Shift);
    return true;
}

void X11KeyboardLayout::handleXkbEvent(std::uint8_t xkbType, const void *event)
{
    const auto &header = *static_cast<const XkbEventHeader *>(event);
    if (header.deviceID != m_deviceId)
        return;
    switch (xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY: {
        const auto &notify = *static_cast<const xcb_xkb_new_keyboard_notify_event_t *>(event);
        // Only changed keycodes call for a reload; a notice of new geometry alone ends here.
        if (!(notify.changed & XCB_XKB_NKN_DETAIL_KEYCODES))
            return;
        [[fallthrough]];
    }
    case XCB_XKB_MAP_NOTIFY:
        // A failed read keeps the previous keymap: stale labels beat none.
        if (reloadKeymap())
            emit layoutChanged();
        return;
    case XCB_XKB_STATE_NOTIFY: {
        const auto &notify = *static_cast<const xcb_xkb_state_notify_event_t *>(event);
        // Base, latch and lock can change while their sum does not: going from latched 1, locked 0
        // to latched 0, locked 1 keeps layout 1 in force, and no signal is sent.
        const xkb_layout_index_t before = xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE);
        xkb_state_update_mask(m_state, notify.baseMods, notify.latchedMods, notify.lockedMods,
                              xkb_layout_index_t(notify.baseGroup), xkb_layout_index_t(notify.latchedGroup),
                              xkb_layout_index_t(notify.lockedGroup));
        if (xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE) != before)
            emit layoutChanged();
        return;
    }
    default:
        return;
    }
}

std::optional<std::uint32_t> X11KeyboardLayout::currentLayoutIndex() const
{
    if (!m_state)
        return std::nullopt;
    return xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE);
}

std::optional<QString> X11KeyboardLayout::inputSourceID() const
{
    const auto layout = currentLayoutIndex();
    if (!layout)
        return std::nullopt;
    const char *name = xkb_keymap_layout_get_name(m_keymap, *layout);
    if (!name || !*name)
        return std::nullopt;
    return QString::fromUtf8(name);
}

std::optional<std::uint32_t> X11KeyboardLayout::keysym(std::uint16_t keyCode, std::uint64_t modifiers) const
{
    const auto key = keycode(keyCode);
    const auto layout = currentLayoutIndex();
    if (!key || !layout)
        return std::nullopt;
    // A scratch state holding only the wanted modifiers, in the layout in force.
    xkb_state *scratch = xkb_state_new(m_keymap);
    if (!scratch)
        return std::nullopt;
    xkb_mod_mask_t mods = 0;
    if (modifiers & shiftFlag)
        mods |= m_shiftMask;
    if (modifiers & optionFlag)
        mods |= m_levelThreeMask;
    // The effective layout goes in as the locked one with base and latch 0, so their sum is the
    // layout in force. The modifiers count as held: masks 0x01 and 0x80 together give 0x81, the
    // shifted third level where the layout has one.
    xkb_state_update_mask(scratch, mods, 0, 0, 0, 0, *layout);
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(scratch, *key);
    xkb_state_unref(scratch);
    // Also the result for a level with several keysyms, since the call answers only where there is
    // exactly one.
    if (keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    return keysym;
}

std::optional<QString> X11KeyboardLayout::character(std::uint16_t keyCode, std::uint64_t modifiers) const
{
    const auto typed = keysym(keyCode, modifiers);
    // Dead keys and keys that type nothing have no character.
    const std::uint32_t scalar = typed ? xkb_keysym_to_utf32(*typed) : 0;
    // Return, Tab and Escape convert to control characters, so they do yield a string here, one
    // that is not printable.
    return scalar ? std::optional(text(scalar)) : std::nullopt;
}

std::optional<QString> X11KeyboardLayout::capLabel(std::uint16_t keyCode) const
{
    const auto typed = keysym(keyCode, 0);
    if (!typed)
        return std::nullopt;
    // Tried before character(), which gives nothing for a dead key and would leave its cap blank.
    if (const std::uint32_t accent = deadKeyAccent(*typed))
        return text(accent);
    return character(keyCode, 0);
}

std::optional<std::uint8_t> X11KeyboardLayout::keycode(std::uint16_t keyCode) const
{
    return X11KeyCodeTable::keycode(keyCode, m_keymap);
}

std::optional<std::uint16_t> X11KeyboardLayout::keyCode(std::uint8_t keycode) const
{
    return X11KeyCodeTable::keyCode(keycode, m_keymap);
}

} // namespace Vorazar
