/*
 * Wires a probe's section into a titled disclosure group and hands back one widget, so a caller
 * needs neither the section's type nor its header.
 */
#include "Features/Diagnostics/Views/VirtualDisplayProbeGroup.h"

#include "Features/Diagnostics/Probe/VirtualDisplayPreviewProbe.h"
#include "Features/Diagnostics/Probe/VirtualDisplayPreviewProbeSection.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsRows.h"

#include <QLabel>

namespace Vorazar {

SettingsDisclosureGroup *makeVirtualDisplayProbeGroup(VirtualDisplayPreviewProbe &probe,
                                                      const SettingsEnvironment &environment, QWidget *parent)
{
    auto *group =
        new SettingsDisclosureGroup(makeSettingsText(QStringLiteral("Virtual display preview experiment"),
                                                     environment.typography.controlTitle(), false),
                                    new VirtualDisplayPreviewProbeSection(probe, environment), false, 8, parent);
    // Qt's findChild can look the group up by this name, so it is an identifier and need not
    // follow a change of the visible title.
    group->setObjectName(QStringLiteral("virtualDisplayExperiment"));
    return group;
}

} // namespace Vorazar
