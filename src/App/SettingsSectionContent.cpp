/*
 * Connects the application controller to the settings pages, the menu-bar panel and the practice
 * panel, none of which is handed more than a Services struct. The functions ending in Services
 * fill those structs with references, with values read once, and with lambdas that ask the
 * controller again on each call. Page creation runs through makeSettingsSectionContent, which the
 * settings window and the practice panel reach through their makeSectionPage lambdas, the latter
 * adding its practice context. The lambdas hold the controller or one of its services by address,
 * so these must outlive whatever receives the structs.
 */
#include "App/SettingsSectionContent.h"

#include "App/AppController.h"
#include "Features/Animations/Views/AppearanceSettingsView.h"
#include "Shared/ApplicationNotifications.h"
#include "Features/Updates/Views/AppVariantSwitchButton.h"
#include "Features/Settings/General/GeneralSettingsView.h"
#include "App/LaunchAtLoginService.h"
#include "App/SectionPageStandIn.h"
#include "App/UserFacingErrorAlert.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Diagnostics/Monitors/SystemPerformanceDiagnostics.h"
#include "Features/Diagnostics/Views/DiagnosticsSettingsView.h"
#include "Features/Layouts/Settings/LayoutsSettingsView.h"
#include "Features/Settings/FeatureCatalog.h"
#include "Features/Settings/FeaturePages/FeatureSettingsView.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Shortcuts/Settings/ShortcutsSettingsView.h"
#include "Features/Updates/AppUpdateService.h"
#include "Features/Updates/AppVariantCoordinatorInterface.h"
#include "Features/Updates/Views/AboutSettingsView.h"
#include "Preferences/PreferencesStore.h"

#include <QWidget>

