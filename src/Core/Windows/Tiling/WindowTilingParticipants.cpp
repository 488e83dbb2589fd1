// Whether the participants of a tiling run can still be placed: part of WindowTilingCoordinator.
// Asked before the run reads any frame and again after its stage was prepared.

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/Tiling/WindowTilingHost.h"
#include "Platform/WindowServer.h"

namespace Vorazar {

// The first value says whether every window can be placed, the second whether all of them also
// suit the proxy. Of three placeable targets with one unfit for the proxy, the result is {true,
// false}; a single unplaceable one gives {false, false}, and two empty lists give {true, true}.
QCoro::Task<std::pair<bool, bool>>
WindowTilingCoordinator::tilingParticipantEligibility(WeakHandle handle, QList<WindowDescriptor> windows,
                                                      QList<WindowAccessibilityTarget> targets, QUuid identifier,
                                                      std::stop_token token)
{
    constexpr std::pair<bool, bool> refused{false, false};
    if (windows.size() != targets.size())
        co_return refused;
    // Captures by reference stay valid across the awaits because the parameters live in the
    // coroutine frame.
    const auto current = [&](const WindowTilingCoordinator &coordinator) {
        return !token.stop_requested() && coordinator.m_frameAnimation.isCurrent(identifier);
    };
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator)
        co_return refused;
    bool proxyCompatible = true;
    for (const WindowAccessibilityTarget &target : std::as_const(targets)) {
        // This shared copy keeps the executor alive while the read is suspended, even if the
        // coordinator goes away meanwhile.
        const std::shared_ptr<WindowAccessibilityExecutor> reader = coordinator->m_compositorAccessibility;
        auto reading = reader->tilingEligibility(target, token);
        const auto [owner, eligibility] = co_await handle.after(reading, current);
        // The coordinator may be gone after an await, so the pointer is replaced each round and
        // checked before its next use.
        coordinator = owner;
        if (!coordinator || !eligibility || !eligibility->isPlacementEligible())
            co_return refused;
        // The rest are still read for placement.
        proxyCompatible = proxyCompatible && eligibility->isProxyCompatible();
    }
    namespace Option = Platform::WindowListOption;
    // Listed after the last await, so the windows are judged by what is on screen once the slower
    // reads are done.
    const QList<std::uint32_t> listed = CGWindowListEntry::windowIDs(
        coordinator->m_windowServer, Option::onScreenOnly | Option::excludeDesktopElements, 0);
    const QSet<std::uint32_t> onScreen(listed.cbegin(), listed.cend());
    // A window without an identifier cannot be looked up and refuses the whole run.
    for (const WindowDescriptor &window : std::as_const(windows))
        if (!window.windowID || !onScreen.contains(*window.windowID))
            co_return refused;
    co_return std::pair(true, proxyCompatible);
}

} // namespace Vorazar
