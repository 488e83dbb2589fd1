#include "Platform/X11/X11HotKeys.h"

#include "Platform/X11/X11ClientKeyGrabs.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Platform/X11/X11ModifierFlags.h"
#include "Platform/X11/X11Xkb.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Vorazar {

using Platform::HotKeyError;
using Platform::HotKeyEvent;
using Platform::HotKeyHandlerReference;
using Platform::HotKeyIdentity;
using Platform::HotKeyReference;
namespace HotKeyModifier = Platform::HotKeyModifier;

namespace {

using X11ModifierFlags::lockVariants;
using X11ModifierFlags::numLockMask;
// The eight modifier bits of a key event's state; the rest are pointer buttons.
constexpr std::uint16_t modifierBits = 0xFF;
// Presses older than this many released grabs are no longer told apart from new ones.
constexpr std::size_t releasedGrabsKept = 256;

// Whether sequence `a` comes at or after `b`, across the 32-bit wrap.
bool atOrAfter(std::uint32_t a, std::uint32_t b) { return std::int32_t(a - b) >= 0; }

} // namespace

X11HotKeys::X11HotKeys(X11Connection &connection, X11EventPump &pump, const X11KeyboardLayout &layout)
    : m_connection(connection)
    , m_pump(pump)
    , m_layout(layout)
    , m_clientGrabs(std::make_unique<X11ClientKeyGrabs>(connection, XCB_GRAB_MODE_ASYNC))
{
    m_pumpHandler = m_pump.addHandler([this](const xcb_generic_event_t &event) {
        forgetReleasedBefore(event.full_sequence);
        m_clientGrabs->noteEvent(event);
        const quint8 type = x11EventType(event);
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return;
        // Press and release events share one layout.
        const auto &key = reinterpret_cast<const xcb_key_press_event_t &>(event);
        handleKey({type == XCB_KEY_PRESS, (event.response_type & 0x80) != 0, key.root, key.event, key.detail, key.state,
                   key.time, event.full_sequence});
    });
}

X11HotKeys::~X11HotKeys()
{
    m_pump.removeHandler(m_pumpHandler);
    for (const auto &[reference, grab] : m_grabs)
        ungrab(grab);
    m_connection.flush();
}

std::uint16_t X11HotKeys::xModifiers(std::uint32_t modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & HotKeyModifier::command)
        mask |= XCB_MOD_MASK_4;
    if (modifiers & HotKeyModifier::option)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & HotKeyModifier::control)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HotKeyModifier::shift)
        mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

std::optional<HotKeyHandlerReference> X11HotKeys::installHandler(Handler handler)
{
    if (!handler || !m_connection.isConnected())
        return std::nullopt;
    const std::uint64_t reference = ++m_lastReference;
    m_handlers.add(reference, std::move(handler));
    return HotKeyHandlerReference{reference};
}

void X11HotKeys::removeHandler(HotKeyHandlerReference handler) { m_handlers.remove(handler); }

