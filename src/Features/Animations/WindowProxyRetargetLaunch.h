#pragma once

#include "Features/Diagnostics/WindowAnimationFailureReason.h"

#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace Vorazar {

// The motion a frozen proxy resumes toward a new target: launched, with what the rest of the
// run needs (the payload), or unavailable with the reason the proxy cannot be continued.
template <typename Launched>
class WindowProxyRetargetLaunch {
public:
    static WindowProxyRetargetLaunch launched(Launched payload)
    {
        return WindowProxyRetargetLaunch(
            std::variant<Launched, WindowAnimationFailureReason>(std::in_place_index<0>, std::move(payload)));
    }
    static WindowProxyRetargetLaunch unavailable(WindowAnimationFailureReason reason)
    {
        return WindowProxyRetargetLaunch(
            std::variant<Launched, WindowAnimationFailureReason>(std::in_place_index<1>, reason));
    }

    bool isLaunched() const { return m_value.index() == 0; }
    // Only when launched.
    const Launched *payload() const { return std::get_if<0>(&m_value); }
    // Only when unavailable.
    std::optional<WindowAnimationFailureReason> unavailableReason() const
    {
        if (const auto *reason = std::get_if<1>(&m_value))
            return *reason;
        return std::nullopt;
    }

    // An unavailable launch is tried once more; a launched one is never launched twice.
    WindowProxyRetargetLaunch afterSettlement(const std::function<WindowProxyRetargetLaunch()> &retry) const
    {
        return isLaunched() ? *this : retry();
    }

    bool operator==(const WindowProxyRetargetLaunch &) const = default;

private:
    explicit WindowProxyRetargetLaunch(std::variant<Launched, WindowAnimationFailureReason> value)
        : m_value(std::move(value))
    {
    }

    std::variant<Launched, WindowAnimationFailureReason> m_value;
};

namespace WindowProxyRetargetMotion {

// The resumed motion's duration in seconds: the request's within 0.06 ... 0.45, 0.06 for not a
// number.
double duration(double requested);

} // namespace WindowProxyRetargetMotion

} // namespace Vorazar
