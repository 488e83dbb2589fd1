/*
 * Reads the platform services a practice stage needs out of the environment once and returns a
 * factory that builds each stage controller from that set plus the preferences, permissions and
 * hooks of the call.
 */
#include "App/PracticeDesktopFactory.h"

#include "App/AppVariant.h"
#include "App/ApplicationShell.h"
#include "Features/Onboarding/Stage/OnboardingStageController.h"

namespace Vorazar {

OnboardingStageFactory practiceDesktopFactory(const AppControllerEnvironment &environment,
                                              KeyboardLayoutMonitor &keyboardLayout, SwitcherIconColorCache *iconColors)
{
    const AppControllerPlatform &platform = environment.platform;
    // Both are dereferenced below, so lacking either one gives an empty factory, which callers
    // must test before calling.
    if (!platform.stagePresentation || !platform.sounds)
        return {};
    // The lambda below keeps this address, so the shell must outlive every controller built here.
    ApplicationShell *shell = &environment.shell;
    OnboardingStageSystem system{
        .scheduler = environment.scheduler,
        .notifications = environment.notifications,
        .displays = platform.displays,
        .workspace = platform.workspace,
        .presentation = *platform.stagePresentation,
        .sounds = *platform.sounds,
        .activateApplication =
            [shell] {
                shell->setActivationPolicy(Platform::ActivationPolicy::regular);
                shell->activateIgnoringOtherApps();
            },
        .reduceMotion = platform.reduceMotion,
        .keyboard = {.localKeys = platform.localKeyMonitor,
                     .keyboardTap = platform.keyboardTap,
                     .modifierState = platform.modifierState,
                     .hotKeysInForce = platform.symbolicHotKeys},
        .keyboardLayout = keyboardLayout,
        .applicationName = AppVariant{environment.isDevelopment}.applicationSupportName(),
        .iconColors = iconColors,
    };
    // Captures a copy of the set, so the factory stays usable after this function's local is gone.
    return [system](PreferencesStore &preferences, PermissionService &permissions, OnboardingStageHooks hooks) {
        return std::make_unique<OnboardingStageController>(preferences, permissions, std::move(hooks), system);
    };
}

} // namespace Vorazar
