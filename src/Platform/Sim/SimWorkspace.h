#pragma once

#include "Platform/Workspace.h"

namespace Vorazar {

class SimDesktop;

// Running applications of the Sim desktop. The desktop emits the notifications as its model
// changes (activation, launch, termination, Space and screen changes).
class SimWorkspace final : public Platform::Workspace {
    Q_OBJECT
public:
    explicit SimWorkspace(SimDesktop &desktop)
        : m_desktop(desktop)
    {
    }

    std::int32_t currentProcessIdentifier() const override;
    QList<Platform::RunningApplication> runningApplications() const override;
    std::optional<Platform::RunningApplication> application(std::int32_t processIdentifier) const override;
    std::optional<std::int32_t> frontmostApplication() const override;
    bool activate(std::int32_t processIdentifier) override;
    bool hide(std::int32_t processIdentifier) override;
    bool unhide(std::int32_t processIdentifier) override;
    bool terminate(std::int32_t processIdentifier) override;

private:
    SimDesktop &m_desktop;
};

} // namespace Vorazar
