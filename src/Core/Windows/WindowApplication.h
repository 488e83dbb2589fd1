#pragma once

#include "Core/Windows/WindowDescriptor.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

// An application as a user of the desktop sees one: every process whose windows carry the same
// application name (xterm runs one process a window, all named alike), or, where a process's
// windows name none, that process alone. The window switcher and hiding the other applications
// go by it.
class WindowApplication {
public:
    // The application of the process: named by the first of its listed windows that names one.
    static WindowApplication of(std::int32_t processIdentifier, const QList<WindowDescriptor> &windows);

    bool contains(const WindowDescriptor &window) const;
    // Whether a process with these listed windows belongs to it.
    bool containsProcess(std::int32_t processIdentifier, const QList<WindowDescriptor> &windows) const;
    // None when the process's windows name no application.
    const std::optional<QString> &name() const { return m_name; }

private:
    std::int32_t m_processIdentifier = 0;
    std::optional<QString> m_name;
};

} // namespace Vorazar
