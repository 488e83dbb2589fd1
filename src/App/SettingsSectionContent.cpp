#include "App/SettingsSectionContent.h"

#include "App/AnimationEventsGroup.h"
#include "App/AppearanceSettingsView.h"
#include "App/ApplicationNotifications.h"
#include "App/GeneralSettingsView.h"
#include "App/SectionPageStandIn.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Layouts/Settings/LayoutsSettingsView.h"
#include "Features/Settings/FeatureCatalog.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Shortcuts/Settings/ShortcutsSettingsView.h"
#include "Preferences/PreferencesStore.h"

#include <QWidget>

namespace Vorazar {

QWidget *makeSettingsSectionContent(SettingsSection section, AppController &controller,
                                    const SettingsEnvironment &environment, const SettingsPageServices *services)
{
    switch (section) {
    case SettingsSection::general:
        return new GeneralSettingsView(false, controller, environment);
    case SettingsSection::appearance:
        return new AppearanceSettingsView(controller, environment);
    case SettingsSection::about:
        return new GeneralSettingsView(true, controller, environment);
    case SettingsSection::layouts:
    case SettingsSection::tiling: {
        WindowManagerService *windows = &controller.windowManager();
        LayoutsSettingsView::Services layoutServices{
            controller.preferences(),
            controller.scheduler(),
            services ? services->recorder
                     : ShortcutRecorderContext{controller, controller.shortcutCaptureRegistry(),
                                               controller.shortcutCaptureEnvironment(), controller.scheduler(),
                                               controller.notifications(), ApplicationNotifications::didResignActive,
                                               std::nullopt},
            [windows] { return windows->interactionBackend().reduceMotion(); },
            controller.shortcutCaptureEnvironment().keyboardLayout};
        return new LayoutsSettingsView(std::move(layoutServices), environment,
                                       section == SettingsSection::tiling ? LayoutsSettingsView::Scope::tiling
                                                                          : LayoutsSettingsView::Scope::layouts);
    }
    case SettingsSection::shortcuts:
        if (services)
            return new ShortcutsSettingsView(controller, controller.preferences(), *services, environment);
        return new SectionPageStandIn(section, controller, environment);
    case SettingsSection::diagnostics: {
        auto *page = new SectionPageStandIn(section, controller, environment);
        if (auto *performance = makeSystemPerformanceGroup(controller, environment))
            page->addContent(performance);
        if (auto *events = makeAnimationEventsGroup(controller, environment))
            page->addContent(events);
        return page;
    }
    case SettingsSection::edgeSnap:
    case SettingsSection::snapIsland:
    case SettingsSection::commandTab:
    case SettingsSection::dockPreview:
    case SettingsSection::flickDock:
    case SettingsSection::aeroShake:
    case SettingsSection::missionControl:
        if (!feature(section))
            return new QWidget;
        return new SectionPageStandIn(section, controller, environment);
    }
    return new QWidget;
}

} // namespace Vorazar