std::expected<HotKeyReference, HotKeyError> X11HotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                                       HotKeyIdentity identity)
{
    if (!m_connection.isConnected())
        return std::unexpected(HotKeyError::unavailable);
    if (keyCode > 0xFFFF)
        return std::unexpected(HotKeyError::invalidKey);
    const std::optional<std::uint8_t> keycode = m_layout.keycode(std::uint16_t(keyCode));
    if (!keycode)
        return std::unexpected(HotKeyError::invalidKey);
    const std::uint16_t mask = xModifiers(modifiers);
    // A second grab of our own would succeed silently and replace the first.
    for (const auto &[reference, grab] : m_grabs) {
        if (grab.keycode == *keycode && grab.modifiers == mask)
            return std::unexpected(HotKeyError::hotKeyExists);
    }

    xcb_connection_t *c = m_connection.xcb();
    std::array<xcb_void_cookie_t, lockVariants.size()> cookies{};
    for (std::size_t i = 0; i < lockVariants.size(); ++i) {
        // owner_events false: the press is reported on the root, whatever window has the focus.
        cookies[i] = xcb_grab_key_checked(c, 0, m_connection.root(), mask | lockVariants[i], *keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    std::optional<X11Error> failure;
    std::vector<std::uint16_t> taken;
    for (std::size_t i = 0; i < lockVariants.size(); ++i) {
        if (auto checked = m_connection.check(cookies[i]); !checked) {
            if (!failure || checked.error().isAccessDenied())
                failure = checked.error();
        } else {
            taken.push_back(mask | lockVariants[i]);
        }
    }
    if (failure) {
        // Another client holds one of the variants: give back the ones we got.
        for (const std::uint16_t variant : taken)
            xcb_ungrab_key(c, *keycode, m_connection.root(), variant);
        // A round trip, so the variants are free for other clients once the refusal is answered.
        m_connection.sync();
        if (failure->isAccessDenied())
            return std::unexpected(HotKeyError::hotKeyExists);
        if (failure->kind == X11ErrorKind::protocol)
            return std::unexpected(HotKeyError::invalidKey);
        return std::unexpected(HotKeyError::unavailable);
    }

    requestDetectableAutoRepeat();
    m_clientGrabs->add({*keycode, mask});
    m_connection.flush();
    const HotKeyReference reference{++m_lastReference};
    m_grabs.emplace(reference.value, Grab{reference, identity, *keycode, mask, cookies[0].sequence, 0});
    return reference;
}

void X11HotKeys::unregisterHotKey(HotKeyReference hotKey)
{
    const auto it = m_grabs.find(hotKey.value);
    if (it == m_grabs.end())
        return;
    Grab released = it->second;
    m_grabs.erase(it);
    m_clientGrabs->remove({released.keycode, released.modifiers});
    released.releasedAt = ungrab(released);
    // A round trip, so the combination is free for other clients once this returns.
    m_connection.sync();
    m_released.push_back(released);
    if (m_released.size() > releasedGrabsKept)
        m_released.pop_front();
}

std::vector<std::pair<std::uint8_t, std::uint16_t>> X11HotKeys::grabs() const
{
    std::vector<std::pair<std::uint8_t, std::uint16_t>> grabs;
    for (const auto &[reference, grab] : m_grabs)
        grabs.emplace_back(grab.keycode, grab.modifiers);
    return grabs;
}

bool X11HotKeys::holdsGrabsOn(std::uint32_t window) const { return m_clientGrabs->holdsOn(window); }

void X11HotKeys::requestDetectableAutoRepeat()
{
    if (m_autoRepeatRequested)
        return;
    m_autoRepeatRequested = true;
    // Auto-repeat then sends further presses without releases in between, so a held key is told
    // apart from one pressed again. The keyboard layout has set up XKB on this connection; where
    // the server refuses, repeats arrive as release and press and fire again.
    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    const auto cookie = xcb_xkb_per_client_flags(m_connection.xcb(), XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0);
    xcb_discard_reply(m_connection.xcb(), cookie.sequence);
}

std::uint32_t X11HotKeys::ungrab(const Grab &grab)
{
    std::optional<std::uint32_t> first;
    for (const std::uint16_t variant : lockVariants) {
        const xcb_void_cookie_t cookie =
            xcb_ungrab_key(m_connection.xcb(), grab.keycode, m_connection.root(), grab.modifiers | variant);
        if (!first)
            first = cookie.sequence;
    }
    return *first;
}

void X11HotKeys::forgetReleasedBefore(std::uint32_t sequence)
{
    // Events arrive in the order the server made them: once one was made after an ungrab, no
    // press made under that grab can follow.
    std::erase_if(m_released, [sequence](const Grab &grab) { return atOrAfter(sequence, grab.releasedAt); });
}

const X11HotKeys::Grab *X11HotKeys::grabFor(const KeyEvent &event) const
{
    const std::uint16_t modifiers = event.state & modifierBits & ~std::uint16_t(XCB_MOD_MASK_LOCK | numLockMask);
    const auto matches = [&](const Grab &grab) {
        return grab.keycode == event.keycode && grab.modifiers == modifiers
            && atOrAfter(event.sequence, grab.grabbedAt);
    };
    // A press made before a grab was released belongs to the released grab, even when the same
    // keys have been grabbed again since.
    for (const Grab &grab : m_released) {
        if (matches(grab) && !atOrAfter(event.sequence, grab.releasedAt))
            return &grab;
    }
    for (const auto &[reference, grab] : m_grabs) {
        if (matches(grab))
            return &grab;
    }
    return nullptr;
}

void X11HotKeys::handleKey(const KeyEvent &event)
{
    // Only the keyboard itself, through one of our grabs on the root or a client window, counts:
    // another client can send any key event to any window.
    if (event.sent || event.root != m_connection.root()
        || (event.window != m_connection.root() && !m_clientGrabs->holdsOn(event.window)))
        return;
    if (!event.press) {
        m_heldKeys.erase(event.keycode);
        return;
    }
    // A grab keeps the keyboard until the key is released, so its release comes here too; a
    // press on another window is a new one (the grab of a window that went ended unheard).
    const auto [held, pressed] = m_heldKeys.try_emplace(event.keycode, event.window);
    if (!pressed && held->second == event.window)
        return; // auto-repeat of a held key
    held->second = event.window;
    if (const Grab *grab = grabFor(event))
        deliver({grab->identity, grab->reference});
}

void X11HotKeys::deliver(const HotKeyEvent &event) { m_handlers.deliver(event); }

} // namespace Vorazar
