/*
 * Builds the panel's bottom row once and then only updates it. The constructor creates the button
 * and the menu items and ties each to a callback held in the footer's own copy of the actions.
 * After that, setState is the one place that changes texts, shortcuts, visibility and enabled
 * state, and it writes all of them on each call without keeping the state itself.
 */
#include "Features/MenuBar/MenuBarFooter.h"

#include "Shared/Interface/SymbolGlyph.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace Vorazar {

namespace {

// Calling an empty std::function throws, so a command without a callback does nothing instead.
void call(const std::function<void()> &action)
{
    if (action)
        action();
}

} // namespace

MenuBarFooter::MenuBarFooter(MenuBarFooterActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("MenuBarFooter"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);

    m_settings = new QPushButton(SymbolGlyph::icon(QStringLiteral("gearshape"), palette().color(QPalette::ButtonText)),
                                 QStringLiteral("Settings"), this);
    m_settings->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The lambda reads the member through this, so it must not use the constructor's parameter,
    // which has been moved from. With the footer as context object, the connection ends when the
    // footer is destroyed.
    connect(m_settings, &QPushButton::clicked, this, [this] { call(m_actions.openSettings); });
    row->addWidget(m_settings, 1);

    m_options = new QToolButton(this);
    m_options->setText(QStringLiteral("\u2026"));
    m_options->setAutoRaise(true);
    m_options->setAccessibleName(QStringLiteral("More options"));
    m_options->setPopupMode(QToolButton::InstantPopup);
    m_options->setObjectName(QStringLiteral("vorazar-menu-options"));
    // The tool button is the parent because setMenu() below does not take ownership.
    m_menu = new QMenu(m_options);
    m_checkForUpdates =
        m_menu->addAction(QStringLiteral("Check for Updates\u2026"), this, [this] { call(m_actions.checkForUpdates); });
    m_welcomeGuide =
        m_menu->addAction(QStringLiteral("Welcome Guide\u2026"), this, [this] { call(m_actions.presentOnboarding); });
    m_markPlacementIssue =
        m_menu->addAction(QStringLiteral("Mark Placement Issue"), this, [this] { call(m_actions.markPlacementIssue); });
    m_markPlacementIssue->setToolTip(
        QStringLiteral("Log the current window and screen layout so a misplaced window can be found later"));
    m_revealBundle = m_menu->addAction(QStringLiteral("Reveal Last Diagnostic Bundle"), this,
                                       [this] { call(m_actions.revealBundle); });
    // Created without a text; setState supplies the title along with the visibility.
    m_switchApp = m_menu->addAction(QString(), this, [this] { call(m_actions.switchApp); });
    m_menu->addSeparator();
    m_quit = m_menu->addAction(QStringLiteral("Quit Vorazar"), this, [this] { call(m_actions.quit); });
    // QMenu does not show its actions' tool tips by default, so the one set above would stay
    // hidden without this.
    m_menu->setToolTipsVisible(true);
    m_options->setMenu(m_menu);
    row->addWidget(m_options);

    // Applies the defaults, so until the owner sends a state the update, guide and mark items are
    // disabled and the bundle and switch items are hidden.
    setState({});
}

// Sets every changeable property from the given state, so a caller must pass a complete state: a
// field left at its default resets its item.
void MenuBarFooter::setState(const MenuBarFooterState &state)
{
    m_settings->setShortcut(state.settingsShortcut);
    m_checkForUpdates->setEnabled(state.canCheckForUpdates);
    m_welcomeGuide->setEnabled(state.canPresentOnboarding);
    m_markPlacementIssue->setEnabled(state.canMarkPlacementIssue);
    m_revealBundle->setVisible(state.showsRevealBundle);
    m_switchApp->setVisible(state.hasCounterpart);
    m_switchApp->setEnabled(state.switchAppEnabled);
    m_switchApp->setText(state.switchAppTitle);
    const QString quitTitle =
        state.isRecording ? QStringLiteral("Stop Recording & Quit") : QStringLiteral("Quit Vorazar");
    // A menu shows the text after a tab as the item's shortcut.
    m_quit->setText(state.quitShortcutText.isEmpty() ? quitTitle : quitTitle + u'\t' + state.quitShortcutText);
    // Disabling the action also keeps its shortcut from triggering while the state is busy.
    m_quit->setEnabled(!state.isBusy);
    m_quit->setShortcut(state.quitShortcut);
}

} // namespace Vorazar
