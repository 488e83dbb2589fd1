/*
 * Passes every lifecycle call straight on to the hot-key service it refers to and keeps no state
 * of its own, so that service must live at least as long as this adapter.
 */
#include "App/HotKeyLifecycleService.h"

#include "Features/Shortcuts/HotKeyService.h"

namespace Vorazar {

void HotKeyLifecycleService::start() { m_service.start(); }

void HotKeyLifecycleService::stop() { m_service.stop(); }

void HotKeyLifecycleService::setShortcutCaptureActive(bool active) { m_service.setShortcutCaptureActive(active); }

void HotKeyLifecycleService::setFeatureAvailability(const ProductFeatureAvailability &availability)
{
    m_service.setFeatureAvailability(availability);
}

void HotKeyLifecycleService::setFeatureUsageHandler(FeatureUsageHandler handler)
{
    m_service.setFeatureUsageHandler(std::move(handler));
}

} // namespace Vorazar
