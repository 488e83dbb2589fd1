/*
 * Compares the wanted login state with the status the platform reports at that moment and acts
 * only on a difference.
 */
#include "App/LaunchAtLoginService.h"

namespace Vorazar {

LaunchAtLoginService::LaunchAtLoginService(Platform::LoginItems &loginItems, bool isDevelopment)
    : m_loginItems(loginItems)
    , m_isDevelopment(isDevelopment)
{
}

bool LaunchAtLoginService::isRegistered(Platform::LoginItemStatus status)
{
    switch (status) {
    case Platform::LoginItemStatus::enabled:
    // Counting this as registered means that enabling again does not register twice, and disabling
    // withdraws the pending item.
    case Platform::LoginItemStatus::requiresApproval:
        return true;
    case Platform::LoginItemStatus::notRegistered:
    case Platform::LoginItemStatus::notFound:
        return false;
    }
    return false; // a status this code does not know
}

bool LaunchAtLoginService::isEnabled() const
{
    if (m_isDevelopment)
        return false;
    return isRegistered(m_loginItems.status());
}

std::expected<void, Platform::LoginItemError> LaunchAtLoginService::setEnabled(bool enabled)
{
    // Reports success without touching the platform, so isEnabled() stays false even after
    // setEnabled(true).
    if (m_isDevelopment)
        return {};
    const bool registered = isRegistered(m_loginItems.status());
    if (enabled && !registered)
        return m_loginItems.registerItem();
    if (!enabled && registered)
        return m_loginItems.unregisterItem();
    return {};
}

} // namespace Vorazar
