#pragma once

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace Vorazar {

class ScreenCaptureActivityCoordinator;
class SettingsDisclosureGroup;
class VirtualDisplayPreviewProbe;
struct AppControllerEnvironment;
struct SettingsEnvironment;

using VirtualDisplayProbeFactory = std::function<std::unique_ptr<VirtualDisplayPreviewProbe>(QObject *parent)>;

// Makes the experiment over the controller's platform: its virtual displays (none on X11), a
// thumbnail cache of its own per run under the shared capture arbiter, the copy it runs in and the
// system log. Every probe it makes shares one active latch, which the factory holds. The
// environment's platform objects must outlive the factory and its probes.
VirtualDisplayProbeFactory makeVirtualDisplayProbeFactory(const AppControllerEnvironment &environment,
                                                          std::shared_ptr<ScreenCaptureActivityCoordinator> arbiter);

// The collapsed "Virtual display preview experiment" group of the Diagnostics page over the
// experiment's section.
SettingsDisclosureGroup *makeVirtualDisplayProbeGroup(VirtualDisplayPreviewProbe &probe,
                                                      const SettingsEnvironment &environment, QWidget *parent = nullptr);

} // namespace Vorazar
