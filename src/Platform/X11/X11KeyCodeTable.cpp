/*
 * Translates between stored key codes and X keycodes through one constant table. position() finds
 * a row by binary search, keycode() turns that row into a keycode of the given keymap by trying
 * the key's name, then its US keysym, then its evdev number, and keyCode() inverts this by running
 * keycode() over the rows until one matches. Nothing is cached: each translation is worked out
 * afresh from the keymap passed in, so a keymap change needs no reset here.
 */
#include "Platform/X11/X11KeyCodeTable.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>

namespace Vorazar::X11KeyCodeTable {

namespace {

// Sorted by key code. The ISO section key (10) is the key beside the left Shift, the grave
// accent (50) the one left of 1, as on an ANSI keyboard. Keypad Clear (71) has no counterpart:
// its place is Num Lock, a modifier here.
constexpr X11KeyPosition table[] = {
    {0, "AC01", 38, XKB_KEY_a},
    {1, "AC02", 39, XKB_KEY_s},
    {2, "AC03", 40, XKB_KEY_d},
    {3, "AC04", 41, XKB_KEY_f},
    {4, "AC06", 43, XKB_KEY_h},
    {5, "AC05", 42, XKB_KEY_g},
    {6, "AB01", 52, XKB_KEY_z},
    {7, "AB02", 53, XKB_KEY_x},
    {8, "AB03", 54, XKB_KEY_c},
    {9, "AB04", 55, XKB_KEY_v},
    {10, "LSGT", 94, XKB_KEY_less},
    {11, "AB05", 56, XKB_KEY_b},
    {12, "AD01", 24, XKB_KEY_q},
    {13, "AD02", 25, XKB_KEY_w},
    {14, "AD03", 26, XKB_KEY_e},
    {15, "AD04", 27, XKB_KEY_r},
    {16, "AD06", 29, XKB_KEY_y},
    {17, "AD05", 28, XKB_KEY_t},
    {18, "AE01", 10, XKB_KEY_1},
    {19, "AE02", 11, XKB_KEY_2},
    {20, "AE03", 12, XKB_KEY_3},
    {21, "AE04", 13, XKB_KEY_4},
    {22, "AE06", 15, XKB_KEY_6},
    {23, "AE05", 14, XKB_KEY_5},
    {24, "AE12", 21, XKB_KEY_equal},
    {25, "AE09", 18, XKB_KEY_9},
    {26, "AE07", 16, XKB_KEY_7},
    {27, "AE11", 20, XKB_KEY_minus},
    {28, "AE08", 17, XKB_KEY_8},
    {29, "AE10", 19, XKB_KEY_0},
    {30, "AD12", 35, XKB_KEY_bracketright},
    {31, "AD09", 32, XKB_KEY_o},
    {32, "AD07", 30, XKB_KEY_u},
    {33, "AD11", 34, XKB_KEY_bracketleft},
    {34, "AD08", 31, XKB_KEY_i},
    {35, "AD10", 33, XKB_KEY_p},
    {36, "RTRN", 36, XKB_KEY_Return},
    {37, "AC09", 46, XKB_KEY_l},
    {38, "AC07", 44, XKB_KEY_j},
    {39, "AC11", 48, XKB_KEY_apostrophe},
    {40, "AC08", 45, XKB_KEY_k},
    {41, "AC10", 47, XKB_KEY_semicolon},
    {42, "BKSL", 51, XKB_KEY_backslash},
    {43, "AB08", 59, XKB_KEY_comma},
    {44, "AB10", 61, XKB_KEY_slash},
    {45, "AB06", 57, XKB_KEY_n},
    {46, "AB07", 58, XKB_KEY_m},
    {47, "AB09", 60, XKB_KEY_period},
    {48, "TAB", 23, XKB_KEY_Tab},
    {49, "SPCE", 65, XKB_KEY_space},
    {50, "TLDE", 49, XKB_KEY_grave},
    {51, "BKSP", 22, XKB_KEY_BackSpace},
    {53, "ESC", 9, XKB_KEY_Escape},
    {54, "RWIN", 134, XKB_KEY_Super_R},
    {55, "LWIN", 133, XKB_KEY_Super_L},
    {56, "LFSH", 50, XKB_KEY_Shift_L},
    {57, "CAPS", 66, XKB_KEY_Caps_Lock},
    {58, "LALT", 64, XKB_KEY_Alt_L},
    {59, "LCTL", 37, XKB_KEY_Control_L},
    {60, "RTSH", 62, XKB_KEY_Shift_R},
    {61, "RALT", 108, XKB_KEY_Alt_R},
    {62, "RCTL", 105, XKB_KEY_Control_R},
    {64, "FK17", 195, XKB_KEY_F17},
    {65, "KPDL", 91, XKB_KEY_KP_Decimal},
    {67, "KPMU", 63, XKB_KEY_KP_Multiply},
    {69, "KPAD", 86, XKB_KEY_KP_Add},
    {72, "VOL+", 123, XKB_KEY_XF86AudioRaiseVolume},
    {73, "VOL-", 122, XKB_KEY_XF86AudioLowerVolume},
    {74, "MUTE", 121, XKB_KEY_XF86AudioMute},
    {75, "KPDV", 106, XKB_KEY_KP_Divide},
    {76, "KPEN", 104, XKB_KEY_KP_Enter},
    {78, "KPSU", 82, XKB_KEY_KP_Subtract},
    {79, "FK18", 196, XKB_KEY_F18},
    {80, "FK19", 197, XKB_KEY_F19},
    {81, "KPEQ", 125, XKB_KEY_KP_Equal},
    {82, "KP0", 90, XKB_KEY_KP_0},
    {83, "KP1", 87, XKB_KEY_KP_1},
    {84, "KP2", 88, XKB_KEY_KP_2},
    {85, "KP3", 89, XKB_KEY_KP_3},
    {86, "KP4", 83, XKB_KEY_KP_4},
    {87, "KP5", 84, XKB_KEY_KP_5},
    {88, "KP6", 85, XKB_KEY_KP_6},
    {89, "KP7", 79, XKB_KEY_KP_7},
    {90, "FK20", 198, XKB_KEY_F20},
    {91, "KP8", 80, XKB_KEY_KP_8},
    {92, "KP9", 81, XKB_KEY_KP_9},
    {93, "AE13", 132, XKB_KEY_yen},
    {94, "AB11", 97, XKB_KEY_underscore},
    {95, "JPCM", 103, XKB_KEY_KP_Separator},
    {96, "FK05", 71, XKB_KEY_F5},
    {97, "FK06", 72, XKB_KEY_F6},
    {98, "FK07", 73, XKB_KEY_F7},
    {99, "FK03", 69, XKB_KEY_F3},
    {100, "FK08", 74, XKB_KEY_F8},
    {101, "FK09", 75, XKB_KEY_F9},
    {102, "HJCV", 131, XKB_KEY_Hangul_Hanja},
    {103, "FK11", 95, XKB_KEY_F11},
    {104, "HNGL", 130, XKB_KEY_Hangul},
    {105, "FK13", 191, XKB_KEY_F13},
    {106, "FK16", 194, XKB_KEY_F16},
    {107, "FK14", 192, XKB_KEY_F14},
    {109, "FK10", 76, XKB_KEY_F10},
    {110, "COMP", 135, XKB_KEY_Menu},
    {111, "FK12", 96, XKB_KEY_F12},
    {113, "FK15", 193, XKB_KEY_F15},
    {114, "INS", 118, XKB_KEY_Insert}, // Help sits where Insert is
    {115, "HOME", 110, XKB_KEY_Home},
    {116, "PGUP", 112, XKB_KEY_Prior},
    {117, "DELE", 119, XKB_KEY_Delete},
    {118, "FK04", 70, XKB_KEY_F4},
    {119, "END", 115, XKB_KEY_End},
    {120, "FK02", 68, XKB_KEY_F2},
    {121, "PGDN", 117, XKB_KEY_Next},
    {122, "FK01", 67, XKB_KEY_F1},
    {123, "LEFT", 113, XKB_KEY_Left},
    {124, "RGHT", 114, XKB_KEY_Right},
    {125, "DOWN", 116, XKB_KEY_Down},
    {126, "UP", 111, XKB_KEY_Up},
};

// A view of the static array, so the pointers position() hands out stay valid for the life of the
// program.
constexpr std::span<const X11KeyPosition> all{table};

// position() relies on this order, so a row inserted out of place fails the build. Equal
// neighbours still pass the check; the search would then return the first of them.
static_assert(std::is_sorted(std::begin(table), std::end(table),
                             [](const X11KeyPosition &a, const X11KeyPosition &b) { return a.keyCode < b.keyCode; }));

// Core X11 keycodes run from 8 to 255, and callers cast the result to 8 bits. An XKB keymap may
// number keys higher: 372 would turn into 116 in the cast.
bool isCoreKeycode(xkb_keycode_t keycode) { return keycode >= 8 && keycode <= 255; }

bool firstLayoutHasKeysym(xkb_keymap *keymap, xkb_keycode_t keycode, xkb_keysym_t keysym)
{
    // Layout 0 only, but every shift level of it, so a keysym typed with Shift counts too. A key
    // without layouts has zero levels and falls through to false.
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, keycode, 0);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
        const xkb_keysym_t *syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, level, &syms);
        // A level may hold several keysyms or none. Clamping the count at 0 makes an empty range
        // of the latter, so a null syms is not read.
        if (std::find(syms, syms + std::max(count, 0), keysym) != syms + std::max(count, 0))
            return true;
    }
    return false;
}

} // namespace

