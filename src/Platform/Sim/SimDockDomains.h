#pragma once

#include "Shared/UserDefaultsDomains.h"

namespace Vorazar {

class SimDesktop;

// Other applications' preference domains on the Sim: the Dock's "com.apple.dock" follows the
// desktop's Dock configuration at every read ("orientation", "tilesize", "largesize",
// "magnification"); every other domain is absent. Read only.
class SimDockDomains final : public UserDefaultsDomains {
public:
    explicit SimDockDomains(const SimDesktop &desktop);
    std::shared_ptr<const UserDefaults> domain(const QString &bundleIdentifier) const override;

private:
    std::shared_ptr<const UserDefaults> m_dock;
};

} // namespace Vorazar
