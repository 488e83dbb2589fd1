/*
 * Decides when the page's passing state lapses: an undo offer once the configuration has moved on,
 * a focus request once it is answered or editing ends.
 */
#include "Features/Settings/FeaturePages/SnapIslandPageState.h"

namespace Vorazar {

void SnapIslandPageState::configurationChanged(const SnapIslandConfiguration &configuration)
{
    if (removedIslandLayout && !removedIslandLayout->canUndo(configuration))
        removedIslandLayout.reset();
}

void SnapIslandPageState::setEditingIslandLayouts(bool editing)
{
    editingIslandLayouts = editing;
    if (!editing)
        islandPositionFocusRequest.reset();
}

QUuid SnapIslandPageState::requestIslandPositionFocus()
{
    const QUuid request = QUuid::createUuid();
    islandPositionFocusRequest = request;
    return request;
}

void SnapIslandPageState::handleIslandPositionFocus(const QUuid &id)
{
    // A late answer to a replaced request must not clear the newer one.
    if (islandPositionFocusRequest == id)
        islandPositionFocusRequest.reset();
}

} // namespace Vorazar
