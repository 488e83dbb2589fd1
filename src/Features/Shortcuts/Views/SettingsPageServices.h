#pragma once

#include "Features/Shortcuts/RivalAppInventory.h"
#include "Features/Shortcuts/SystemShortcut.h"
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"

#include <QList>
#include <QString>

#include <functional>

namespace Vorazar {

namespace Platform {
class SymbolicHotKeys;
}

class KeyboardLayoutMonitor;
class SystemShortcutMonitor;

// The application's services that settings pages use beyond the controller, made once by the
// application and handed to every page it routes to (and to the practice desktop's panel).
struct SettingsPageServices {
    // What every recorder on a page is built with; its registry names the recorder that records.
    ShortcutRecorderContext recorder;
    // The one list of the combinations the system and other programs hold.
    SystemShortcutMonitor &systemShortcuts;
    // The current keyboard layout; none: the pages never hear of a layout change.
    KeyboardLayoutMonitor *keyboardLayout = nullptr;
    // Asked afresh (invalidated) whenever a page checks the system's shortcuts again; none on a
    // desktop without it.
    Platform::SymbolicHotKeys *symbolicHotKeys = nullptr;
    // The rival window managers now, this application left out; none: no rival checks.
    std::function<QList<RivalAppSnapshot>()> rivalSnapshots;
    // Posted on the recorder's notification centre when the application becomes active.
    QString didBecomeActive;
    // The system's shortcuts read now, without the monitor's delay; none: an empty list.
    std::function<QList<SystemShortcut>()> loadSystemShortcuts = {};
    // Posted on the recorder's notification centre when an item of the application's menus changes.
    QString menuDidChangeItem = {};
};

} // namespace Vorazar
