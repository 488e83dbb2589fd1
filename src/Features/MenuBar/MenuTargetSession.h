#pragma once

#include "Features/MenuBar/MenuTarget.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace Vorazar {

// The menu session of the menu-bar panel: opened while the panel shows, it keeps the window a
// menu action would arrange, rescanned on request.
class MenuTargetSession {
public:
    virtual ~MenuTargetSession() = default;

    // The target as last published; none while no window is known.
    virtual const std::optional<MenuTarget> &currentMenuTarget() const = 0;
    // The panel was shown / went away.
    virtual void prepareMenuTarget() = 0;
    virtual void releaseMenuTarget() = 0;
    // Asks for a scan and ends once the running scan has ended; at once while no session is open.
    virtual QCoro::Task<> refreshMenuTargetAsync() = 0;
};

} // namespace Vorazar
