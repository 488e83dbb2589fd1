#pragma once

#include "Core/Input/AppControllerLifecycleService.h"

namespace Vorazar {

class HotKeyService;

// The global hot-key service as the controller starts, stops and configures it.
class HotKeyLifecycleService final : public AppControllerLifecycleService {
public:
    explicit HotKeyLifecycleService(HotKeyService &service)
        : m_service(service)
    {
    }

    void start() override;
    void stop() override;
    void setShortcutCaptureActive(bool active) override;
    void setFeatureAvailability(const ProductFeatureAvailability &availability) override;
    void setFeatureUsageHandler(FeatureUsageHandler handler) override;

    HotKeyService &service() { return m_service; }

private:
    HotKeyService &m_service;
};

} // namespace Vorazar
