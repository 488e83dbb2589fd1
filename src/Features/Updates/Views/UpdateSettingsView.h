#pragma once

#include "Features/Settings/Views/SettingsStyle.h"
#include "Shared/Subscription.h"

#include <QPushButton>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;

namespace Vorazar {

class AppUpdateService;
class AppUpdateServiceInterface;
class SettingsChoicePicker;

// "Check for Updates…": asks the service for a user check; enabled while the service allows one.
class CheckForUpdatesButton final : public QPushButton {
public:
    explicit CheckForUpdatesButton(AppUpdateService &updates, QWidget *parent = nullptr);
    void refresh();

private:
    AppUpdateService &m_updates;
    Subscription m_changes;
};

// The button's command-menu form, appended to `menu`: read again each time the menu opens.
QAction *addCheckForUpdatesItem(QMenu &menu, AppUpdateServiceInterface &updates);

// The "Updates" group: the release channel, the update behaviour and a check.
class UpdateSettingsView final : public QWidget {
public:
    UpdateSettingsView(AppUpdateService &updates, const SettingsEnvironment &environment, QWidget *parent = nullptr);

    SettingsChoicePicker &channelPicker() const { return *m_channel; }
    SettingsChoicePicker &behaviourPicker() const { return *m_behaviour; }
    CheckForUpdatesButton &checkButton() const { return *m_check; }
    // Shown only while an update is under way.
    QLabel &sessionWarning() const { return *m_warning; }
    // Names the update host; shown only while updates can run.
    QLabel &hostNote() const { return *m_hostNote; }
    // The pickers' detail lines as they read now.
    QString channelDetail() const;
    QString behaviourDetail() const;

    void refresh();

private:
    AppUpdateService &m_updates;
    SettingsEnvironment m_environment;
    QLabel *m_warning = nullptr;
    QLabel *m_hostNote = nullptr;
    QWidget *m_channelPlace = nullptr;
    QWidget *m_behaviourPlace = nullptr;
    SettingsChoicePicker *m_channel = nullptr;
    SettingsChoicePicker *m_behaviour = nullptr;
    CheckForUpdatesButton *m_check = nullptr;
    Subscription m_changes;
};

} // namespace Vorazar
