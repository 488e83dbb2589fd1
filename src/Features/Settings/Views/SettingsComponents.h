#pragma once

#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Preferences/PermissionRequirement.h"
#include "Preferences/PracticeConfigurationFeature.h"
#include "Shared/Subscription.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace Vorazar {

class SettingsPageHost;

// One system permission: its state, what it is for, and the buttons to grant it or open its
// system settings.
class PermissionRow : public QWidget {
public:
    // `openSettings` answers false when the desktop has no settings to open: the row says so.
    PermissionRow(PermissionRequirement requirement, bool isGranted, std::function<void()> grant,
                  std::function<bool()> openSettings, const SettingsEnvironment &environment,
                  QWidget *parent = nullptr);

    // Why the desktop's settings did not open; hidden until they could not.
    QLabel *settingsNote() const { return m_settingsNote; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void openSettings();

    std::function<bool()> m_openSettings;
    QLabel *m_settingsNote = nullptr;
};

// The row of a feature page that opens the practice desktop configured for the feature. Its
// button waits while a shortcut is being recorded.
class PracticeDesktopInvitation
    : public QWidget
    , public SettingsBoundView {
public:
    PracticeDesktopInvitation(PracticeConfigurationFeature feature, SettingsPageHost &host,
                              const SettingsEnvironment &environment, QWidget *parent = nullptr);

    QPushButton &button() const { return *m_button; }
    void refresh() override;

private:
    SettingsPageHost &m_host;
    QPushButton *m_button;
};

// Shown by a page whose feature remote flags switched off.
class FeatureAvailabilityNotice : public QWidget {
public:
    explicit FeatureAvailabilityNotice(const SettingsEnvironment &environment, QWidget *parent = nullptr);
};

} // namespace Vorazar
