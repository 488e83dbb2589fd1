/*
 * Tracks freshness by a sequence number that moves on with every render and every invalidation, so
 * a copy made for an earlier render is recognised by its old number and ignored.
 */
#include "Features/Animations/Proxy/WindowProxyRenderFreshness.h"

namespace Vorazar {

std::uint64_t WindowProxyRenderFreshness::begin(const QSet<std::uint32_t> &displays)
{
    ++sequence;
    hasFrame = true;
    pendingDisplays = displays;
    return sequence;
}

void WindowProxyRenderFreshness::installed(const QSet<std::uint32_t> &displays, std::uint64_t installedSequence)
{
    if (installedSequence != sequence || !hasFrame)
        return;
    pendingDisplays.subtract(displays);
}

void WindowProxyRenderFreshness::invalidate()
{
    ++sequence;
    hasFrame = false;
    pendingDisplays.clear();
}

} // namespace Vorazar
