#include "App/UserFacingErrorAlert.h"

#include "App/AppController.h"

#include <QTimer>
#include <QWidget>

namespace Vorazar {

UserFacingErrorAlert::UserFacingErrorAlert(AppController &controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
{
}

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
        m_alert = nullptr;
        if (m_controller.userFacingError.value() == alert->informativeText())
            m_controller.userFacingError = std::nullopt;
        else
            QTimer::singleShot(0, this, [this] { present(m_window); });
    });
    m_alert = alert;
    alert->open();
}

} // namespace Vorazar
