#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QMenu;

namespace Vorazar {

// The settings window: a titled, closable, resizable window whose content may not shrink below
// 860 by 620 and which opens at 1240 by 780. Closing it only hides it: the process goes on in the
// menu-bar extra. Its menu bar holds the application menus.
class SettingsWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1240, 780};
    static constexpr QSize minimumContentSize{860, 620};

    // `title`: "Vorazar", or "Vorazar Dev" in the development copy.
    explicit SettingsWindow(const QString &title, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // The application menu (titled like the window); other menus follow it in the menu bar.
    QMenu *applicationMenu() const { return m_applicationMenu; }
    // The content, centred, at least minimumContentSize.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

private:
    QMenu *m_applicationMenu = nullptr;
    QPointer<QWidget> m_content;
};

} // namespace Vorazar
