#pragma once

#include <QPointer>
#include <QWidget>

namespace Vorazar {

// The window that holds the menu-bar panel's content, kept without owning it, so footer actions
// can take the panel off screen.
class MenuBarWindowDismissal {
public:
    // The content's top-level window; none once it has gone.
    QWidget *window() const { return m_window; }
    void setWindow(QWidget *window) { m_window = window; }
    // Hides the recorded window; nothing without one.
    void dismiss();

private:
    QPointer<QWidget> m_window;
};

} // namespace Vorazar
