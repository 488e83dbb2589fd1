#pragma once

#include "Platform/LoginItems.h"

#include <expected>

namespace Vorazar {

// Registers this application to start at login, unregisters it and tells whether it is
// registered. Inert in the development copy, so only the installed copy can ever be a login
// item. The status is never cached: every query asks the platform. Main thread only.
class LaunchAtLoginService {
public:
    LaunchAtLoginService(Platform::LoginItems &loginItems, bool isDevelopment);

    bool isDevelopment() const { return m_isDevelopment; }

    // A registration still waiting for the user's approval counts as enabled.
    bool isEnabled() const;

    // Registers or unregisters only when the status says it is needed. A failure is the
    // platform's error unchanged; nothing is retried or remembered.
    std::expected<void, Platform::LoginItemError> setEnabled(bool enabled);

    // Enabled and waiting for approval count as registered; anything else does not.
    static bool isRegistered(Platform::LoginItemStatus status);

private:
    Platform::LoginItems &m_loginItems;
    bool m_isDevelopment = false;
};

} // namespace Vorazar
