#pragma once

#include "Shared/UserDefaultsDomains.h"

#include <memory>

namespace Vorazar {

class X11Connection;

// The Dock's preference domain "com.apple.dock" read from the desktop's panel (a viewable dock
// window along the bottom, left or right edge of its monitor, the primary monitor's first):
// "orientation" is its edge, "tilesize" and "largesize" its thickness, "magnification" false,
// "autohide" what the panel itself says (_NET_WM_STATE_HIDDEN on it, or tint2's "autohide").
// Without such a panel the domain is absent, like every other one. Each read asks the server.
// Main thread only.
class X11DockDomains final : public UserDefaultsDomains {
public:
    explicit X11DockDomains(std::unique_ptr<X11Connection> connection);
    ~X11DockDomains() override;

    std::shared_ptr<const UserDefaults> domain(const QString &bundleIdentifier) const override;

private:
    class Private;
    std::shared_ptr<Private> d;
};

} // namespace Vorazar
