#include "Core/Windows/NativeWindowTilingService.h"

namespace Vorazar {

NativeWindowTilingPlacement NativeWindowTilingService::perform(WindowAction, Platform::AXElement)
{
    return NativeWindowTilingPlacement::declined;
}

void NativeWindowTilingService::prepare(std::int32_t) {}

} // namespace Vorazar
