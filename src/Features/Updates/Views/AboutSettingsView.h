#pragma once

#include "Features/Settings/Views/SettingsPage.h"
#include "Shared/AppVersion.h"
#include "Shared/Subscription.h"

#include <functional>

class QLabel;
class QPushButton;

namespace Vorazar {

class AppUpdateService;
class AppVariantCoordinatorInterface;
class AppVersionView;
class IssueDemoRecorderInterface;
class SettingsGroup;
class UpdateSettingsView;

// The App Information page: the update settings, the development tools (the switch to the other
// copy and, in the development copy, copying the installed copy's settings) and the version. It
// keeps no setting of its own.
class AboutSettingsView final : public SettingsPage {
    Q_OBJECT
public:
    struct Services {
        SettingsPageHost &host;
        AppVariantCoordinatorInterface &variants;
        // Copying the installed settings waits for the whole of a recording.
        IssueDemoRecorderInterface &recorder;
        // The switch to the other copy, which follows the recorder itself.
        std::function<QPushButton *()> makeSwitchCopyButton;
        // Our own update service; none: no update settings.
        AppUpdateService *updates = nullptr;
        bool isDevelopment = false;
    };

    // With `practice` the page takes the practice panel's form.
    AboutSettingsView(Services services, const SettingsEnvironment &environment, QWidget *parent = nullptr,
                      std::optional<PracticeSettingsContext> practice = std::nullopt);
    // The version shown is the running build's unless one is given.
    AboutSettingsView(Services services, const SettingsEnvironment &environment, AppVersion version,
                      QWidget *parent = nullptr, std::optional<PracticeSettingsContext> practice = std::nullopt);

    // Null without an update service of ours.
    UpdateSettingsView *updateSettings() const;
    // Null when absent.
    SettingsGroup *developmentGroup() const;
    // In the Development group; the settings copy only in the development copy.
    QPushButton *switchCopyButton() const;
    QPushButton *copyInstalledSettingsButton() const;
    AppVersionView *versionView() const;
    QLabel *commit() const;
    QPushButton *copyVersionDetailsButton() const;

private:
    class Content;
    AboutSettingsView(SettingsPageHost &host, const SettingsEnvironment &environment, Content *content, QWidget *parent,
                      std::optional<PracticeSettingsContext> practice);

    Content *m_content;
};

} // namespace Vorazar
