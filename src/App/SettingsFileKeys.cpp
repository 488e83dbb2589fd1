/*
 * Joins the preference store's own keys with those that the update, onboarding, settings window
 * and animation log code keep beside them, as one list.
 */
#include "App/SettingsFileKeys.h"

#include "App/AnalyticsOnboardingKeys.h"
#include "Features/Diagnostics/AnimationLogStore.h"
#include "Features/Settings/Root/SettingsRootView.h"
#include "Features/Updates/AppUpdateService.h"
#include "Features/Updates/SoftwareUpdater.h"
#include "Preferences/PreferencesStore.h"

namespace Vorazar {

const QStringList &settingsFileKeys()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid and later calls cost nothing.
    static const QStringList keys = PreferencesStore::storedKeys()
        + QStringList{QString::fromLatin1(SoftwareUpdater::checksKey),
                      QString::fromLatin1(SoftwareUpdater::downloadsKey),
                      QString::fromLatin1(SoftwareUpdater::lastCheckKey),
                      QString::fromLatin1(AppUpdateService::channelKey),
                      onboardingCompletionPendingKey,
                      SettingsRootView::selectionKey,
                      QString::fromLatin1(AnimationLogStore::clearedThroughKey)};
    return keys;
}

} // namespace Vorazar
