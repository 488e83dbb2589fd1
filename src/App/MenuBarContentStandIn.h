#pragma once


#include <memory>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace Vorazar {

class ControllerChangeRefresh;

class AppController;

// Stands in for the menu-bar window's content until its view exists: the presentation's label,
// the window menu actions would arrange, and "Settings…" and "Quit Vorazar". Showing it opens a
// menu session of the controller (prepareMenuTarget), hiding it closes the session.
class MenuBarContentStandIn final : public QWidget {
    Q_OBJECT
public:
    MenuBarContentStandIn(AppController &controller, QString quitTitle, std::function<void()> quit,
                          QWidget *parent = nullptr);
    ~MenuBarContentStandIn() override;

    QString statusText() const;
    QString targetText() const;
    QPushButton *settingsButton() const { return m_settings; }
    QPushButton *quitButton() const { return m_quit; }

    // Reads the controller again.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:

    QPointer<AppController> m_controller;
    std::function<void()> m_quitApplication;
    QLabel *m_status = nullptr;
    QLabel *m_target = nullptr;
    QPushButton *m_settings = nullptr;
    QPushButton *m_quit = nullptr;
    bool m_sessionOpen = false;
    std::unique_ptr<ControllerChangeRefresh> m_refresh;
};

} // namespace Vorazar