namespace Vorazar {

namespace {

// What the recorders of a page are made with when the application gave the pages no services.
ShortcutRecorderContext recorderContext(AppController &controller, std::optional<PracticeSettingsContext> practice)
{
    // The initialisers are positional, so their order has to follow the struct's members. The
    // practice context arrives by value and is moved on; an empty one gives recorders that belong
    // to no practice panel.
    return {controller,
            controller.shortcutCaptureRegistry(),
            controller.shortcutCaptureEnvironment(),
            controller.scheduler(),
            controller.notifications(),
            ApplicationNotifications::didResignActive,
            std::move(practice)};
}

// The window service's reading of the desktop's reduce-motion setting; off where it has none.
std::function<bool()> reduceMotionReading(AppController &controller)
{
    // The pointer is captured instead of a reference to the reading itself, so the backend is
    // looked up again on each call. The window service must outlive the returned function.
    WindowManagerService *windows = &controller.windowManager();
    return [windows] {
        const std::function<bool()> &read = windows->interactionBackend().reduceMotion;
        // Calling an empty std::function throws, so the test comes first and an absent reading
        // counts as false.
        return read && read();
    };
}

} // namespace

DiagnosticsSettingsView::Services diagnosticsPageServices(AppController &controller)
{
    // Designated initialisers have to keep the order in which the struct declares its members, or
    // the code does not compile. The development flag is evaluated here, once, whereas the probe
    // factory and the motion reading run when the page calls them. The pointer form of
    // dynamic_cast yields null for a monitor of another type instead of throwing.
    return {.host = controller,
            .recorder = controller.issueDemo(),
            .permissions = controller.permissions(),
            .defaults = controller.preferences().defaults(),
            .scheduler = controller.scheduler(),
            .makeProbe = [&controller](QObject *parent) { return controller.makeVirtualDisplayProbe(parent); },
            .isDevelopmentCopy = controller.isDevelopmentCopy(),
            .reduceMotion = reduceMotionReading(controller),
            // A test's stand-in monitor has no panel.
            .performance = dynamic_cast<SystemPerformanceDiagnostics *>(&controller.performanceDiagnostics()),
            .animationLog = controller.animationLog()};
}

SwitcherPriorityAppsSettingsView::Services switcherPriorityAppsServices(AppController &controller)
{
    // Availability is passed as a function and not as a value, so a change made while the editor
    // is open shows at its next call.
    return {.preferences = controller.preferences(),
            .workspace = controller.workspace(),
            .applicationFiles = controller.applicationFiles(),
            .isAvailable = [&controller] { return controller.isFeatureAvailable(ProductFeature::commandTab); }};
}

GeneralSettingsView::Services generalPageServices(AppController &controller)
{
    // Reading the login item goes straight to the service, but changing it goes through the
    // controller. The pointer is captured by value because this local variable is gone by the time
    // the page calls the function.
    LaunchAtLoginService *loginItem = &controller.launchAtLogin();
    return {.host = controller,
            .preferences = controller.preferences(),
            .permissions = controller.permissions(),
            .analytics = controller.analytics(),
            .notifications = controller.notifications(),
            .loginItemEnabled = [loginItem] { return loginItem->isEnabled(); },
            .setLaunchAtLogin = [&controller](bool enabled) { controller.setLaunchAtLogin(enabled); },
            .presentOnboarding = [&controller] { controller.presentOnboarding(); },
            .isDevelopment = loginItem->isDevelopment()};
}

AppVariantSwitchButton::Services switchCopyServices(AppController &controller)
{
    return {.variants = controller.variantCoordinator(), .recorder = controller.issueDemo()};
}

AboutSettingsView::Services aboutPageServices(AppController &controller)
{
    // Read once and captured by value, so the page and a switch button made later work with the
    // same answer.
    const bool isDevelopment = controller.launchAtLogin().isDevelopment();
    return {.host = controller,
            .variants = controller.variantCoordinator(),
            .recorder = controller.issueDemo(),
            .makeSwitchCopyButton =
                [&controller, isDevelopment] {
                    // The button gets its own fresh set of services and no parent, so the caller
                    // has to place it in a widget or delete it.
                    return new AppVariantSwitchButton(switchCopyServices(controller), isDevelopment);
                },
            .updates = controller.updateService(),
            .isDevelopment = isDevelopment};
}

SettingsRestoreMenu::Services restoreMenuServices(AppController &controller, bool isDevelopment)
{
    // The development flag comes from the caller, unlike the other entries: the settings window
    // passes on the one it was given, and the practice panel asks the controller.
    return {.preferences = controller.preferences(),
            .updates = controller.updates(),
            .shortcutRecorderActive = controller.shortcutRecorderActive,
            .setLaunchAtLogin = [&controller](bool enabled) { controller.setLaunchAtLogin(enabled); },
            .isDevelopment = isDevelopment,
            .userGrantsPermissions = controller.userGrantsPermissions()};
}

SettingsRootView::Services settingsRootServices(AppController &controller, bool isDevelopment,
                                                const SettingsPageServices *pages)
{
    // The pages pointer is copied into the page factory, which runs whenever the view wants a
    // section. What it points to must therefore live as long as the view; null is allowed and is
    // passed on as it is.
    return {
        .host = controller,
        .preferences = controller.preferences(),
        .permissions = controller.permissions(),
        .applicationWillChange = controller.objectWillChange,
        .sidebarVisibility = [&controller] { return controller.featureSidebarVisibility.value(); },
        .hasCounterpart = [&controller] { return controller.variantCoordinator().hasCounterpart(); },
        .restoreMenu = restoreMenuServices(controller, isDevelopment),
        .makeSectionPage =
            [&controller, pages](SettingsSection section, const SettingsEnvironment &environment) {
                // No practice context is given, so the default empty one applies and the page
                // takes its ordinary settings window form.
                return makeSettingsSectionContent(section, controller, environment, pages);
            },
        .searchRequest = controller.settingsSearchRequestID,
        .consumeSearchRequest = [&controller](const QUuid &id) { controller.consumeSettingsSearchRequest(id); },
        .presentUserFacingError = [&controller](QWidget *window) { controller.userFacingErrorAlert().present(window); },
        .userFacingErrorAlert = [&controller] { return controller.userFacingErrorAlert().alert(); }};
}

MenuBarContentView::Services menuBarPanelServices(AppController &controller)
{
    // There may be no update service. The pointer is tested before the address of its signal is
    // taken, and the panel then receives null.
    AppUpdateService *updateService = controller.updateService();
    return {
        .preferences = controller.preferences(),
        .permissions = controller.permissions(),
        .recorder = controller.issueDemo(),
        .scheduler = controller.scheduler(),
        .updates = controller.updates(),
        .updatesWillChange = updateService ? &updateService->objectWillChange : nullptr,
        .variants = controller.variantCoordinator(),
        .menuSession = controller,
        .lastActionDescription = controller.windowManager().lastActionDescription(),
        .applicationWillChange = controller.objectWillChange,
        .reduceMotion = reduceMotionReading(controller),
        .operationalStatus = [&controller] { return controller.operationalStatus(); },
        .canPerformActions = [&controller] { return controller.canPerformActions(); },
        .canPerform = [&controller](WindowAction action) { return controller.canPerform(action); },
        .perform = [&controller](WindowAction action) { controller.perform(action); },
        .isFeatureAvailable = [&controller](ProductFeature feature) { return controller.isFeatureAvailable(feature); },
        .tileableWindowCount = [&controller] { return controller.tileableWindowCount.value(); },
        .canPresentOnboarding = [&controller] { return controller.canPresentOnboarding(); },
        .presentOnboarding = [&controller] { controller.presentOnboarding(); },
        .canMarkPlacementIssue = [&controller] { return controller.canMarkPlacementIssue(); },
        .markPlacementIssue = [&controller] { controller.markPlacementIssue(); },
        .showMainWindow = [&controller] { controller.showMainWindow(); },
        .switchCopyState =
            [&controller] {
                // The state is worked out from services made for this one call, without creating a
                // button, so the panel can ask for it as often as it likes.
                return AppVariantSwitchButton::state(switchCopyServices(controller),
                                                     controller.launchAtLogin().isDevelopment());
            }};
}

MenuBarExtra::Services menuBarExtraServices(AppController &controller)
{
    // The panel's services are nested in the extra's, so the lifetime rule for the controller
    // covers both. The tray message check is handed over as a function pointer and not called
    // here, and the screens are asked for on each call, so a monitor plugged in later is found.
    return {.panel = menuBarPanelServices(controller),
            .presentation = [&controller] { return controller.menuBarPresentation(); },
            .placementIssueMarked = controller.placementIssueMarked,
            .placementRefused = controller.placementRefusalsToTell(),
            .placementLandedLate = controller.lateLandingsToTell(),
            .notifications = controller.notifications(),
            .scheduler = controller.scheduler(),
            .trayMessagesShow = &MenuBarExtra::sessionShowsTrayMessages,
            .screens = [&controller] { return controller.windowManager().screenGeometry().screens(); }};
}

PracticeConfigurationPanel::Services practicePanelServices(AppController &controller)
{
    // Much the same wiring as for the settings window, except that the page services and the
    // practice context reach the page factory as arguments from the panel with each call, instead
    // of being captured here.
    return {
        .preferences = controller.preferences(),
        .permissions = controller.permissions(),
        .applicationWillChange = controller.objectWillChange,
        .featureSidebarVisibility = controller.featureSidebarVisibility,
        .shortcutRecorderActive = controller.shortcutRecorderActive,
        .makeSectionPage =
            [&controller](SettingsSection section, const SettingsEnvironment &environment,
                          const SettingsPageServices *services, PracticeSettingsContext practice) {
                // The context was received by value, so moving it on spares a copy.
                return makeSettingsSectionContent(section, controller, environment, services, std::move(practice));
            },
        .restoreMenu = restoreMenuServices(controller, controller.isDevelopmentCopy()),
        // Also with no error: an alert whose error was taken back closes.
        .presentUserFacingError = [&controller](QWidget *window) { controller.userFacingErrorAlert().present(window); },
        .keyboardLayout = controller.keyboardLayout().platform(),
        .pages = controller.settingsPageServices()};
}

// No branch hands a page a parent widget, so the caller has to take ownership of the result. Every
// path returns a widget, which spares callers a null check.
QWidget *makeSettingsSectionContent(SettingsSection section, AppController &controller,
                                    const SettingsEnvironment &environment, const SettingsPageServices *services,
                                    std::optional<PracticeSettingsContext> practice)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a section added without a page.
    switch (section) {
    case SettingsSection::general:
        return new GeneralSettingsView(generalPageServices(controller), environment, nullptr, practice);
    case SettingsSection::appearance:
        return new AppearanceSettingsView(
            {controller, controller.preferences(), controller.permissions(), reduceMotionReading(controller)},
            environment, nullptr, practice);
    case SettingsSection::about:
        return new AboutSettingsView(aboutPageServices(controller), environment, nullptr, practice);
    case SettingsSection::layouts:
    // Both sections share one view, and the scope passed below tells them apart. The braces are
    // needed because a later case label may not jump past the initialisation of a local variable.
    case SettingsSection::tiling: {
        // A recorder context supplied by the caller wins over one made here. The view gets the
        // practice context only through that recorder, so when services are given, they must
        // already carry it; the practice argument is then not looked at.
        LayoutsSettingsView::Services layoutServices{controller.preferences(),
                                                     controller.scheduler(),
                                                     controller.keyboardLayout().platform(),
                                                     services ? services->recorder
                                                              : recorderContext(controller, practice),
                                                     reduceMotionReading(controller),
                                                     services};
        return new LayoutsSettingsView(std::move(layoutServices), environment,
                                       section == SettingsSection::tiling ? LayoutsSettingsView::Scope::tiling
                                                                          : LayoutsSettingsView::Scope::layouts);
    }
    case SettingsSection::shortcuts:
        // The view takes the services by dereferencing the pointer, so this test has to come
        // first.
        if (services)
            return new ShortcutsSettingsView(controller, controller.preferences(), *services, environment);
        return new SectionPageStandIn(
            section, {controller, controller.preferences(), controller.scheduler(), controller.userGrantsPermissions()},
            environment);
    case SettingsSection::diagnostics:
        return new DiagnosticsSettingsView(diagnosticsPageServices(controller), environment, nullptr, practice);
    case SettingsSection::commandTab:
    case SettingsSection::edgeSnap:
    case SettingsSection::snapIsland:
    case SettingsSection::dockPreview:
    case SettingsSection::flickDock:
    case SettingsSection::aeroShake:
    case SettingsSection::missionControl:
        // These sections share one view and differ only by their catalog descriptor. The lookup
        // can come back empty, so it is tested before it is dereferenced.
        if (const auto descriptor = feature(section)) {
            return new FeatureSettingsView(
                *descriptor, controller,
                {controller.preferences(), services ? services->recorder : recorderContext(controller, practice),
                 ApplicationNotifications::didBecomeActive,
                 [&controller, environment] {
                     // Runs only when the page asks for the editor, possibly after this function
                     // has returned. The environment is therefore captured as a copy, while the
                     // controller is held by reference and has to live on.
                     return new SwitcherPriorityAppsSettingsView(switcherPriorityAppsServices(controller), environment);
                 },
                 // The platform's reading, the desktop's own setting on X11.
                 reduceMotionReading(controller)},
                environment);
        }
        return new QWidget;
    }
    // Reached only when the value matches none of the labels above, for instance a number cast to
    // the enum.
    return new QWidget;
}

} // namespace Vorazar
