#pragma once

#include <functional>

namespace Vorazar {

// The update service as the application controller sees it.
class AppUpdateServiceInterface {
public:
    virtual ~AppUpdateServiceInterface() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // "Check for Updates…" is offered but disabled while this is false.
    virtual bool canCheckForUpdates() const { return false; }
    virtual void checkForUpdates() {}
    // An update is being checked, downloaded or installed; settings restores wait for it.
    virtual bool sessionInProgress() const { return false; }
    // Selects the default channel and automation again; nothing while a session runs.
    virtual void restoreDefaults() {}
    // The application quits: a verified update that waited for it is installed now.
    virtual void installPendingAtQuit() {}

    // Asked before an update is installed without the user; empty means never.
    std::function<bool()> canInstallAutomatically;
};

} // namespace Vorazar
