#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/SnapIsland/SnapIslandLayout.h"

#include <QUuid>

#include <functional>
#include <optional>

namespace Vorazar {

// What the Snap Island page hands its island views: its state, reached through bindings.
struct SnapIslandPageBindings {
    SettingsBinding<std::optional<WindowAction>> selectedLayout;
    SettingsBinding<std::optional<SnapIslandLayoutRemoval>> removedLayout;
    SettingsBinding<bool> isEditingLayouts;
    std::function<std::optional<QUuid>()> focusRequest;
    std::function<void(QUuid)> onFocusRequestHandled;
    std::function<void()> editPosition;
    // False where no display can have a notch: the notch options are not offered.
    bool displaysCanHaveNotch = true;
};

} // namespace Vorazar
