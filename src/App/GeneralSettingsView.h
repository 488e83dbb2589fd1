#pragma once

#include "Features/Settings/Views/SettingsPage.h"
#include "Shared/Subscription.h"

class QLabel;
class QPushButton;

namespace Vorazar {

class AppController;
class PostHogTestingView;
class SettingsChoicePicker;
class SettingsDisclosureGroup;
class SwitchToggle;

// The page of the General section: permissions, startup, privacy, and in the development copy
// the analytics test panel. It keeps no setting of its own: its controls read and write the
// preferences and call the controller. On showing, and whenever the application becomes active,
// it copies the login item's real state into the launchAtLogin setting.
class GeneralSettingsView final : public SettingsPage {
    Q_OBJECT
public:
    // With `practice` the page takes the practice panel's form.
    GeneralSettingsView(AppController &controller, const SettingsEnvironment &environment, QWidget *parent = nullptr,
                        std::optional<PracticeSettingsContext> practice = std::nullopt);
    ~GeneralSettingsView() override;

    // The privacy button is null when nothing is missing; the test panel only in the development
    // copy.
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

protected:
    void showEvent(QShowEvent *event) override;

private:
    class Content;
    GeneralSettingsView(AppController &controller, const SettingsEnvironment &environment, Content *content,
                        QWidget *parent, std::optional<PracticeSettingsContext> practice);
    void copyLoginItemState();

    AppController &m_controller;
    Content *m_content;
    Subscription m_activation;
};

} // namespace Vorazar
