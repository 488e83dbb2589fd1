/*
 * Holds the state shared by the island's views and calls the registered observers from each
 * setter, even when the new value equals the old one.
 */
#include "Features/SnapIsland/Views/SnapOverlayModel.h"

namespace Vorazar {

void SnapOverlayModel::setSelectedAction(std::optional<WindowAction> action)
{
    m_selectedAction = action;
    publish();
}

void SnapOverlayModel::setPresentation(const SnapIslandPresentation &presentation)
{
    m_presentation = presentation;
    publish();
}

void SnapOverlayModel::setConfiguration(const SnapIslandConfiguration &configuration)
{
    m_configuration = configuration;
    publish();
}

int SnapOverlayModel::observe(Observer observer)
{
    // Ids start at 1 and count up, so a removed id is not handed out to the next observer.
    const int id = m_nextId++;
    m_observers.append({id, std::move(observer)});
    return id;
}

void SnapOverlayModel::removeObserver(int id)
{
    m_observers.removeIf([id](const auto &entry) { return entry.first == id; });
}

void SnapOverlayModel::publish()
{
    ++m_publications;
    const auto observers = m_observers; // an observer may remove itself
    for (const auto &[id, observer] : observers)
        observer();
}

} // namespace Vorazar
