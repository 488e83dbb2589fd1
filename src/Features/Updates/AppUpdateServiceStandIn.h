#pragma once

#include "Features/Updates/AppUpdateServiceInterface.h"

namespace Vorazar {

// Stands in for the update service until it exists: it checks for nothing and installs nothing;
// it only remembers whether it was started.
class AppUpdateServiceStandIn final : public AppUpdateServiceInterface {
public:
    void start() override { m_started = true; }
    void stop() override { m_started = false; }
    bool isStarted() const { return m_started; }

private:
    bool m_started = false;
};

} // namespace Vorazar
