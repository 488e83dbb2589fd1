#pragma once

// Free of xcb headers: other folders may include it.

#include "Platform/KeyboardTap.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace Vorazar {

class X11ClientKeyGrabs;
class X11Connection;
class X11KeyboardLayout;

// A filtering key tap over grabs, since X cannot filter a key it does not hold. The launch
// combinations are passive grabs on the root in synchronous keyboard mode (each also with Caps
// Lock and Num Lock), held again on each managed client window for a window manager that hands
// keys on past the root (X11ClientKeyGrabs); a launch press that passes from the root is handed
// on past the client window's grab at once, unheard. A session is an active keyboard grab, also
// synchronous: every key the
// tap hears leaves the keyboard frozen until its verdict. A pass replays the frozen press to its
// window (ReplayKeyboard); a swallow lets the keyboard go on (AsyncKeyboard, or SyncKeyboard
// under a session so that the next key waits too). Every AllowEvents carries the frozen event's
// own time, so a late one never thaws a newer key.
//
// The tap's own connection is read on a thread of its own. A launch key whose verdict comes
// later than the bound is replayed to its window, and the callback hears tapDisabledByTimeout
// afterwards. Under a session every key is the tap's whatever the verdict, so a key of the
// session is only let go at the bound (the next key freezes again) and is still heard, in
// order, when the main thread gets to it: a main thread busy building the switcher's panel
// never ends the session. Only a main thread that answers no key of the session within the
// session bound ends it: the grab goes and the callback hears tapDisabledByTimeout, so a
// stalled main thread never holds the keyboard. Modifier keys are heard only under a session;
// they arrive as flags changed (never as key downs), in order with the other keys. A
// combination another client holds is left ungrabbed and logged.
//
// Each held modifier key is followed under a session, seeded from the keyboard's state when the
// session's grab is taken, so releasing one of two keys of the same modifier (both Super keys)
// leaves the modifier held. A session whose grab the server refuses ends at once: the key that
// asked for it passes, and the callback hears tapDisabledByUserInput.
//
// Several taps may be live: the grabs are the union of their launch combinations, and a key
// goes to the taps holding it (the session's tap under a session; otherwise the taps whose
// launch combination it is, or that heard its press), head taps first, the newest of them
// first; a key no tap holds goes to every tap. A swallowed key reaches no later tap. With XKB's
// detectable auto-repeat a held key repeats as presses alone, which arrive marked as repeats.
//
// Main thread only, apart from the reader thread it runs itself.
class X11KeyboardTap final
    : public QObject
    , public Platform::KeyboardTap {
public:
    static constexpr std::chrono::milliseconds defaultVerdictBound{250};
    static constexpr std::chrono::milliseconds defaultSessionBound{2000};

    // `connection` is the tap's own; `layout` (on another connection, started) maps key positions.
    // A session's bound is never shorter than the verdict bound.
    X11KeyboardTap(std::unique_ptr<X11Connection> connection, const X11KeyboardLayout &layout,
                   std::chrono::milliseconds verdictBound = defaultVerdictBound,
                   std::chrono::milliseconds sessionBound = defaultSessionBound, QObject *parent = nullptr);
    ~X11KeyboardTap() override; // ends the tap and its grabs
    X11KeyboardTap(const X11KeyboardTap &) = delete;
    X11KeyboardTap &operator=(const X11KeyboardTap &) = delete;

    // --- Platform::KeyboardTap ---
    std::optional<Platform::KeyboardTapReference> createTap(std::uint64_t eventMask, Platform::TapPlacement placement,
                                                            Callback callback) override;
    void setTapEnabled(Platform::KeyboardTapReference tap, bool enabled) override;
    void invalidateTap(Platform::KeyboardTapReference tap) override;
    void setLaunchKeys(Platform::KeyboardTapReference tap, const std::vector<Platform::KeyCombination> &keys) override;
    void setSessionActive(Platform::KeyboardTapReference tap, bool active) override;
    std::vector<Platform::KeyCombination> refusedLaunchKeys(Platform::KeyboardTapReference tap) const override;

    // --- Inspection ---
    // Over every tap.
    const std::vector<Platform::KeyCombination> &grabbedKeys() const { return m_grabbedKeys; }
    const std::vector<Platform::KeyCombination> &refusedKeys() const { return m_refusedKeys; }
    bool isSessionGrabbed() const;
    // Whether the server holds the launch grabs on this client window too.
    bool holdsGrabsOn(std::uint32_t window) const;
    // Keys heard from the server whose verdict the main thread has not given yet.
    std::size_t keysAwaitingVerdict() const;
    // When the last verdict's AllowEvents went out (steady clock), for measurements.
    std::chrono::steady_clock::time_point lastAllowEventsSent() const;

private:
    // One key event that left the keyboard frozen, waiting for its verdict.
    struct Frozen {
        std::uint64_t id = 0;
        bool press = false;
        std::uint8_t keycode = 0;
        std::uint16_t state = 0;
        std::uint32_t time = 0;
        bool passiveActivation = false; // froze by activating a launch grab, so it can be replayed
        bool onRoot = false; // reported on the root, not on a client window
        bool underSession = false; // came through the session's grab
        std::chrono::steady_clock::time_point deadline;
        // Under a session: when the main thread's silence ends the session.
        std::chrono::steady_clock::time_point sessionDeadline;
        bool timedOut = false;
        bool thawed = false; // a session's key let go at the bound, still to be heard
    };

    struct Tap {
        std::uint64_t mask = 0;
        bool enabled = false;
        Callback callback;
        std::vector<Platform::KeyCombination> launchKeys; // as asked
        std::set<std::uint8_t> heardPresses; // X keycodes whose release it hears too
    };

    void read();
    void expireLocked(std::chrono::steady_clock::time_point now);
    // The next moment the reader must look at the event; none when it waits for nothing.
    std::optional<std::chrono::steady_clock::time_point> nextDeadlineLocked(const Frozen &event) const;
    void deliver(std::uint64_t id);
    void allowLocked(const Frozen &event, bool passes);
    void grabLaunchKeys(const std::vector<Platform::KeyCombination> &keys);
    void ungrabLaunchKeys();
    // Grabs the union of every tap's launch combinations afresh.
    void regrabLaunchKeys();
    // The taps that hear this key, in delivery order.
    std::vector<std::uint64_t> recipients(const Frozen &event, bool underSession) const;
    bool isLaunchKeyOf(const Tap &tap, const Frozen &event) const;
    // Switches every enabled tap off and tells it why.
    void reportTimeout();
    void enableDetectableAutoRepeat();
    void readModifierMapping();
    // The modifier keys down now (QueryKeymap).
    void seedHeldModifierKeys();
    // X modifier bits of the modifier keys held.
    std::uint16_t heldModifierBits() const;
    void reportRefusedSession();
    std::optional<std::uint8_t> keycodeOf(std::uint16_t keyCode) const;

    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<X11ClientKeyGrabs> m_clientGrabs;
    const X11KeyboardLayout &m_layout;
    const std::chrono::milliseconds m_verdictBound;
    const std::chrono::milliseconds m_sessionBound;

    std::map<std::uint64_t, Tap> m_taps;
    std::vector<std::uint64_t> m_order; // delivery order
    std::uint64_t m_lastReference = 0;
    std::optional<std::uint64_t> m_sessionTap; // whose session holds the keyboard
    std::optional<std::uint64_t> m_refusedSessionTap; // whose session the server refused
    std::set<std::uint8_t> m_downKeys; // non-modifier keys heard down
    std::vector<Platform::KeyCombination> m_grabbedKeys;
    std::vector<Platform::KeyCombination> m_refusedKeys;
    std::vector<std::pair<std::uint8_t, std::uint16_t>> m_grabs; // keycode, X modifiers
    std::map<std::uint8_t, std::uint16_t> m_modifierKeys; // keycode -> X modifier bit
    std::optional<std::uint32_t> m_deliveringTime; // the event whose verdict is asked
    std::set<std::uint8_t> m_heldModifierKeys; // under a session
    bool m_sessionRefused = false; // the grab asked in a verdict failed

    // Shared with the reader thread.
    mutable std::mutex m_mutex;
    std::deque<Frozen> m_frozen;
    bool m_sessionGrabbed = false;
    std::chrono::steady_clock::time_point m_lastAllowEventsSent;
    std::uint64_t m_lastEventId = 0;
    // The last launch press replayed from the root (time, keycode): a client window's grab of
    // ours takes it again on its way to the focused window.
    std::optional<std::pair<std::uint32_t, std::uint8_t>> m_replayedFromRoot;
    std::atomic<bool> m_stopping{false};
    std::thread m_reader;
};

} // namespace Vorazar
