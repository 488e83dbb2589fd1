#pragma once

#include "Features/Layouts/WindowAction.h"

#include <QObject>

#include <optional>

namespace Vorazar {

// The menu's hovered and focused glyph buttons. The highlighted action is the focused one, else
// the hovered one. A leave only clears the hover it belongs to, so moving from one button to the
// next never loses the newer hover when the old leave arrives late.
class MenuActionHighlight : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<WindowAction> hoveredAction() const { return m_hovered; }
    std::optional<WindowAction> focusedAction() const { return m_focused; }
    std::optional<WindowAction> highlightedAction() const { return m_focused ? m_focused : m_hovered; }

    void hover(WindowAction action, bool entered);
    void setFocusedAction(std::optional<WindowAction> action);
    // Focus left `action`: cleared only when it still holds it.
    void clearFocus(WindowAction action);
    // Forgets the hover and the focus, as when the menu opens or closes.
    void reset();

signals:
    void changed();

private:
    std::optional<WindowAction> m_hovered;
    std::optional<WindowAction> m_focused;
};

} // namespace Vorazar
