/*
 * Shows the controller's status and current menu target as two labels above two buttons. Showing
 * and hiding the widget brackets a menu session, tracked by one flag so that each prepare is
 * matched by at most one release. The controller is held weakly, so its uses are guarded by a null
 * check.
 */
#include "App/MenuBarContentStandIn.h"

#include "App/AppController.h"
#include "App/ControllerChangeRefresh.h"
#include "Preferences/PreferencesStore.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Vorazar {

MenuBarContentStandIn::MenuBarContentStandIn(AppController &controller, QString quitTitle, std::function<void()> quit,
                                             QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_quitApplication(std::move(quit))
{
    setObjectName(QStringLiteral("MenuBarContentStandIn"));
    auto *layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    m_target = new QLabel(this);
    m_target->setWordWrap(true);
    m_settings = new QPushButton(QStringLiteral("Settings\u2026"), this);
    m_quit = new QPushButton(quitTitle, this);
    layout->addWidget(m_status);
    layout->addWidget(m_target);
    layout->addWidget(m_settings);
    layout->addWidget(m_quit);

    connect(m_settings, &QPushButton::clicked, this, [this] {
        // Hiding first runs hideEvent, which closes the menu session before the main window is
        // shown.
        window()->hide();
        if (m_controller)
            m_controller->showMainWindow();
    });
    connect(m_quit, &QPushButton::clicked, this, [this] {
        window()->hide();
        if (m_quitApplication)
            m_quitApplication();
    });
    // Created after the labels, because the callback writes to them.
    m_refresh = std::make_unique<ControllerChangeRefresh>(this, controller, [this] { refresh(); });
    refresh();
}

MenuBarContentStandIn::~MenuBarContentStandIn()
{
    // Covers destruction while still shown: by the time the base class hides the widget, this
    // class's hideEvent can no longer run.
    if (m_sessionOpen && m_controller)
        m_controller->releaseMenuTarget();
}

QString MenuBarContentStandIn::statusText() const
{
    return m_status->text();
}

QString MenuBarContentStandIn::targetText() const
{
    return m_target->text();
}

void MenuBarContentStandIn::refresh()
{
    if (!m_controller)
        return;
    m_status->setText(label(m_controller->menuBarPresentation()));
    const auto &target = m_controller->menuTarget.value();
    if (!target) {
        m_target->setText(QStringLiteral("No window to arrange"));
    } else {
        // Both values go in with one call, so a "%1" inside a title stays as it is. "Editor" with
        // "notes.txt" gives "Editor — notes.txt".
        m_target->setText(target->windowTitle ? QStringLiteral("%1 \u2014 %2").arg(target->appName, *target->windowTitle)
                                              : target->appName);
    }
}

void MenuBarContentStandIn::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A second show event without a hide between them must not prepare the target again.
    if (!m_sessionOpen && m_controller) {
        m_sessionOpen = true;
        m_controller->prepareMenuTarget();
    }
    // Runs after the target is prepared, so the label shows this session's target.
    refresh();
}

void MenuBarContentStandIn::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_sessionOpen && m_controller) {
        m_sessionOpen = false;
        m_controller->releaseMenuTarget();
    }
}

} // namespace Vorazar
