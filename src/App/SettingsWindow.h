#pragma once


#include <memory>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;

namespace Vorazar {

class ControllerChangeRefresh;

class AppController;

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

// Stands in for the settings pages until they exist: the copy's name, the operating status, a
// search field that takes the focus when a search is asked for, and a note on what is missing.
class SettingsRootStandInView final : public QWidget {
    Q_OBJECT
public:
    SettingsRootStandInView(AppController &controller, const QString &title, QWidget *parent = nullptr);
    ~SettingsRootStandInView() override;

    QString statusText() const;
    QLineEdit *searchField() const { return m_search; }
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:

    QPointer<AppController> m_controller;
    QLabel *m_status = nullptr;
    QLineEdit *m_search = nullptr;
    std::unique_ptr<ControllerChangeRefresh> m_refresh;
};

} // namespace Vorazar
