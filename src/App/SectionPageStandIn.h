#pragma once

#include "Features/Settings/SettingsSection.h"
#include "Features/Settings/Views/SettingsPage.h"

class QVBoxLayout;

namespace Vorazar {

class PreferencesStore;
class Scheduler;
class WindowSpacingSettings;

// Stands in for a section's page until the page exists: the page frame with the section's title,
// symbol and summary, the feature's switch where the section has one, the availability notice
// while remote flags switch the feature off, and the shared window spacing on the pages that
// show it.
class SectionPageStandIn final : public SettingsPage {
    Q_OBJECT
public:
    struct Services {
        SettingsPageHost &host;
        // The feature's switch and the window spacing.
        PreferencesStore &preferences;
        Scheduler &scheduler;
        // False where the desktop decides the permissions itself: the summary says as the page does.
        bool userGrantsPermissions = true;
    };

    SectionPageStandIn(SettingsSection section, Services services, const SettingsEnvironment &environment,
                       QWidget *parent = nullptr);

    SettingsSection section() const { return m_section; }
    // Puts a view under the page's own content; the page takes it.
    void addContent(QWidget *view);
    // Null on pages without it.
    WindowSpacingSettings *windowSpacing() const { return m_spacing; }

private:
    SectionPageStandIn(SettingsSection section, Services services, const SettingsEnvironment &environment,
                       QWidget *content, QWidget *parent);

    SettingsSection m_section;
    QVBoxLayout *m_column = nullptr;
    WindowSpacingSettings *m_spacing = nullptr;
};

} // namespace Vorazar
