#pragma once

#include "Features/Settings/Views/SettingsPage.h"
#include "Shared/Subscription.h"

#include <functional>

class QLabel;
class QPushButton;

namespace Vorazar {

class AnalyticsServiceInterface;
class NotificationCenter;
class PermissionService;
class PostHogTestingView;
class PreferencesStore;
class SettingsChoicePicker;
class SettingsDisclosureGroup;
class SwitchToggle;

// The page of the General section: permissions, startup, privacy, and in the development copy
// the analytics test panel. It keeps no setting of its own: its controls read and write the
// preferences and call the services. On showing, and whenever the application becomes active,
// it copies the login item's real state into the launchAtLogin setting.
class GeneralSettingsView final : public SettingsPage {
    Q_OBJECT
public:
    struct Services {
        SettingsPageHost &host;
        PreferencesStore &preferences;
        PermissionService &permissions;
        AnalyticsServiceInterface &analytics;
        // Announces the application's activation.
        NotificationCenter &notifications;
        // Whether the login item is registered, and registering or removing it.
        std::function<bool()> loginItemEnabled;
        std::function<void(bool)> setLaunchAtLogin;
        // Shows the welcome guide.
        std::function<void()> presentOnboarding;
        bool isDevelopment = false;
    };

    // With `practice` the page takes the practice panel's form.
    GeneralSettingsView(Services services, const SettingsEnvironment &environment, QWidget *parent = nullptr,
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
    GeneralSettingsView(SettingsPageHost &host, const SettingsEnvironment &environment, Content *content,
                        QWidget *parent, std::optional<PracticeSettingsContext> practice);
    void copyLoginItemState();

    Content *m_content;
    Subscription m_activation;
};

} // namespace Vorazar
