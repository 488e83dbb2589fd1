#pragma once

#include "Features/Settings/Views/SettingsPage.h"
#include "Shared/AppVersion.h"
#include "Shared/Subscription.h"

class QLabel;
class QPushButton;

namespace Vorazar {

class AppController;
class AppVersionView;
class PostHogTestingView;
class SettingsChoicePicker;
class SettingsDisclosureGroup;
class SettingsGroup;
class SwitchToggle;
class UpdateSettingsView;

// The page of the General section (permissions, startup, privacy, and in the development copy
// the analytics test panel) and, with showsAppInformation, of App Information (development
// tools and the version). It keeps no setting of its own: its controls read and write the
// preferences and call the controller. On showing, and whenever the application becomes active,
// it copies the login item's real state into the launchAtLogin setting.
class GeneralSettingsView final : public SettingsPage {
    Q_OBJECT
public:
    // With `practice` the page takes the practice panel's form.
    GeneralSettingsView(bool showsAppInformation, AppController &controller, const SettingsEnvironment &environment,
                        QWidget *parent = nullptr, std::optional<PracticeSettingsContext> practice = std::nullopt);
    // The version shown is the running build's unless one is given.
    GeneralSettingsView(bool showsAppInformation, AppController &controller, const SettingsEnvironment &environment,
                        AppVersion version, QWidget *parent = nullptr,
                        std::optional<PracticeSettingsContext> practice = std::nullopt);
    ~GeneralSettingsView() override;

    bool showsAppInformation() const { return m_showsAppInformation; }

    // General; null on App Information. The privacy button is null when nothing is missing; the
    // test panel only in the development copy.
    QWidget *permissionRows() const;
    QPushButton *openPrivacySettingsButton() const;
    QLabel *permissionsFooter() const;
    SwitchToggle *openAtLoginSwitch() const;
    SettingsChoicePicker *atLaunchPicker() const;
    QPushButton *welcomeGuideButton() const;
    SwitchToggle *usageSharingSwitch() const;
    SwitchToggle *diagnosticsSharingSwitch() const;
    QLabel *sharingStatus() const;
    SettingsDisclosureGroup *sharingDisclosure() const;
    PostHogTestingView *testPanel() const;

    // App Information; null on General. The Development group is null when absent, the update
    // settings when the controller has no update service of ours.
    UpdateSettingsView *updateSettings() const;
    SettingsGroup *developmentGroup() const;
    // In the Development group; the settings copy only in the development copy.
    QPushButton *switchCopyButton() const;
    QPushButton *copyInstalledSettingsButton() const;
    AppVersionView *versionView() const;
    QLabel *commit() const;
    QPushButton *copyVersionDetailsButton() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    class Content;
    GeneralSettingsView(bool showsAppInformation, AppController &controller, const SettingsEnvironment &environment,
                        Content *content, QWidget *parent, std::optional<PracticeSettingsContext> practice);
    void copyLoginItemState();

    bool m_showsAppInformation;
    AppController &m_controller;
    Content *m_content;
    Subscription m_activation;
};

} // namespace Vorazar
