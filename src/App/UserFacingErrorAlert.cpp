/*
 * Shows the controller's current error in one message box and keeps the box in step with the
 * stored value. present() opens, updates or closes it, its finished handler clears the error or
 * presents the newer one, and an event filter on the blocked window raises it again.
 */
#include "App/UserFacingErrorAlert.h"

#include "App/AppController.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace Vorazar {

UserFacingErrorAlert::UserFacingErrorAlert(AppController &controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
{
}

// The blocked window is the box's parent and may have deleted it already; the QPointer is then
// null and nothing happens here.
UserFacingErrorAlert::~UserFacingErrorAlert() { delete m_alert; }

void UserFacingErrorAlert::present(QWidget *window)
{
    m_window = window;
    const auto error = m_controller.userFacingError.value();
    if (!error) {
        // An error taken back (the settings saved after all) takes its alert with it.
        if (m_alert)
            m_alert->close();
        return;
    }
    if (m_alert) {
        m_alert->setInformativeText(*error);
        return;
    }
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vorazar"), *error, QMessageBox::Ok,
                                  window ? window->window() : nullptr);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowTitle(QStringLiteral("Vorazar"));
    alert->setText(QStringLiteral("Vorazar"));
    alert->setInformativeText(*error);
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        // Reset first, so that the queued present() opens a new box and does not write into the
        // closing one.
        m_alert = nullptr;
        // If the user closes "A" when the value is already "B", "B" stays and gets its own box. A
        // value already taken back also compares unequal, and the queued present() then finds
        // nothing to show.
        if (m_controller.userFacingError.value() == alert->informativeText())
            m_controller.userFacingError = std::nullopt;
        else
            QTimer::singleShot(0, this, [this] { present(m_window); });
    });
    m_alert = alert;
    if (QWidget *blocked = alert->parentWidget())
        blocked->installEventFilter(this);
    alert->open();
    raiseAlert();
}

bool UserFacingErrorAlert::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_alert || watched != m_alert->parentWidget()) {
        // The filter is dropped lazily, at the first event after the box has gone or moved to
        // another parent.
        watched->removeEventFilter(this);
        return false;
    }
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowActivate:
    case QEvent::ZOrderChange:
        // The window manager may have put it over the alert.
        QTimer::singleShot(0, this, [this] { raiseAlert(); });
        break;
    default:
        break;
    }
    return false;
}

void UserFacingErrorAlert::raiseAlert()
{
    // A deferred call can arrive after the box has closed.
    if (!m_alert || !m_alert->isVisible())
        return;
    m_alert->raise();
    m_alert->activateWindow();
}

} // namespace Vorazar
