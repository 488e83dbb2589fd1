#include "App/AnimationEventsGroup.h"

#include "App/AppController.h"
#include "Features/Diagnostics/AnimationLogReader.h"
#include "Features/Settings/Views/AnimationLogSection.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Preferences/PreferencesStore.h"

#include <QLabel>

namespace Vorazar {

SettingsDisclosureGroup *makeAnimationEventsGroup(AppController &controller, const SettingsEnvironment &environment,
                                                  QWidget *parent)
{
    AnimationLogLaunchSink *log = controller.animationLog();
    if (!log)
        return nullptr;
    auto *section =
        new AnimationLogSection({controller.preferences().defaults(), controller.scheduler(),
                                 AnimationLogReader::loader(*log)},
                                environment);
    auto *group = new SettingsDisclosureGroup(
        makeSettingsText(QStringLiteral("Animation events"), environment.typography.controlTitle(), false), section,
        false, 8, parent);
    group->setObjectName(QStringLiteral("animationEvents"));
    return group;
}

} // namespace Vorazar
