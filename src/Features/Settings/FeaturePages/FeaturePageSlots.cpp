#include "Features/Settings/FeaturePages/FeaturePageSlots.h"

#include "Features/EdgeSnap/Settings/SnapZoneMap.h"

namespace Vorazar {

FeaturePageSlotStandIn::FeaturePageSlotStandIn(const QString &viewName, QWidget *parent) : QWidget(parent)
{
    setObjectName(viewName);
    setProperty("featurePageSlot", viewName);
}

QString FeaturePageSlotStandIn::viewName() const
{
    return property("featurePageSlot").toString();
}

namespace FeaturePageSlots {

QWidget *snapZoneMap(const FeatureDescriptor &feature, PreferencesStore &preferences, double height)
{
    return new SnapZoneMap(feature.snapZones, preferences, height);
}

QWidget *snapIslandCustomization(const SnapIslandPageBindings &, PreferencesStore &)
{
    return new FeaturePageSlotStandIn(QStringLiteral("SnapIslandCustomizationView"));
}

QWidget *snapIslandSelectionControls(const SnapIslandPageBindings &, PreferencesStore &)
{
    return new FeaturePageSlotStandIn(QStringLiteral("SnapIslandSelectionControls"));
}

QWidget *featureWalkthrough(const QString &featureID, const FeatureWalkthroughContext &context)
{
    return new FeatureWalkthrough(featureID, context);
}

QWidget *windowOverlayExample(PreferencesStore &)
{
    return new FeaturePageSlotStandIn(QStringLiteral("WindowOverlayExample"));
}

QWidget *switcherPriorityApps(PreferencesStore &)
{
    return new FeaturePageSlotStandIn(QStringLiteral("SwitcherPriorityAppsSettingsView"));
}

} // namespace FeaturePageSlots

} // namespace Vorazar
