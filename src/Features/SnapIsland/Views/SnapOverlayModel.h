#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Features/SnapIsland/SnapIslandPresentation.h"

#include <QList>

#include <functional>
#include <optional>

namespace Vorazar {

// What every island view draws: the selected tile, how the island meets the display and the
// configuration. Observers hear of each change. Main thread only.
class SnapOverlayModel {
public:
    using Observer = std::function<void()>;

    std::optional<WindowAction> selectedAction() const { return m_selectedAction; }
    void setSelectedAction(std::optional<WindowAction> action);
    const SnapIslandPresentation &presentation() const { return m_presentation; }
    void setPresentation(const SnapIslandPresentation &presentation);
    const SnapIslandConfiguration &configuration() const { return m_configuration; }
    void setConfiguration(const SnapIslandConfiguration &configuration);

    QList<QList<WindowAction>> actionRows() const { return m_configuration.actionRows(); }

    // Called after every change; the id removes it again.
    int observe(Observer observer);
    void removeObserver(int id);
    // How many changes were published.
    int publications() const { return m_publications; }

private:
    void publish();

    std::optional<WindowAction> m_selectedAction;
    SnapIslandPresentation m_presentation;
    SnapIslandConfiguration m_configuration;
    QList<std::pair<int, Observer>> m_observers;
    int m_nextId = 1;
    int m_publications = 0;
};

} // namespace Vorazar
