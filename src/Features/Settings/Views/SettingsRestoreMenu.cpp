/*
 * Offers a restore of the shown page or of every setting, each behind a confirmation. The actions
 * only open the alert through confirm(); preferences change in restoreDefaults(), once the
 * destructive button is clicked. The section decides which items exist, so a new one rebuilds the
 * menu, while searching, update sessions and recordings only decide what is enabled, which
 * refresh() reads again each time the menu is about to show.
 */
#include "Features/Settings/Views/SettingsRestoreMenu.h"

#include "Features/Settings/SettingsRestorePolicy.h"
#include "Features/Updates/AppUpdateServiceInterface.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace Vorazar {

SettingsRestoreMenu::SettingsRestoreMenu(Services services, QWidget *parent)
    : QToolButton(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("SettingsRestoreMenu"));
    setText(QStringLiteral("Restore defaults"));
    setIcon(SymbolGlyph::icon(QStringLiteral("arrow.counterclockwise"), palette().color(QPalette::ButtonText)));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setToolTip(QStringLiteral("Restore page or app defaults"));
    setPopupMode(QToolButton::InstantPopup);
    setMenu(new QMenu(this));
    // The rules can change between two looks at the menu (a recording starts, an update runs).
    connect(menu(), &QMenu::aboutToShow, this, &SettingsRestoreMenu::refresh);
    rebuild();
}

// The alert is a child of the window, not of this button, so it would otherwise outlive the
// button. The QPointer is null if the alert has already gone.
SettingsRestoreMenu::~SettingsRestoreMenu() { delete m_confirmation; }

void SettingsRestoreMenu::setState(SettingsSection section, bool isSearching)
{
    const bool sectionChanged = section != m_section;
    m_section = section;
    m_isSearching = isSearching;
    if (sectionChanged)
        rebuild();
    else
        refresh();
}

void SettingsRestoreMenu::rebuild()
{
    menu()->clear();
    // Clearing the menu deletes the actions it owns, so the old pointer must be dropped; a section
    // without a page item leaves it null.
    m_pageAction = nullptr;
    if (const auto title = SettingsRestorePolicy::pageItemTitle(m_section)) {
        m_pageAction = menu()->addAction(*title);
        connect(m_pageAction, &QAction::triggered, this, [this] { confirm(false); });
    }
    m_allAction = menu()->addAction(SettingsRestorePolicy::allItemTitle());
    connect(m_allAction, &QAction::triggered, this, [this] { confirm(true); });
    refresh();
}

void SettingsRestoreMenu::refresh()
{
    const bool session = m_services.updates.sessionInProgress();
    const bool recording = m_services.shortcutRecorderActive.value();
    if (m_pageAction)
        m_pageAction->setEnabled(SettingsRestorePolicy::isPageItemEnabled(m_isSearching, session, recording));
    m_allAction->setEnabled(SettingsRestorePolicy::isAllItemEnabled(session, recording));
}

void SettingsRestoreMenu::confirm(bool resetAll)
{
    m_resetAll = resetAll;
    // At most one confirmation exists: a new request replaces one that is still open.
    delete m_confirmation;
    auto *alert = new QMessageBox(window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(window()->windowTitle());
    alert->setText(SettingsRestorePolicy::confirmationTitle(m_resetAll, m_section));
    alert->setInformativeText(
        SettingsRestorePolicy::confirmationMessage(m_resetAll, m_section, m_services.userGrantsPermissions));
    alert->addButton(QMessageBox::Cancel);
    QPushButton *restore = alert->addButton(QStringLiteral("Restore Defaults"), QMessageBox::DestructiveRole);
    // Cancel is the default, so pressing Return does not restore anything.
    alert->setDefaultButton(QMessageBox::Cancel);
    // What the alert names is what is restored, even if a remote flag changes the page meanwhile.
    connect(restore, &QPushButton::clicked, this,
            [this, resetAll, section = m_section] { restoreDefaults(resetAll, section); });
    m_confirmation = alert;
    // open() returns at once; the answer arrives later through the button's clicked signal.
    alert->open();
}

// Takes the section captured when the alert was built, not m_section, which may have changed
// since. Preferences are restored first, then the policy decides whether the login item and the
// update defaults follow.
void SettingsRestoreMenu::restoreDefaults(bool resetAll, SettingsSection section)
{
    PreferencesStore &preferences = m_services.preferences;
    if (resetAll)
        preferences.restoreAllDefaults();
    else
        preferences.restoreDefaults(section);
    const auto steps = SettingsRestorePolicy::steps(resetAll, section, m_services.isDevelopment);
    if (steps.turnsLoginItemOff)
        m_services.setLaunchAtLogin(false);
    if (steps.restoresUpdateDefaults)
        m_services.updates.restoreDefaults();
}

} // namespace Vorazar
