#include "App/SettingsWindow.h"

#include "App/AppController.h"
#include "App/ControllerChangeRefresh.h"
#include "Features/Settings/SettingsOperationalStatus.h"
#include "Preferences/PreferencesStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

namespace Vorazar {

SettingsWindow::SettingsWindow(const QString &title, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(title);
    // Closing hides; the window lives as long as the application and can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_applicationMenu = menuBar()->addMenu(title);
    setContent(new QWidget(this));
    resize(defaultSize);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::setContent(QWidget *content)
{
    auto *frame = new QWidget(this);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    content->setMinimumSize(minimumContentSize);
    setCentralWidget(frame); // deletes the previous content
    m_content = content;
}

SettingsRootStandInView::SettingsRootStandInView(AppController &controller, const QString &title, QWidget *parent)
    : QWidget(parent), m_controller(&controller)
{
    setObjectName(QStringLiteral("SettingsRootStandInView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    auto *heading = new QLabel(title, this);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    heading->setFont(font);
    m_status = new QLabel(this);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setClearButtonEnabled(true);
    auto *note = new QLabel(QStringLiteral("The settings pages are not built yet. Shortcuts work as set: "
                                           "Control+Option+arrows place the focused window."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(m_status);
    layout->addWidget(m_search);
    layout->addWidget(note);
    layout->addStretch(1);

    m_refresh = std::make_unique<ControllerChangeRefresh>(this, controller, [this] { refresh(); });
    refresh();
}

SettingsRootStandInView::~SettingsRootStandInView() = default;

QString SettingsRootStandInView::statusText() const
{
    return m_status->text();
}

void SettingsRootStandInView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_refresh->schedule(); // a search asked for before the window showed
}

void SettingsRootStandInView::refresh()
{
    if (!m_controller)
        return;
    m_status->setText(title(m_controller->operationalStatus()));
    // A pending search request focuses the field once, then is consumed.
    if (const auto request = m_controller->settingsSearchRequestID.value(); request && isVisible()) {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
        m_controller->consumeSettingsSearchRequest(*request);
    }
}

} // namespace Vorazar
