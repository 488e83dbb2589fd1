#pragma once

#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>

namespace Vorazar::Platform {

// Modifier bits of a hot-key registration: the classic hot-key mask, not the event-flag layout
// bindings are stored in.
namespace HotKeyModifier {
inline constexpr std::uint32_t command = 0x100;
inline constexpr std::uint32_t shift = 0x200;
inline constexpr std::uint32_t option = 0x800;
inline constexpr std::uint32_t control = 0x1000;
inline constexpr std::uint32_t all = command | shift | option | control;
} // namespace HotKeyModifier

// What a registered hot key carries back with every press: the registrant's four-character
// signature and its own number for the key.
struct HotKeyIdentity {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;

    bool operator==(const HotKeyIdentity &) const = default;
};

// One successful registration. Never reused within a process, so a press that names a
// reference no longer registered is recognisably stale.
struct HotKeyReference {
    std::uint64_t value = 0;

    bool isValid() const { return value != 0; }
    bool operator==(const HotKeyReference &) const = default;
};

struct HotKeyHandlerReference {
    std::uint64_t value = 0;

    bool isValid() const { return value != 0; }
    bool operator==(const HotKeyHandlerReference &) const = default;
};

// A hot key was pressed. `hotKey` is the registration that matched when the key went down (it
// may have been unregistered since).
struct HotKeyEvent {
    HotKeyIdentity identity;
    HotKeyReference hotKey;

    bool operator==(const HotKeyEvent &) const = default;
};

enum class HotKeyError {
    hotKeyExists, // the combination is taken: another program holds it, or it is registered already
    invalidKey, // the keyboard has no key at that position, or the code is out of range
    unavailable, // the hot-key system cannot be reached (the display connection is gone)
};

QString toString(HotKeyError error);
QString description(HotKeyError error);
void PrintTo(HotKeyError error, std::ostream *os);

QString toString(const HotKeyIdentity &identity); // "QRVL#3"
void PrintTo(const HotKeyIdentity &identity, std::ostream *os);

// System-wide hot keys: a key combination pressed anywhere, whichever window has the keyboard,
// reaches the handlers instead of that window. Main thread only; handlers run on it, from the
// event loop, never inside a call to this interface.
class HotKeys {
public:
    using Handler = std::function<void(const HotKeyEvent &event)>;

    virtual ~HotKeys() = default;

    // Every installed handler sees every press of every registered key. None when the handler
    // cannot be installed.
    virtual std::optional<HotKeyHandlerReference> installHandler(Handler handler) = 0;
    virtual void removeHandler(HotKeyHandlerReference handler) = 0;

    // `keyCode` is a key position as bindings store it (123 = Left Arrow); `modifiers` a
    // HotKeyModifier mask (other bits are ignored). The combination fires with Caps Lock and
    // Num Lock in any state.
    virtual std::expected<HotKeyReference, HotKeyError> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                                       HotKeyIdentity identity) = 0;
    // Unknown or already unregistered references are ignored.
    virtual void unregisterHotKey(HotKeyReference hotKey) = 0;
};

// The handlers a hot-key backend has installed, delivered in installation order. A handler may
// remove itself or another one while a press is delivered.
class HotKeyHandlerList {
public:
    void add(std::uint64_t reference, HotKeys::Handler handler) { m_handlers.emplace(reference, std::move(handler)); }
    void remove(HotKeyHandlerReference handler) { m_handlers.erase(handler.value); }
    std::size_t size() const { return m_handlers.size(); }
    void deliver(const HotKeyEvent &event) const;

private:
    std::map<std::uint64_t, HotKeys::Handler> m_handlers;
};

} // namespace Vorazar::Platform
