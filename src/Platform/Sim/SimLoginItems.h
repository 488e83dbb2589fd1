#pragma once

#include "Platform/LoginItems.h"

#include <optional>

namespace Vorazar {

// A login item whose status a test sets. Registering makes it enabled, or waiting for approval
// when the test asks for that; an injected error fails the next call of that kind and leaves
// the status as it was.
class SimLoginItems final : public Platform::LoginItems {
public:
    // --- Platform::LoginItems ---
    Platform::LoginItemStatus status() override { return m_status; }
    std::expected<void, Platform::LoginItemError> registerItem() override;
    std::expected<void, Platform::LoginItemError> unregisterItem() override;

    // --- switches and counters ---
    void setStatus(Platform::LoginItemStatus status) { m_status = status; }
    void setRequiresApprovalOnRegister(bool waits) { m_requiresApproval = waits; }
    void failNextRegister(Platform::LoginItemError error) { m_registerError = std::move(error); }
    void failNextUnregister(Platform::LoginItemError error) { m_unregisterError = std::move(error); }

    int registerCount() const { return m_registerCount; }
    int unregisterCount() const { return m_unregisterCount; }

private:
    Platform::LoginItemStatus m_status = Platform::LoginItemStatus::notRegistered;
    bool m_requiresApproval = false;
    std::optional<Platform::LoginItemError> m_registerError;
    std::optional<Platform::LoginItemError> m_unregisterError;
    int m_registerCount = 0;
    int m_unregisterCount = 0;
};

} // namespace Vorazar
