#pragma once

#include "Platform/Workspace.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

// An application that the menu actions may target, as the controller remembers it.
class MenuTargetApplication {
public:
    virtual ~MenuTargetApplication() = default;

    virtual std::int32_t processIdentifier() const = 0;
    virtual Platform::ActivationPolicy activationPolicy() const = 0;
    virtual bool isTerminated() const = 0;
    virtual std::optional<QString> localizedName() const = 0;
    virtual std::optional<QImage> icon() const = 0;
};

// A running application of the workspace, answered from the record read when it was made.
class WorkspaceMenuTargetApplication final : public MenuTargetApplication {
public:
    explicit WorkspaceMenuTargetApplication(Platform::RunningApplication application)
        : m_application(std::move(application))
    {
    }

    std::int32_t processIdentifier() const override { return m_application.processIdentifier; }
    Platform::ActivationPolicy activationPolicy() const override { return m_application.activationPolicy; }
    bool isTerminated() const override { return m_application.isTerminated; }
    std::optional<QString> localizedName() const override { return m_application.localizedName; }
    std::optional<QImage> icon() const override
    {
        return m_application.icon.isNull() ? std::nullopt : std::optional<QImage>(m_application.icon);
    }

private:
    Platform::RunningApplication m_application;
};

} // namespace Vorazar
