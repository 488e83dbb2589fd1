#pragma once

class QWidget;

namespace Vorazar {

class SettingsDisclosureGroup;
class VirtualDisplayPreviewProbe;
struct SettingsEnvironment;

// The collapsed "Virtual display preview experiment" group of the Diagnostics page over the
// experiment's section.
SettingsDisclosureGroup *makeVirtualDisplayProbeGroup(VirtualDisplayPreviewProbe &probe,
                                                      const SettingsEnvironment &environment,
                                                      QWidget *parent = nullptr);

} // namespace Vorazar
