#pragma once

// Free of xcb headers: other folders may include it.

#include "Platform/HotKeys.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Vorazar {

class X11ClientKeyGrabs;
class X11Connection;
class X11EventPump;
class X11KeyboardLayout;

// Hot keys as passive key grabs on the root window, held again on each managed client window for
// a window manager that hands keys on past the root (X11ClientKeyGrabs). A combination is
// grabbed four times, alone and with Caps Lock, Num Lock (Mod2) and both, so that the lock keys
// do not disable it; the modifiers become Command -> Mod4, Option -> Mod1, Control -> Control,
// Shift -> Shift. The key position is found in the layout's current keymap, which must have been
// started. The pump and the layout must work on the same connection as this.
//
// A grab another client holds fails with BadAccess: the registration is refused and the variants
// already grabbed are released again; a client window's refusal is not the combination's. Presses
// arrive through the pump, on its thread; only real (not sent) key presses on the root or a
// client window of ours that match a grab of ours reach the handlers, and a press the server
// generated before a grab was changed is reported with the registration that was in force then.
// Auto-repeat presses of a held key are dropped (XKB's detectable auto-repeat is switched on for
// the connection), so holding a hot key fires it once.
class X11HotKeys final : public Platform::HotKeys {
public:
    X11HotKeys(X11Connection &connection, X11EventPump &pump, const X11KeyboardLayout &layout);
    ~X11HotKeys() override; // releases every grab
    X11HotKeys(const X11HotKeys &) = delete;
    X11HotKeys &operator=(const X11HotKeys &) = delete;

    std::optional<Platform::HotKeyHandlerReference> installHandler(Handler handler) override;
    void removeHandler(Platform::HotKeyHandlerReference handler) override;
    std::expected<Platform::HotKeyReference, Platform::HotKeyError>
    registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, Platform::HotKeyIdentity identity) override;
    void unregisterHotKey(Platform::HotKeyReference hotKey) override;

    // The grabs held now, as X keycode and modifier mask (locks excluded). No release of ours is
    // ever on its way to the server: unregistering and a refused registration wait for theirs.
    std::vector<std::pair<std::uint8_t, std::uint16_t>> grabs() const;
    // Whether the grabs are held on this client window too (sent; the server has them once the
    // connection has made a round trip).
    bool holdsGrabsOn(std::uint32_t window) const;

    // The X modifier mask a HotKeyModifier mask is grabbed with (locks excluded).
    static std::uint16_t xModifiers(std::uint32_t modifiers);

private:
    // One key transition as read off the wire, for the matcher.
    struct KeyEvent {
        bool press = false;
        bool sent = false; // delivered by SendEvent, not by the keyboard
        std::uint32_t root = 0;
        std::uint32_t window = 0; // the window the event is reported on
        std::uint8_t keycode = 0;
        std::uint16_t state = 0;
        std::uint32_t time = 0;
        std::uint32_t sequence = 0; // the last request the server had handled when it made the event
    };

    struct Grab {
        Platform::HotKeyReference reference;
        Platform::HotKeyIdentity identity;
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
        std::uint32_t grabbedAt = 0; // sequence of the first grab request
        std::uint32_t releasedAt = 0; // sequence of the first ungrab request, once released
    };

    void handleKey(const KeyEvent &event);
    void forgetReleasedBefore(std::uint32_t sequence);
    const Grab *grabFor(const KeyEvent &event) const;
    void deliver(const Platform::HotKeyEvent &event);
    void requestDetectableAutoRepeat();
    // Sends the ungrab requests; answers the sequence of the first.
    std::uint32_t ungrab(const Grab &grab);

    X11Connection &m_connection;
    X11EventPump &m_pump;
    const X11KeyboardLayout &m_layout;
    int m_pumpHandler = 0;
    Platform::HotKeyHandlerList m_handlers;
    std::map<std::uint64_t, Grab> m_grabs; // by reference value
    std::deque<Grab> m_released; // kept until no older press can still be queued
    std::uint64_t m_lastReference = 0;
    std::unique_ptr<X11ClientKeyGrabs> m_clientGrabs;
    // Pressed through a grab and not released yet, with the window it was reported on: a grab on
    // a client window ends unheard when the window goes.
    std::map<std::uint8_t, std::uint32_t> m_heldKeys;
    bool m_autoRepeatRequested = false;
};

} // namespace Vorazar
