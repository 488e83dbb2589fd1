#pragma once

#include "Features/Updates/SoftwareUpdater.h"

#include <functional>

namespace Vorazar {

class Scheduler;
class UserDefaults;

// What the application's updater is made with; each reference must outlive the updater.
struct StandardSoftwareUpdaterEnvironment {
    UserDefaults &defaults;
    Scheduler &scheduler;
    QString cacheHome; // the XDG cache home
    QString bundleIdentifier; // the running copy's
    // Starts the newly installed copy, which takes over from this one.
    std::function<void()> relaunch;
    std::function<void(const QString &)> log;
};

// The updater's standard interface: a plain dialog that offers an update (the offer's text as
// plain text) and a message for a check that found nothing or failed.
SoftwareUpdater::Interface standardSoftwareUpdaterInterface(const UpdateVersionDisplay *versionDisplay);

// Makes our updater over the network, with the system's package installer (through pkexec, or
// apt-get itself as root) and the standard interface.
SoftwareUpdaterFactory standardSoftwareUpdaterFactory(StandardSoftwareUpdaterEnvironment environment);

} // namespace Vorazar
