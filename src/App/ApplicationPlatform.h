#pragma once

#include "App/AppController.h"
#include "Features/Shortcuts/RivalAppInventory.h"
#include "Shared/Signal.h"

#include <QString>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
class SymbolicHotKeys;
} // namespace Platform

class Scheduler;

// The desktop the whole application runs on, made once by the entry point: the X server named
// by the display, or the simulated desktop. It owns every platform object the controller needs.
class ApplicationPlatform {
public:
    virtual ~ApplicationPlatform();

    // The X11 backend over the display (empty: $DISPLAY), with global hot keys and the keyboard
    // layout on a connection of their own. `executablePath` is what the login item starts. With a
    // scheduler it also makes overlay panels once Qt runs on that display. `keyVerdictBound` is how
    // long the key tap holds a key for this process's answer before letting it go and ending the
    // tap's session (none: the tap's own 250 ms); tests on a loaded machine give a longer one.
    static std::expected<std::unique_ptr<ApplicationPlatform>, QString>
    connectX11(const QString &displayName, const QString &executablePath, Scheduler *scheduler = nullptr,
               std::optional<std::chrono::milliseconds> keyVerdictBound = std::nullopt);
    // The simulated desktop with a few applications and windows, so menu actions have something
    // to arrange. `currentProcessIdentifier` is this process on that desktop.
    // Whether an X connection to the display can be opened at all (it is closed again at once).
    static bool canOpenX11Display(const QString &displayName);
    static std::unique_ptr<ApplicationPlatform> simulated(Scheduler &scheduler, std::int32_t currentProcessIdentifier);

    virtual AppControllerPlatform controllerPlatform() = 0;
    virtual Platform::KeyboardLayout &keyboardLayout() = 0;
    // The system's shortcut tables and the hot keys in force, for the system shortcut catalogue.
    virtual Platform::SymbolicHotKeys &symbolicHotKeys() = 0;
    // Where other window managers are looked for: installed applications, key taps, their domains.
    virtual RivalAppInventory::Sources rivalApps() = 0;
    // A short description for the start-up line ("X11 display :1", "simulated desktop").
    virtual QString description() const = 0;

    // Starts following the desktop (workspace notifications, the keyboard); false when it
    // cannot. stop() undoes it; safe to call twice.
    virtual bool start() = 0;
    virtual void stop() = 0;

    // The display connection broke; nothing more will work.
    Signal<> connectionLost;
};

} // namespace Vorazar
