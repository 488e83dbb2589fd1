/*
 * Builds the services the settings pages need around a controller, a keyboard layout and a
 * symbolic hot key source, along with a system shortcut monitor made for them. One loader goes to
 * both the monitor and the services, so both read the system's shortcuts from the same source. The
 * loader keeps the addresses of the layout and the hot keys, so these have to outlive the returned
 * pair.
 */
#pragma once

#include "App/AppController.h"
#include "Features/Shortcuts/SystemShortcutCatalog.h"
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Features/Shortcuts/Views/SettingsPageServices.h"
#include "Shared/ApplicationNotifications.h"

#include <memory>

namespace Vorazar {

// The settings pages' services over the X11 platform's keyboard layout and symbolic hot keys,
// with a system shortcut monitor of their own. The services go before the monitor.
struct X11SettingsPageServices {
    // Members are destroyed in reverse order: declared first, the monitor is still there while the
    // services built on it go.
    std::unique_ptr<SystemShortcutMonitor> monitor;
    std::unique_ptr<SettingsPageServices> services;
};

inline X11SettingsPageServices makeX11SettingsPageServices(AppController &controller,
                                                           const Platform::KeyboardLayout &layout,
                                                           Platform::SymbolicHotKeys &hotKeys, Scheduler &scheduler,
                                                           NotificationCenter &notifications)
{
    ShortcutCaptureEnvironment capture = controller.shortcutCaptureEnvironment();
    // Addresses are captured, as the loader is called after this function's reference parameters
    // are gone.
    auto load = [hotKeys = &hotKeys, layout = &layout] {
        return SystemShortcutCatalog::load(*hotKeys, {layout, QStringList{}, QStringLiteral("Vorazar")});
    };
    X11SettingsPageServices made;
    made.monitor = std::make_unique<SystemShortcutMonitor>(scheduler, notifications, QStringList{},
                                                           SystemShortcutMonitor::defaultDelaySeconds, load);
    // Comes after the monitor, which is dereferenced here.
    made.services = std::make_unique<SettingsPageServices>(
        SettingsPageServices{{controller, controller.shortcutCaptureRegistry(), capture, scheduler, notifications,
                              ApplicationNotifications::didResignActive, std::nullopt},
                             *made.monitor,
                             nullptr,
                             &hotKeys,
                             {},
                             ApplicationNotifications::didBecomeActive,
                             load,
                             ApplicationNotifications::menuDidChangeItem});
    return made;
}

} // namespace Vorazar
