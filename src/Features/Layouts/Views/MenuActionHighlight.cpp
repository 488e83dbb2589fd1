/*
 * Holds one hovered and one focused action and emits changed() only when one of them really
 * changes, which ends the loop between a button's focus events and this signal.
 */
#include "Features/Layouts/Views/MenuActionHighlight.h"

namespace Vorazar {

void MenuActionHighlight::hover(WindowAction action, bool entered)
{
    if (entered) {
        if (m_hovered == action)
            return;
        m_hovered = action;
    } else {
        if (m_hovered != action)
            return;
        m_hovered.reset();
    }
    // Also emitted when a focused action hides the new hover, so highlightedAction() may be the
    // same as before.
    emit changed();
}

void MenuActionHighlight::setFocusedAction(std::optional<WindowAction> action)
{
    if (m_focused == action)
        return;
    m_focused = action;
    emit changed();
}

void MenuActionHighlight::clearFocus(WindowAction action)
{
    if (m_focused == action)
        setFocusedAction(std::nullopt);
}

void MenuActionHighlight::reset()
{
    if (!m_hovered && !m_focused)
        return;
    // Both are cleared before the one signal, so listeners don't see the old hover take over from
    // the focus.
    m_hovered.reset();
    m_focused.reset();
    emit changed();
}

} // namespace Vorazar
