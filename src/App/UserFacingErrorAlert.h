#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

namespace Vorazar {

class AppController;

// The one "Vorazar" alert of the controller's user-facing error, whichever window asks for it
// (the settings window or the practice desktop's panel): while it is open it shows the newest
// error, and closing it clears only the error the user saw; one that arrived since shows next.
// It stands above the window it blocks: shown, raised or activated later, that window brings the
// alert back above itself.
class UserFacingErrorAlert final : public QObject {
public:
    explicit UserFacingErrorAlert(AppController &controller, QObject *parent = nullptr);
    ~UserFacingErrorAlert() override;

    // Shows the pending error over `window`'s window; an open alert takes the newest text instead.
    // Without an error, an open alert closes.
    void present(QWidget *window);
    // The open alert; null when none shows.
    QMessageBox *alert() const { return m_alert; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void raiseAlert();

    AppController &m_controller;
    QPointer<QMessageBox> m_alert;
    QPointer<QWidget> m_window; // where the last request came from
};

} // namespace Vorazar
