/*
 * Keeps a published copy of the platform's current keyboard layout: start() reads it once and
 * connects refresh() to later changes, and stop() ends that connection.
 */
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"

#include "Platform/KeyboardLayout.h"

namespace Vorazar {

KeyboardLayout KeyboardLayout::current(const Platform::KeyboardLayout &platform) { return {platform.inputSourceID()}; }

KeyboardLayoutMonitor::KeyboardLayoutMonitor(Platform::KeyboardLayout &platform)
    : m_platform(platform)
{
}

KeyboardLayoutMonitor::~KeyboardLayoutMonitor() { stop(); }

void KeyboardLayoutMonitor::start()
{
    // A second connection would run refresh() twice for each change.
    if (m_connection)
        return;
    layout = KeyboardLayout::current(m_platform);
    m_connection = QObject::connect(&m_platform, &Platform::KeyboardLayout::layoutChanged, [this] { refresh(); });
}

void KeyboardLayoutMonitor::stop()
{
    if (m_connection)
        QObject::disconnect(m_connection);
    m_connection = {};
}

void KeyboardLayoutMonitor::refresh()
{
    KeyboardLayout current = KeyboardLayout::current(m_platform);
    // Equal identifiers are not assigned, which is what keeps the published value quiet.
    if (current != layout.value())
        layout = std::move(current);
}

} // namespace Vorazar
