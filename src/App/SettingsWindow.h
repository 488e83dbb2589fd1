#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QMenu;
class QScreen;
class QScrollArea;

namespace Vorazar {

// The settings window: a titled, closable, resizable window whose content may not shrink below
// 860 by 620 and which opens at 1240 by 780. On a monitor too small for either, the window fits
// the monitor's available area and its content scrolls. It opens on the pointer's monitor.
// Closing it only hides it: the process goes on in the menu-bar extra. Its menu bar holds the
// application menus.
class SettingsWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1240, 780};
    static constexpr QSize minimumContentSize{860, 620};
    // Room kept for the window manager's frame while the window has none yet.
    static constexpr QSize assumedFrame{16, 48};

    // `title`: "Vorazar", or "Vorazar Dev" in the development copy.
    explicit SettingsWindow(const QString &title, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // The application menu (titled like the window); other menus follow it in the menu bar.
    QMenu *applicationMenu() const { return m_applicationMenu; }
    // The content, at least minimumContentSize where the screen has room for it; scrolled where
    // the window is smaller than the content's layout allows.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    QScrollArea &contentScroller() const { return *m_scroller; }

    // Sizes the window for `screen`'s available area and centres it there: the default size and
    // the minimum, each within the area less the frame.
    void fitTo(QScreen &screen);

    void setVisible(bool visible) override;

private:
    // The available area of `screen` less the window's frame.
    QSize roomOn(const QScreen &screen) const;
    // The window's minimum (the content's and the menu bar) and the content's, within that room.
    void boundMinimumTo(const QScreen &screen);

    QMenu *m_applicationMenu = nullptr;
    QScrollArea *m_scroller = nullptr;
    QPointer<QWidget> m_content;
};

} // namespace Vorazar