std::span<const X11KeyPosition> positions() { return all; }

const X11KeyPosition *position(std::uint16_t keyCode)
{
    // Finds the first row not below the wanted code, so a gap must be told apart afterwards: 52
    // lands on the row of 53 and gives null, 127 runs off the end.
    const auto it =
        std::lower_bound(all.begin(), all.end(), keyCode,
                         [](const X11KeyPosition &entry, std::uint16_t code) { return entry.keyCode < code; });
    return it != all.end() && it->keyCode == keyCode ? &*it : nullptr;
}

std::optional<std::uint8_t> keycode(std::uint16_t keyCode, xkb_keymap *keymap)
{
    const X11KeyPosition *entry = position(keyCode);
    if (!entry || !keymap)
        return std::nullopt;
    // The name marks the physical place whatever the layout types there. With a French layout
    // first, searching for the keysym a would find AD01, not AC01.
    const xkb_keycode_t byName = xkb_keymap_key_by_name(keymap, entry->xkbName);
    if (byName != XKB_KEYCODE_INVALID && isCoreKeycode(byName))
        return std::uint8_t(byName);
    // A keymap with other key names: find the key the US layout puts the keysym on.
    const xkb_keycode_t lowest = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), 8);
    // If the keymap has no keycodes within 8 to 255, lowest exceeds highest: the loop is skipped
    // and the evdev test below fails as well.
    const xkb_keycode_t highest = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    for (xkb_keycode_t candidate = lowest; candidate <= highest; ++candidate) {
        if (firstLayoutHasKeysym(keymap, candidate, entry->unitedStatesKeysym))
            return std::uint8_t(candidate);
    }
    // The last resort is a guess at the numbering, so it is taken only if the keymap binds
    // something to that keycode.
    if (entry->evdevKeycode >= lowest && entry->evdevKeycode <= highest
        && xkb_keymap_num_layouts_for_key(keymap, entry->evdevKeycode) > 0)
        return entry->evdevKeycode;
    return std::nullopt;
}

std::optional<std::uint16_t> keyCode(std::uint8_t keycode, xkb_keymap *keymap)
{
    if (!keymap)
        return std::nullopt;
    for (const X11KeyPosition &entry : all) {
        // An empty optional equals no keycode, so rows without a key in this keymap are passed
        // over, and the lowest matching key code wins. With evdev names, keycode 38 matches the
        // first row and gives 0. A row that needs the keysym search may look through 248 keycodes,
        // so this is costlier than keycode().
        if (X11KeyCodeTable::keycode(entry.keyCode, keymap) == keycode)
            return entry.keyCode;
    }
    return std::nullopt;
}

} // namespace Vorazar::X11KeyCodeTable
