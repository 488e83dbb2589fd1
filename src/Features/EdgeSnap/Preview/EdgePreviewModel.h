#pragma once

#include "Features/Layouts/WindowAction.h"

#include <functional>
#include <optional>

namespace Vorazar {

// The layout the edge preview names; its view repaints on every change. Main thread only.
class EdgePreviewModel {
public:
    std::optional<WindowAction> action() const { return m_action; }
    void setAction(std::optional<WindowAction> action)
    {
        m_action = action;
        ++m_publications;
        if (m_observer)
            m_observer();
    }
    void setObserver(std::function<void()> observer) { m_observer = std::move(observer); }
    int publications() const { return m_publications; }

private:
    std::optional<WindowAction> m_action;
    std::function<void()> m_observer;
    int m_publications = 0;
};

} // namespace Vorazar
