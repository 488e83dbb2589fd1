#pragma once

#include "Shared/Published.h"

#include <QMetaObject>
#include <QString>

#include <optional>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

// Names the current keyboard layout. Views that show key labels depend on it, so that they are
// drawn again when the user switches layouts.
struct KeyboardLayout {
    std::optional<QString> inputSourceID;

    bool operator==(const KeyboardLayout &) const = default;
    static KeyboardLayout current(const Platform::KeyboardLayout &platform);
};

// Publishes the current layout and follows the platform's layout changes. A change to a layout
// with the same identifier publishes nothing.
class KeyboardLayoutMonitor {
public:
    explicit KeyboardLayoutMonitor(Platform::KeyboardLayout &platform);
    ~KeyboardLayoutMonitor();
    KeyboardLayoutMonitor(const KeyboardLayoutMonitor &) = delete;
    KeyboardLayoutMonitor &operator=(const KeyboardLayoutMonitor &) = delete;

    void start(); // reads the layout now, then follows changes
    void stop(); // safe to call twice

    Published<KeyboardLayout> layout;
    // The platform's layout, for views that spell keys in it.
    const Platform::KeyboardLayout &platform() const { return m_platform; }

private:
    void refresh();

    Platform::KeyboardLayout &m_platform;
    QMetaObject::Connection m_connection;
};

} // namespace Vorazar
