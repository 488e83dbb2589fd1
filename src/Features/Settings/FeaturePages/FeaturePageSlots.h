#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/Settings/FeatureCatalog.h"
#include "Features/Settings/FeaturePages/FeatureWalkthrough.h"
#include "Features/SnapIsland/Settings/SnapIslandPageBindings.h"
#include "Features/Settings/FeaturePages/WindowOverlayExample.h"
#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/SnapIsland/SnapIslandLayout.h"

#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace Vorazar {

class PreferencesStore;
class Scheduler;
struct SettingsEnvironment;

// An empty place a feature page keeps for a view that is not built yet; it carries the view's
// name so that the page's layout and tests can find it.
class FeaturePageSlotStandIn : public QWidget {
public:
    explicit FeaturePageSlotStandIn(const QString &viewName, QWidget *parent = nullptr);
    QString viewName() const;
};

// One function per view a feature page places; each view replaces its stand-in here when it lands.
namespace FeaturePageSlots {

// Its springs run on `scheduler` (none: no motion) unless `reduceMotion` answers true.
QWidget *snapZoneMap(const FeatureDescriptor &feature, PreferencesStore &preferences, double height,
                     Scheduler *scheduler = nullptr, std::function<bool()> reduceMotion = {});
// With `inPractice` the selection controls sit in the editing area; otherwise the page's inspector
// shows them.
QWidget *snapIslandCustomization(const SnapIslandPageBindings &bindings, PreferencesStore &preferences,
                                 Scheduler &scheduler, const SettingsEnvironment &environment, bool inPractice);
QWidget *snapIslandSelectionControls(const SnapIslandPageBindings &bindings, PreferencesStore &preferences,
                                     Scheduler &scheduler, const SettingsEnvironment &environment);
QWidget *featureWalkthrough(const QString &featureID, const FeatureWalkthroughContext &context);
// The switcher form, "Project notes" selected first.
QWidget *windowOverlayExample(PreferencesStore &preferences, WindowOverlayExampleEnvironment environment);
QWidget *switcherPriorityApps(PreferencesStore &preferences);

} // namespace FeaturePageSlots

} // namespace Vorazar
