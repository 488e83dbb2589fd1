#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <expected>
#include <optional>

namespace Vorazar::Platform {

// One hot key the desktop reports as taken right now.
struct SymbolicHotKeyInForce {
    bool enabled = true;
    std::int64_t keyCode = 0; // key position as bindings store it; out-of-range values are passed on
    std::uint32_t modifiers = 0; // HotKeyModifier bits (other bits may be set and are ignored)
    // What takes it, when the desktop can say so in general terms.
    std::optional<QString> name;

    bool operator==(const SymbolicHotKeyInForce &) const = default;
};

enum class SymbolicHotKeysError {
    unavailable, // the desktop cannot say which hot keys are in force
};

// Where the system's own shortcuts and the users' menu shortcuts are kept: the stored table of
// system hot keys, the hot keys in force, and the menu key equivalents of the global domain and
// of this application's own. Main thread only.
class SymbolicHotKeys {
public:
    virtual ~SymbolicHotKeys();

    // The stored table of system hot keys (number -> entry); none when the desktop keeps none.
    virtual std::optional<QVariantMap> storedHotKeys() const = 0;
    // The combinations held right now. May be slow the first time; answers are kept until
    // invalidate() (or a change the backend itself follows).
    virtual std::expected<QList<SymbolicHotKeyInForce>, SymbolicHotKeysError> hotKeysInForce() = 0;
    // Menu title -> key-equivalent string; none when the domain or the table is missing.
    virtual std::optional<QVariantMap> globalKeyEquivalents() const = 0;
    virtual std::optional<QVariantMap> applicationKeyEquivalents() const = 0;
    // Whether the desktop's built-in hot keys (the defaults for numbers the stored table does
    // not define) are in force at all.
    virtual bool systemTablesApply() const = 0;
    // The next hotKeysInForce() asks the desktop again.
    virtual void invalidate() = 0;
};

} // namespace Vorazar::Platform
