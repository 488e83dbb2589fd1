#pragma once

#include <QCoro/QCoroTask>

namespace Vorazar {

// Makes sure only one copy of the application runs (the installed or the development one).
class AppVariantCoordinatorInterface {
public:
    virtual ~AppVariantCoordinatorInterface() = default;
    // Main thread. True: this copy may start. False: the coordinator has dealt with the refusal
    // (told the user, asked the application to quit).
    virtual QCoro::Task<bool> prepareForLaunch() = 0;
    // The other copy is installed, so the menu offers to switch to it.
    virtual bool hasCounterpart() const { return false; }
    virtual void switchApp() {}
    // The development copy takes the installed copy's settings and restarts (after asking).
    virtual void copyInstalledSettings() {}
};

} // namespace Vorazar
