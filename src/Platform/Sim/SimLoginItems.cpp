/*
 * Plays out registering and unregistering a login item in memory, counting each call even when it
 * fails.
 */
#include "Platform/Sim/SimLoginItems.h"

#include <utility>

namespace Vorazar {

std::expected<void, Platform::LoginItemError> SimLoginItems::registerItem()
{
    ++m_registerCount;
    // The exchange empties the slot as it reads it, so a second call succeeds unless another error
    // is injected.
    if (auto error = std::exchange(m_registerError, std::nullopt))
        return std::unexpected(std::move(*error));
    m_status = m_requiresApproval ? Platform::LoginItemStatus::requiresApproval : Platform::LoginItemStatus::enabled;
    return {};
}

std::expected<void, Platform::LoginItemError> SimLoginItems::unregisterItem()
{
    ++m_unregisterCount;
    if (auto error = std::exchange(m_unregisterError, std::nullopt))
        return std::unexpected(std::move(*error));
    m_status = Platform::LoginItemStatus::notRegistered;
    return {};
}

} // namespace Vorazar
