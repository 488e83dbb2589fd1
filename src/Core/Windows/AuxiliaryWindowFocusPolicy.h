#pragma once

#include "Platform/AXValue.h"

#include <QList>

#include <functional>
#include <optional>

namespace Vorazar {

// When an application's focused window is an auxiliary dialog, whether its document window
// is the better target for window commands.
namespace AuxiliaryWindowFocusPolicy {

// Only a dialog known to be neither modal nor resizable gives way to its document.
bool shouldUseDocument(bool isDialog, std::optional<bool> isModal, std::optional<bool> isResizable);

// The one standard window, when there is exactly one and it is not minimized.
std::optional<Platform::AXElement> soleDocument(const QList<Platform::AXElement> &standardWindows,
                                                const std::function<bool(Platform::AXElement)> &isMinimized);

} // namespace AuxiliaryWindowFocusPolicy

} // namespace Vorazar
