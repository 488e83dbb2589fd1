#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar::Platform {

// The user's current keyboard layout: what a key (a virtual key code, numbered by position as on
// the platform the stored bindings come from) types. Reads answer for the layout in force at the
// moment of the call; layoutChanged() is sent on the main thread after it changes.
class KeyboardLayout : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~KeyboardLayout() override = default;

    // Names the current layout; absent when none can be read.
    virtual std::optional<QString> inputSourceID() const = 0;

    // The text the key types with these modifier flags. Only Shift (0x20000) and Option (0x80000)
    // choose a layer; Command, Control, Caps Lock and every other bit are ignored. Absent for dead
    // keys, keys that type nothing and keys the layout does not map.
    virtual std::optional<QString> character(std::uint16_t keyCode, std::uint64_t modifiers = 0) const = 0;
    // What the key's cap shows: the text it types without modifiers, or for a dead key the accent
    // it puts on the next letter (^ for a dead circumflex). Absent where character() would be
    // for any other reason.
    virtual std::optional<QString> capLabel(std::uint16_t keyCode) const { return character(keyCode, 0); }

signals:
    void layoutChanged();
};

} // namespace Vorazar::Platform
