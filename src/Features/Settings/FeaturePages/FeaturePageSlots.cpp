/*
 * Creates the larger views that a feature page embeds, so that the page depends on these functions
 * and not on each view's constructor. Most calls only bundle the page's services into the view's
 * context and return a newly allocated widget, which the caller has to place in a widget tree or
 * delete. A view that has no real implementation here is represented by an empty widget carrying
 * its name.
 */
#include "Features/Settings/FeaturePages/FeaturePageSlots.h"

#include "Features/EdgeSnap/Settings/SnapZoneMap.h"
#include "Features/SnapIsland/Settings/SnapIslandCustomizationView.h"
#include "Features/SnapIsland/Settings/SnapIslandSelectionControls.h"

namespace Vorazar {

FeaturePageSlotStandIn::FeaturePageSlotStandIn(const QString &viewName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(viewName);
    // The name is also kept as a dynamic property, which viewName() reads, so changing the object
    // name later does not alter the answer.
    setProperty("featurePageSlot", viewName);
}

QString FeaturePageSlotStandIn::viewName() const { return property("featurePageSlot").toString(); }

namespace FeaturePageSlots {

QWidget *snapZoneMap(const FeatureDescriptor &feature, PreferencesStore &preferences, double height,
                     Scheduler *scheduler, std::function<bool()> reduceMotion)
{
    return new SnapZoneMap(feature.snapZones, preferences, height, {scheduler, std::move(reduceMotion)});
}

QWidget *snapIslandCustomization(const SnapIslandPageBindings &bindings, PreferencesStore &preferences,
                                 Scheduler &scheduler, const SettingsEnvironment &environment, bool inPractice)
{
    return new SnapIslandCustomizationView({preferences, scheduler, bindings}, environment, nullptr, inPractice);
}

QWidget *snapIslandSelectionControls(const SnapIslandPageBindings &bindings, PreferencesStore &preferences,
                                     Scheduler &scheduler, const SettingsEnvironment &environment)
{
    return new SnapIslandSelectionControls({preferences, scheduler, bindings}, environment);
}

QWidget *featureWalkthrough(const QString &featureID, const FeatureWalkthroughContext &context)
{
    return new FeatureWalkthrough(featureID, context);
}

QWidget *windowOverlayExample(PreferencesStore &preferences, WindowOverlayExampleEnvironment environment)
{
    return new WindowOverlayExample(false, preferences, std::move(environment));
}

QWidget *switcherPriorityApps(PreferencesStore &)
{
    return new FeaturePageSlotStandIn(QStringLiteral("SwitcherPriorityAppsSettingsView"));
}

} // namespace FeaturePageSlots

} // namespace Vorazar
