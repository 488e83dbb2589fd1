#include "Core/Windows/WindowManagerService.h"

namespace Vorazar {

QCoro::Task<MenuTargetScanResult> WindowManagerService::scanMenuTargetState(std::optional<std::int32_t>, double,
                                                                            std::stop_token)
{
    // Filled in with the scan itself.
    co_return MenuTargetScanResult{};
}

} // namespace Vorazar
