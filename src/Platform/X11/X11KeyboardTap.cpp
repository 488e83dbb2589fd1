/*
 * Hears keys through synchronous X grabs and decides for each whether it goes on to its window or
 * is kept. A reader thread takes events off the connection, stores them in m_frozen with deadlines
 * and queues deliver() on the main thread, which asks the taps and answers with AllowEvents; if
 * that comes too late, the reader answers instead. Launch keys arrive through passive grabs, while
 * a session grabs the whole keyboard for one tap. m_mutex guards the frozen events and the session
 * flag, which both threads use; the taps, their order and the sets of held keys belong to the main
 * thread.
 */
#include "Platform/X11/X11KeyboardTap.h"

#include "Platform/ModifierFlags.h"
#include "Platform/X11/X11ClientKeyGrabs.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11HotKeyProbe.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Platform/X11/X11ModifierFlags.h"
#include "Platform/X11/X11Xkb.h"
#include "Shared/Logging.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace Vorazar {

using Platform::KeyboardTapReference;
using Platform::KeyCombination;
using Platform::KeyEventRecord;
using Platform::KeyEventType;
using SteadyClock = std::chrono::steady_clock;

namespace {

using X11ModifierFlags::lockVariants;
using X11ModifierFlags::numLockMask;
// Frozen events whose verdict came too late, kept until the main thread reports them.
constexpr std::size_t frozenEventsKept = 256;
// How long the reader waits for the socket before it looks at the deadlines again.
constexpr std::chrono::milliseconds readerTick{20};

// Takes Option as Mod1 and Command as Mod4 and drops other flags: Shift with Option gives 0x01 |
// 0x08 = 0x09.
std::uint16_t xModifiers(std::uint64_t flags)
{
    std::uint16_t mask = 0;
    if (flags & ModifierFlag::shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (flags & ModifierFlag::control)
        mask |= XCB_MOD_MASK_CONTROL;
    if (flags & ModifierFlag::option)
        mask |= XCB_MOD_MASK_1;
    if (flags & ModifierFlag::command)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

// Both bounds count from an event's arrival. The session bound is raised to at least the verdict
// bound, so a session is not given up before a verdict is due: 300 ms and 100 ms become 300 ms for
// both.
X11KeyboardTap::X11KeyboardTap(std::unique_ptr<X11Connection> connection, const X11KeyboardLayout &layout,
                               std::chrono::milliseconds verdictBound, std::chrono::milliseconds sessionBound,
                               QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_clientGrabs(std::make_unique<X11ClientKeyGrabs>(*m_connection, XCB_GRAB_MODE_SYNC))
    , m_layout(layout)
    , m_verdictBound(verdictBound)
    , m_sessionBound(std::max(sessionBound, verdictBound))
{
    readModifierMapping();
    enableDetectableAutoRepeat();
    // Started last, since read() begins at once and uses the members set up above.
    m_reader = std::thread([this] { read(); });
}

X11KeyboardTap::~X11KeyboardTap()
{
    // Each call erases its tap, so the loop ends. It runs before the reader is stopped and, with
    // the last tap, lets go of a session and of frozen keys.
    while (!m_taps.empty())
        invalidateTap(KeyboardTapReference{m_taps.begin()->first});
    // read() looks at this flag once per pass, so the join may wait for about one readerTick.
    m_stopping = true;
    if (m_reader.joinable())
        m_reader.join();
}

void X11KeyboardTap::enableDetectableAutoRepeat()
{
    // A held key then repeats as presses without releases between them, so a repeat is a press
    // of a key already down. Where the server refuses, repeats look like new presses.
    xcb_connection_t *c = m_connection->xcb();
    if (!m_connection->isConnected())
        return;
    const auto xkb = m_connection->reply(xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
                                         xcb_xkb_use_extension_reply);
    if (!xkb || !(*xkb)->supported)
        return;
    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    const auto cookie = xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0);
    // Nobody reads this reply; without the discard it would stay queued in the connection.
    xcb_discard_reply(c, cookie.sequence);
}

// --- Platform::KeyboardTap -----------------------------------------------------------------------

std::optional<KeyboardTapReference> X11KeyboardTap::createTap(std::uint64_t eventMask, Platform::TapPlacement placement,
                                                              Callback callback)
{
    if (!callback || !m_connection->isConnected())
        return std::nullopt;
    // References only count up, so one kept after its tap has ended does not come to mean a later
    // tap.
    const std::uint64_t reference = ++m_lastReference;
    m_taps.emplace(reference, Tap{.mask = eventMask, .callback = std::move(callback)});
    // Taps are asked in this order and the first to keep a key ends the round, so the head gets
    // the first say.
    if (placement == Platform::TapPlacement::headInsert)
        m_order.insert(m_order.begin(), reference);
    else
        m_order.push_back(reference);
    return KeyboardTapReference{reference};
}

// Switches the callbacks alone: grabs and a running session stay. A launch key still arrives, and
// passes on if no other tap keeps it.
void X11KeyboardTap::setTapEnabled(KeyboardTapReference tap, bool enabled)
{
    if (const auto it = m_taps.find(tap.value); it != m_taps.end())
        it->second.enabled = enabled;
}

void X11KeyboardTap::invalidateTap(KeyboardTapReference tap)
{
    const auto it = m_taps.find(tap.value);
    if (it == m_taps.end())
        return;
    // Comes before the erase, because setSessionActive() ignores a reference it cannot find in
    // m_taps.
    setSessionActive(tap, false);
    // Noted now, as the erase destroys the list. The regrab must follow the erase, since it
    // collects the keys of the taps that remain.
    const bool hadKeys = !it->second.launchKeys.empty();
    m_taps.erase(it);
    std::erase(m_order, tap.value);
    if (m_refusedSessionTap == tap.value)
        m_refusedSessionTap.reset();
    if (hadKeys)
        regrabLaunchKeys();
    if (!m_taps.empty())
        return;
    // Whatever is still frozen goes on to its window.
    std::lock_guard lock(m_mutex);
    // Timed-out and thawed events have had their AllowEvents already and need no second one.
    for (Frozen &event : m_frozen) {
        if (!event.timedOut && !event.thawed)
            allowLocked(event, true);
    }
    // Calls to deliver() still queued for these events find no entry and return.
    m_frozen.clear();
    m_connection->flush();
}

void X11KeyboardTap::setLaunchKeys(KeyboardTapReference tap, const std::vector<KeyCombination> &keys)
{
    const auto it = m_taps.find(tap.value);
    if (it == m_taps.end())
        return;
    it->second.launchKeys = keys;
    regrabLaunchKeys();
}

std::vector<KeyCombination> X11KeyboardTap::refusedLaunchKeys(KeyboardTapReference tap) const
{
    std::vector<KeyCombination> refused;
    if (const auto it = m_taps.find(tap.value); it != m_taps.end()) {
        for (const KeyCombination &key : it->second.launchKeys) {
            // A refusal belongs to the combination, so every tap that asked for the same one sees
            // it.
            if (std::ranges::find(m_refusedKeys, key) != m_refusedKeys.end())
                refused.push_back(key);
        }
    }
    return refused;
}

void X11KeyboardTap::setSessionActive(KeyboardTapReference tap, bool active)
{
    if (!m_taps.contains(tap.value))
        return;
    // Held across the round trip below: otherwise the reader could record a key that arrives right
    // after the grab as one from outside the session.
    std::lock_guard lock(m_mutex);
    if (m_sessionGrabbed) {
        // One session at a time, ended only by the tap that holds it.
        if (active || m_sessionTap != tap.value)
            return;
    } else if (!active) {
        return;
    }
    xcb_connection_t *c = m_connection->xcb();
    // Asked while a verdict is pending, the grab takes that event's time: the AllowEvents that
    // follows must not be older than the grab it thaws.
    const std::uint32_t time = m_deliveringTime.value_or(XCB_CURRENT_TIME);
    if (active) {
        // The pointer stays live while the keyboard is synchronous, so each key waits for an
        // AllowEvents.
        const auto grabbed = m_connection->reply(
            xcb_grab_keyboard(c, 0, m_connection->root(), time, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC),
            xcb_grab_keyboard_reply);
        if (!grabbed || (*grabbed)->status != XCB_GRAB_STATUS_SUCCESS) {
            // Another client holds or froze the keyboard: no session.
            qCWarning(lcAppSwitch) << "The switcher could not take the keyboard:"
                                   << (grabbed ? int((*grabbed)->status) : -1);
            m_refusedSessionTap = tap.value;
            // Outside a verdict the report is queued, so the tap's callback does not run inside
            // the very call that asked for the session.
            if (m_deliveringTime)
                m_sessionRefused = true; // the verdict in progress passes and reports it
            else
                QMetaObject::invokeMethod(
                    this, [this] { reportRefusedSession(); }, Qt::QueuedConnection);
            return;
        }
        m_sessionGrabbed = true;
        m_sessionTap = tap.value;
        // Modifiers held when the session starts were pressed before it, perhaps unheard, so they
        // are read from the server.
        seedHeldModifierKeys();
    } else {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        m_sessionGrabbed = false;
        m_sessionTap.reset();
        m_heldModifierKeys.clear();
        m_downKeys.clear(); // their releases go to the focused window now
    }
    m_connection->flush();
}

void X11KeyboardTap::reportRefusedSession()
{
    // Taking the reference out makes a refusal reported once, even when a second report is already
    // queued.
    const auto reference = std::exchange(m_refusedSessionTap, std::nullopt);
    if (!reference)
        return;
    const auto it = m_taps.find(*reference);
    if (it == m_taps.end() || !it->second.enabled)
        return;
    // A copy, because the callback may invalidate its own tap and so destroy the stored function
    // while it runs.
    const Callback callback = it->second.callback;
    callback(KeyEventType::tapDisabledByUserInput, KeyEventRecord{});
}

void X11KeyboardTap::reportTimeout()
{
    // A copy, as callbacks may add or end taps and so change m_order.
    const std::vector<std::uint64_t> order = m_order;
    for (const std::uint64_t reference : order) {
        const auto it = m_taps.find(reference); // an earlier callback may have ended it
        if (it == m_taps.end() || !it->second.enabled)
            continue;
        // Done before the callback, which may enable its tap again; afterwards this line would
        // undo that.
        it->second.enabled = false;
        const Callback callback = it->second.callback;
        callback(KeyEventType::tapDisabledByTimeout, KeyEventRecord{});
    }
}

void X11KeyboardTap::seedHeldModifierKeys()
{
    m_heldModifierKeys.clear();
    const auto keymap = m_connection->reply(xcb_query_keymap(m_connection->xcb()), xcb_query_keymap_reply);
    if (!keymap)
        return;
    for (const auto &[keycode, bit] : m_modifierKeys) {
        // The reply is a bitmap with eight keys to a byte: keycode 64 is bit 0 of byte 8.
        if ((*keymap)->keys[keycode / 8] & (1u << (keycode % 8)))
            m_heldModifierKeys.insert(keycode);
    }
}

std::uint16_t X11KeyboardTap::heldModifierBits() const
{
    std::uint16_t bits = 0;
    for (const std::uint8_t keycode : m_heldModifierKeys) {
        if (const auto it = m_modifierKeys.find(keycode); it != m_modifierKeys.end())
            bits |= it->second;
    }
    return bits;
}

std::chrono::steady_clock::time_point X11KeyboardTap::lastAllowEventsSent() const
{
    std::lock_guard lock(m_mutex);
    return m_lastAllowEventsSent;
}

std::size_t X11KeyboardTap::keysAwaitingVerdict() const
{
    std::lock_guard lock(m_mutex);
    // Includes session keys that were thawed early but have not reached the taps yet.
    return std::size_t(std::ranges::count(m_frozen, false, &Frozen::timedOut));
}

bool X11KeyboardTap::holdsGrabsOn(std::uint32_t window) const { return m_clientGrabs->holdsOn(window); }

// The reader clears this flag too when it gives up a late session, so the answer can turn false
// without a call to setSessionActive().
bool X11KeyboardTap::isSessionGrabbed() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionGrabbed;
}

// --- Grabs -------------------------------------------------------------------------------------

std::optional<std::uint8_t> X11KeyboardTap::keycodeOf(std::uint16_t keyCode) const { return m_layout.keycode(keyCode); }

void X11KeyboardTap::grabLaunchKeys(const std::vector<KeyCombination> &keys)
{
    xcb_connection_t *c = m_connection->xcb();
    m_refusedKeys.clear();
    for (const KeyCombination &key : keys) {
        const auto keycode = keycodeOf(key.keyCode);
        // A position without a key in the current layout is reported like a combination held by
        // another client.
        if (!keycode) {
            m_refusedKeys.push_back(key);
            continue;
        }
        const std::uint16_t mask = xModifiers(key.modifierFlags);
        // All requests go out before the first check, so the variants do not cost a round trip
        // each.
        std::array<xcb_void_cookie_t, lockVariants.size()> cookies{};
        // A passive grab matches the modifier state exactly, so each combination of lock keys
        // needs its own; with one missing, the shortcut would fail while that lock is on.
        for (std::size_t i = 0; i < lockVariants.size(); ++i)
            cookies[i] = xcb_grab_key_checked(c, 0, m_connection->root(), mask | lockVariants[i], *keycode,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
        std::vector<std::uint16_t> taken;
        bool refused = false;
        for (std::size_t i = 0; i < lockVariants.size(); ++i) {
            if (m_connection->check(cookies[i]))
                taken.push_back(mask | lockVariants[i]);
            else
                refused = true;
        }
        // All variants or none: a partly held combination would work or not depending on the
        // locks.
        if (refused) {
            // Another client holds the combination: it stays theirs.
            for (const std::uint16_t variant : taken)
                xcb_ungrab_key(c, *keycode, m_connection->root(), variant);
            m_refusedKeys.push_back(key);
            continue;
        }
        // The keycode and mask are kept, not the key code, so the ungrab hits the same key even
        // after the layout has changed.
        m_grabs.emplace_back(*keycode, mask);
        m_clientGrabs->add({*keycode, mask});
        m_grabbedKeys.push_back(key);
    }
    // A round trip, so the client windows' grabs are the server's too.
    m_connection->sync();
}

void X11KeyboardTap::ungrabLaunchKeys()
{
    xcb_connection_t *c = m_connection->xcb();
    for (const auto &[keycode, mask] : m_grabs) {
        m_clientGrabs->remove({keycode, mask});
        for (const std::uint16_t variant : lockVariants)
            xcb_ungrab_key(c, keycode, m_connection->root(), mask | variant);
    }
    m_grabs.clear();
    m_grabbedKeys.clear();
    m_connection->sync();
}

// Rebuilds the grabs from the union of all taps' keys, since m_grabs does not record which tap
// wants which. A shared key is grabbed once, as a repeat would be added to the lists twice.
void X11KeyboardTap::regrabLaunchKeys()
{
    std::vector<KeyCombination> wanted;
    for (const auto &[reference, tap] : m_taps) {
        for (const KeyCombination &key : tap.launchKeys) {
            if (std::ranges::find(wanted, key) == wanted.end())
                wanted.push_back(key);
        }
    }
    ungrabLaunchKeys();
    grabLaunchKeys(wanted);
}

bool X11KeyboardTap::isLaunchKeyOf(const Tap &tap, const Frozen &event) const
{
    constexpr std::uint16_t bindingMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    for (const KeyCombination &key : tap.launchKeys) {
        // Lock bits are masked off first, so a state of 0x0A, Mod1 with Caps Lock, matches an
        // Option key's 0x08. A key without a keycode matches nothing.
        if (keycodeOf(key.keyCode) == event.keycode && xModifiers(key.modifierFlags) == (event.state & bindingMask))
            return true;
    }
    return false;
}

// In a session the tap holding it hears the key. Otherwise a press goes to the taps with that
// launch key, and a release to those that heard the press, even if the modifiers have changed
// since. If none qualifies, all taps are asked in order. The result is a copy, so callbacks may
// change m_order.
std::vector<std::uint64_t> X11KeyboardTap::recipients(const Frozen &event, bool underSession) const
{
    std::vector<std::uint64_t> holders;
    for (const std::uint64_t reference : m_order) {
        // Each reference in m_order must have an entry in m_taps, or at() throws; createTap() and
        // invalidateTap() change both together.
        const Tap &tap = m_taps.at(reference);
        const bool holds = underSession
            ? m_sessionTap == reference
            : (event.press ? isLaunchKeyOf(tap, event) : tap.heardPresses.contains(event.keycode));
        if (holds)
            holders.push_back(reference);
    }
    return holders.empty() ? m_order : holders;
}

void X11KeyboardTap::readModifierMapping()
{
    // A failed read leaves the map as it was. With an empty map, deliver() treats modifiers as
    // ordinary keys.
    if (auto keys = X11HotKeyProbe::modifierKeys(*m_connection))
        m_modifierKeys = std::move(*keys);
}

// --- The reader thread -------------------------------------------------------------------------

void X11KeyboardTap::read()
{
    while (!m_stopping) {
        SteadyClock::duration wait = readerTick;
        {
            std::lock_guard lock(m_mutex);
            const auto now = SteadyClock::now();
            // Overdue events are answered before each wait, and the wait is then cut to the
            // nearest deadline still ahead.
            expireLocked(now);
            for (const Frozen &event : m_frozen) {
                if (const auto deadline = nextDeadlineLocked(event))
                    wait = std::min(wait, std::max(SteadyClock::duration::zero(), *deadline - now));
            }
        }
        // The cast drops fractions, so one millisecond is added to avoid waking just before the
        // deadline: 7.4 ms left becomes a wait of 8.
        auto event = m_connection->waitForEvent(std::chrono::duration_cast<std::chrono::milliseconds>(wait)
                                                + std::chrono::milliseconds(1));
        if (!event) {
            if (!m_connection->isConnected())
                return;
            continue;
        }
        if (!*event)
            continue;
        m_clientGrabs->noteEvent(**event);
        const std::uint8_t type = x11EventType(**event);
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            continue;
        const auto &key = reinterpret_cast<const xcb_key_press_event_t &>(**event);
        const bool onRoot = key.event == m_connection->root();
        std::uint64_t id = 0;
        {
            std::lock_guard lock(m_mutex);
            // A press replayed from the root can set off a client window's grab with the same time
            // and keycode; asking the taps again would make it look like a repeat. The exchange
            // clears the mark whether or not it matches, so it excuses one press at most.
            if (type == XCB_KEY_PRESS && !onRoot && !m_sessionGrabbed
                && std::exchange(m_replayedFromRoot, std::nullopt) == std::pair{key.time, key.detail}) {
                // Passed once already: on to the focused window.
                xcb_allow_events(m_connection->xcb(), XCB_ALLOW_REPLAY_KEYBOARD, key.time);
                m_connection->flush();
                continue;
            }
            id = ++m_lastEventId;
            const auto now = SteadyClock::now();
            // The session flag is copied at arrival, because a session may start or end before the
            // verdict.
            m_frozen.push_back(Frozen{.id = id,
                                      .press = type == XCB_KEY_PRESS,
                                      .keycode = key.detail,
                                      .state = key.state,
                                      .time = key.time,
                                      .passiveActivation = type == XCB_KEY_PRESS && !m_sessionGrabbed,
                                      .onRoot = onRoot,
                                      .underSession = m_sessionGrabbed,
                                      .deadline = now + m_verdictBound,
                                      .sessionDeadline = now + m_sessionBound});
            // Only timed-out events leave from the front, so the queue can outgrow its limit while
            // the oldest still awaits a verdict.
            while (m_frozen.size() > frozenEventsKept && m_frozen.front().timedOut)
                m_frozen.pop_front();
        }
        // Passes the id, not the entry, which may be gone by the time the call runs.
        QMetaObject::invokeMethod(
            this, [this, id] { deliver(id); }, Qt::QueuedConnection);
    }
}

// A key outside a session has one deadline. A session key has the verdict deadline until it is
// thawed, then the session's own while the session lasts. Nothing is due for an event that has
// timed out or was thawed in a session now over.
std::optional<SteadyClock::time_point> X11KeyboardTap::nextDeadlineLocked(const Frozen &event) const
{
    if (event.timedOut)
        return std::nullopt;
    if (!event.underSession)
        return event.deadline;
    if (!event.thawed)
        return std::min(event.deadline, event.sessionDeadline);
    if (m_sessionGrabbed)
        return event.sessionDeadline;
    return std::nullopt;
}

// Needs m_mutex held. With bounds of 100 and 1000 ms, a key outside a session times out at 100; a
// session key is thawed at 100, stays deliverable, and times out at 1000, which also ends the
// session.
void X11KeyboardTap::expireLocked(SteadyClock::time_point now)
{
    bool sent = false;
    for (Frozen &event : m_frozen) {
        if (event.timedOut)
            continue;
        if (event.underSession && !(m_sessionGrabbed && event.sessionDeadline <= now)) {
            // The session's key is ours whatever the verdict: the keyboard goes on to the next
            // key, and the main thread hears this one when it gets to it.
            if (!event.thawed && event.deadline <= now) {
                event.thawed = true;
                allowLocked(event, true);
                sent = true;
            }
            continue;
        }
        if (!event.underSession && event.deadline > now)
            continue;
        // The main thread is too late: the key goes on and the session lets go of the keyboard.
        event.timedOut = true;
        if (!event.thawed)
            allowLocked(event, true);
        // After allowLocked(), which picks its mode by this flag. Later session keys in the loop
        // then take the branch above, so they are at most thawed and still reach the taps.
        if (m_sessionGrabbed) {
            xcb_ungrab_keyboard(m_connection->xcb(), XCB_CURRENT_TIME);
            m_sessionGrabbed = false;
        }
        sent = true;
    }
    if (sent)
        m_connection->flush();
}

// Needs m_mutex held and leaves the flush to the caller. Replay is for a press that set off a
// passive grab, with no session begun since; other events are thawed without being replayed.
void X11KeyboardTap::allowLocked(const Frozen &event, bool passes)
{
    std::uint8_t mode = XCB_ALLOW_ASYNC_KEYBOARD;
    if (passes && event.passiveActivation && !m_sessionGrabbed) {
        mode = XCB_ALLOW_REPLAY_KEYBOARD;
        if (event.onRoot)
            m_replayedFromRoot = std::pair{event.time, event.keycode};
    } else if (m_sessionGrabbed) {
        // Lets the keyboard run up to the next key event and freezes it again, so every key of a
        // session waits for its own verdict.
        mode = XCB_ALLOW_SYNC_KEYBOARD;
    }
    xcb_allow_events(m_connection->xcb(), mode, event.time);
    m_lastAllowEventsSent = SteadyClock::now();
}

// --- The main thread ---------------------------------------------------------------------------

void X11KeyboardTap::deliver(std::uint64_t id)
{
    Frozen event;
    bool underSession = false;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::ranges::find(m_frozen, id, &Frozen::id);
        if (it == m_frozen.end())
            return;
        // A copy, since the reader may alter or drop entries once the lock is released.
        event = *it;
        if (event.timedOut)
            m_frozen.erase(it);
        // The session as it stands now, not at arrival: a key typed just before it began is still
        // heard by the session's tap.
        underSession = m_sessionGrabbed;
    }
    if (event.timedOut) {
        reportTimeout();
        return;
    }

    bool passes = true;
    const auto modifier = m_modifierKeys.find(event.keycode);
    KeyEventType type = event.press ? KeyEventType::keyDown : KeyEventType::keyUp;
    KeyEventRecord record{0, X11ModifierFlags::fromX(event.state)};
    // X reports the modifiers as they were before the event, so a modifier's own bit is worked out
    // here: pressing Shift at state 0 gives 1, and releasing it at state 1 gives 0 unless the
    // other Shift is down.
    if (modifier != m_modifierKeys.end()) {
        type = KeyEventType::flagsChanged;
        // Updated before heldModifierBits() is asked, so the released key no longer counts as
        // held.
        if (event.press)
            m_heldModifierKeys.insert(event.keycode);
        else
            m_heldModifierKeys.erase(event.keycode);
        // A release keeps the modifier while another key of it is still held.
        const std::uint16_t after = event.press
            ? (event.state | modifier->second)
            : ((event.state & ~modifier->second) | (heldModifierBits() & modifier->second));
        record.flags = X11ModifierFlags::fromX(after);
    } else if (const auto keyCode = m_layout.keyCode(event.keycode)) {
        record.keyCode = *keyCode;
    } else {
        type = KeyEventType(0); // a key without a position of ours: it goes on
    }
    if (modifier == m_modifierKeys.end()) {
        // Detectable auto-repeat: a press of a key that is down is the system repeating it.
        if (event.press)
            record.isAutorepeat = !m_downKeys.insert(event.keycode).second;
        else
            m_downKeys.erase(event.keycode);
    }
    if (std::int32_t(type) != 0) {
        // Set while the callbacks run, so that setSessionActive() can tell it was called from
        // within a verdict.
        m_deliveringTime = event.time;
        for (const std::uint64_t reference : recipients(event, underSession)) {
            const auto it = m_taps.find(reference); // an earlier callback may have ended it
            if (it == m_taps.end() || !it->second.enabled || !(it->second.mask & Platform::keyEventMaskBit(type)))
                continue;
            // Noted before the callback, and not for taps after the one that keeps the key, so
            // recipients() can route the release to those that heard the press.
            if (event.press)
                it->second.heardPresses.insert(event.keycode);
            else
                it->second.heardPresses.erase(event.keycode);
            // The copy outlives a tap that ends itself. m_mutex is free here, so a callback may
            // start or end a session.
            const Callback callback = it->second.callback;
            passes = callback(type, record);
            if (!passes)
                break;
        }
        m_deliveringTime.reset();
    }
    // The session this key asked for was refused: the key goes on to its window.
    const bool refused = std::exchange(m_sessionRefused, false);
    if (refused)
        passes = true;
    // A replayed press goes to its window with its grab, and so will its release.
    if (passes && event.passiveActivation)
        m_downKeys.erase(event.keycode);

    bool lateVerdict = false;
    {
        std::lock_guard lock(m_mutex);
        // Looked up anew: during the callbacks the reader may have thawed the event or timed it
        // out.
        const auto it = std::ranges::find(m_frozen, id, &Frozen::id);
        if (it == m_frozen.end())
            return; // the last tap ended inside the callback
        lateVerdict = it->timedOut;
        // Skipped if the reader has answered already, so the event gets one AllowEvents.
        if (!lateVerdict && !it->thawed)
            allowLocked(*it, passes);
        m_frozen.erase(it);
        m_connection->flush();
    }
    // Reported after the lock is released, as these callbacks may call methods that take it.
    if (lateVerdict)
        reportTimeout();
    else if (refused)
        reportRefusedSession();
}

} // namespace Vorazar
