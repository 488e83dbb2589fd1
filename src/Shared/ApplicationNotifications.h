#pragma once

#include <QString>

namespace Vorazar::ApplicationNotifications {

// Posted on the application's notification centre (the one in AppControllerEnvironment) by the
// entry point. The sender is the object concerned, or none.

// This application became the active one (one of its windows took the focus).
inline const QString didBecomeActive = QStringLiteral("VorazarApplicationDidBecomeActive");
// This application stopped being the active one (the focus went to another program's window).
inline const QString didResignActive = QStringLiteral("VorazarApplicationDidResignActive");
// One of the application's own menus (or the settings window's menu bar) gained, lost or changed
// an item. The sender is the menu.
inline const QString menuDidChangeItem = QStringLiteral("VorazarMenuDidChangeItem");
// The application finished launching; posted once, after the controller exists.
inline const QString didFinishLaunching = QStringLiteral("VorazarApplicationDidFinishLaunching");
// One of the process's top-level windows is about to close (or be hidden by its close button).
inline const QString windowWillClose = QStringLiteral("VorazarWindowWillClose");
// One of the process's top-level windows became the key (focused) window.
inline const QString windowDidBecomeKey = QStringLiteral("VorazarWindowDidBecomeKey");
// The system woke from sleep. The workspace's didWake signal carries the same news; this name
// serves an injected feature-flag refresh centre.
inline const QString didWake = QStringLiteral("VorazarWorkspaceDidWake");
// What became of the settings file (SettingsFileNotice reads the user info).
inline const QString settingsFileNotice = QStringLiteral("VorazarSettingsFileNotice");

} // namespace Vorazar::ApplicationNotifications
