#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/SnapIsland/SnapIslandLayout.h"

#include <QUuid>

#include <optional>

namespace Vorazar {

// What the Snap Island page keeps while it is shown: the selected layout, the removal that can
// still be undone, whether the layouts are being edited and a pending request to focus the
// position picker.
struct SnapIslandPageState {
    std::optional<WindowAction> selectedIslandLayout;
    std::optional<SnapIslandLayoutRemoval> removedIslandLayout;
    bool editingIslandLayouts = false;
    std::optional<QUuid> islandPositionFocusRequest;

    // The stored configuration changed: a removal stays undoable only while the configuration is
    // the one the removal left.
    void configurationChanged(const SnapIslandConfiguration &configuration);
    // Leaving editing drops a pending focus request.
    void setEditingIslandLayouts(bool editing);
    // A fresh request, replacing any pending one.
    QUuid requestIslandPositionFocus();
    // Clears the request only when it is still `id`.
    void handleIslandPositionFocus(const QUuid &id);

    bool operator==(const SnapIslandPageState &) const = default;
};

} // namespace Vorazar
