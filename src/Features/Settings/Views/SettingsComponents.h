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
    PermissionRow(PermissionRequirement requirement, bool isGranted, std::function<void()> grant,
                  std::function<void()> openSettings, const SettingsEnvironment &environment,
                  QWidget *parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    std::function<void()> m_openSettings;
};

// The row of a feature page that opens the practice desktop configured for the feature. Its
// button waits while a shortcut is being recorded.
class PracticeDesktopInvitation : public QWidget, public SettingsBoundView {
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
