#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

namespace Platform {
class Displays;
class KeyboardLayout;
class ScreenCapture;
class ScreenStreams;
class WindowServer;
class Workspace;
} // namespace Platform

class IssueDemoRecorder;
class LogSink;
class PermissionService;
class PreferencesStore;
class Scheduler;
class WindowManagerService;

// What the application's issue-demo recorder films and reads; each must outlive the recorder.
struct IssueDemoRecorderSystem {
    const PreferencesStore &preferences;
    PermissionService &permissions;
    // False where screen capture is a capability of the display server, not a permission.
    bool screenCaptureIsAPermission = true;
    WindowManagerService &windowManager;
    Platform::Workspace &workspace;
    Platform::Displays &displays;
    Platform::ScreenCapture &screenCapture;
    Platform::ScreenStreams &screenStreams;
    Scheduler &scheduler;
    // Where the session's log lines are written and exported from.
    LogSink &log;
    // "Vorazar" or "Vorazar Dev".
    QString applicationSupportName;
    // None: <XDG data home>/<applicationSupportName>/Issue Demos.
    std::optional<QString> rootDirectory;
    // Names shortcut keys in the settings snapshot; none: the built-in key names.
    const Platform::KeyboardLayout *keyboardLayout = nullptr;
    // The desktop's Reduce Motion setting; none: off.
    std::function<bool()> reduceMotion;
    // A window server for the snapshots' background listing; none: they list on the main thread.
    std::function<std::unique_ptr<Platform::WindowServer>()> makeWindowServer;
};

// The recorder over the display streams with the H.264 writer, the files on disk and the
// permission service; it owns those parts and ends before them.
std::shared_ptr<IssueDemoRecorder> makeIssueDemoRecorder(IssueDemoRecorderSystem system);

} // namespace Vorazar
