#pragma once

#include <QKeySequence>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QToolButton;

namespace Vorazar {

// What the footer's commands do; the owner decides which of them close the panel.
struct MenuBarFooterActions {
    std::function<void()> openSettings;
    std::function<void()> checkForUpdates;
    std::function<void()> presentOnboarding;
    std::function<void()> markPlacementIssue;
    std::function<void()> revealBundle;
    std::function<void()> switchApp;
    std::function<void()> quit;
};

// The state the footer shows.
struct MenuBarFooterState {
    bool canCheckForUpdates = false;
    // The services behind "Welcome Guide…" and "Mark Placement Issue" are real.
    bool canPresentOnboarding = false;
    bool canMarkPlacementIssue = false;
    // A bundle exists and the recorder is not busy.
    bool showsRevealBundle = false;
    // The copy switch is shown (the other copy is installed, or this is the development copy)
    // and may be used.
    bool hasCounterpart = false;
    bool switchAppEnabled = true;
    QString switchAppTitle;
    bool isRecording = false;
    bool isBusy = false;
    QKeySequence settingsShortcut;
    QKeySequence quitShortcut;
    // The quit shortcut in our own words ("Super+Q"), shown beside the item where Qt would print
    // "Meta+Q"; empty without a shortcut.
    QString quitShortcutText;

    bool operator==(const MenuBarFooterState &) const = default;
};

// The bottom row of the menu-bar panel: "Settings" and the "More options" menu.
class MenuBarFooter : public QWidget {
public:
    explicit MenuBarFooter(MenuBarFooterActions actions, QWidget *parent = nullptr);

    void setState(const MenuBarFooterState &state);

    QPushButton *settingsButton() const { return m_settings; }
    QToolButton *optionsButton() const { return m_options; }
    QMenu *optionsMenu() const { return m_menu; }
    QAction *checkForUpdatesItem() const { return m_checkForUpdates; }
    QAction *welcomeGuideItem() const { return m_welcomeGuide; }
    QAction *markPlacementIssueItem() const { return m_markPlacementIssue; }
    QAction *revealBundleItem() const { return m_revealBundle; }
    QAction *switchAppItem() const { return m_switchApp; }
    QAction *quitItem() const { return m_quit; }

private:
    MenuBarFooterActions m_actions;
    QPushButton *m_settings = nullptr;
    QToolButton *m_options = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_checkForUpdates = nullptr;
    QAction *m_welcomeGuide = nullptr;
    QAction *m_markPlacementIssue = nullptr;
    QAction *m_revealBundle = nullptr;
    QAction *m_switchApp = nullptr;
    QAction *m_quit = nullptr;
};

} // namespace Vorazar
