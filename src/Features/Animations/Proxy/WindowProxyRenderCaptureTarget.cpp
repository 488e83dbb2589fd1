/*
 * Ties a capture target to what the window list reports: observe() awaits a list read,
 * observation() picks the window's entry out of it, and accepts() judges that entry against the
 * target. Identity is compared exactly, while frames go through the policy's tolerance.
 */
#include "Features/Animations/Proxy/WindowProxyRenderCaptureTarget.h"

#include "Platform/ScreenCapture.h"
#include "Platform/WindowServer.h"

namespace Vorazar {

bool WindowProxyRenderCaptureTarget::matches(const WindowProxyRenderCaptureTarget &other) const
{
    return windowID == other.windowID && ownerProcessIdentifier == other.ownerProcessIdentifier
        && WindowProxyRenderCapturePolicy::accepts(frame, other.frame);
}

bool WindowProxyRenderCaptureTarget::accepts(const std::optional<Observation> &observation) const
{
    // An entry without an owner is reported as owner 0; asking for an owner above 0 keeps it from
    // matching a target whose owner was never set.
    return observation && ownerProcessIdentifier > 0 && observation->windowID == windowID
        && observation->ownerProcessIdentifier == ownerProcessIdentifier
        && WindowProxyRenderCapturePolicy::accepts(observation->frame, frame);
}

std::optional<WindowProxyRenderCaptureTarget::Observation>
WindowProxyRenderCaptureTarget::observation(const QList<Platform::WindowServerWindow> &entries) const
{
    for (const auto &entry : entries) {
        if (entry.number != std::int64_t(windowID))
            continue;
        // Without bounds there is no frame to judge, so the search ends here and later entries are
        // not tried.
        if (!entry.bounds)
            return std::nullopt;
        return Observation{windowID, std::int32_t(entry.ownerProcessIdentifier.value_or(0)), *entry.bounds};
    }
    return std::nullopt;
}

QCoro::Task<std::optional<WindowProxyRenderCaptureTarget::Observation>>
WindowProxyRenderCaptureTarget::observe(Platform::ScreenCapture &capture) const
{
    const WindowProxyRenderCaptureTarget self = *this; // the caller's target may be gone on resumption
    auto reading = capture.copyWindowList(Platform::WindowListOption::includingWindow
                                              | Platform::WindowListOption::excludeDesktopElements,
                                          self.windowID);
    const auto entries = co_await reading;
    // A failed read ends like a missing window: no observation, which accepts() refuses.
    if (!entries)
        co_return std::nullopt;
    co_return self.observation(*entries);
}

} // namespace Vorazar
