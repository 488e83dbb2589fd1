#pragma once

#include <functional>

#include "Features/Settings/FeatureCatalog.h"
#include "Features/Settings/FeaturePages/FeaturePageContent.h"
#include "Features/Settings/FeaturePages/FeaturePageSlots.h"
#include "Features/Settings/FeaturePages/SnapIslandPageState.h"
#include "Features/Settings/Views/SettingsPage.h"
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"
#include "Shared/Subscription.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <utility>

class QVBoxLayout;

namespace Vorazar {

class PreferencesStore;

// The page of one catalog feature: its switch and status, a notice when it cannot work now, the
// permissions it still needs, its options and sliders, its shortcuts and its walkthrough, laid out
// by FeaturePageContent. The page builds its content anew whenever the plan changes. While the
// feature is switched off remotely the switch and the sliders keep their stored values.
class FeatureSettingsView : public SettingsPage {
    Q_OBJECT
public:
    struct Services {
        PreferencesStore &preferences;
        // Every recorder of the page is made with it; its practice context (the practice
        // desktop's panel) is the page's.
        ShortcutRecorderContext recorder;
        // Posted on the recorder's notification centre when the application becomes active.
        QString didBecomeActive;
        // The Window Switcher page's priority-app editor; an empty slot without it.
        std::function<QWidget *()> makePriorityApps = {};
        // The desktop's Reduce Motion setting; none: off.
        std::function<bool()> reduceMotion = {};
    };

    FeatureSettingsView(FeatureDescriptor feature, SettingsPageHost &host, Services services,
                        const SettingsEnvironment &environment, QWidget *parent = nullptr);
    ~FeatureSettingsView() override;

    const FeatureDescriptor &feature() const { return m_feature; }
    bool isAvailable() const;
    FeaturePageState currentState() const;
    const FeaturePagePlan &plan() const { return m_plan; }
    // The view of each entry of the plan, in order.
    const QList<QWidget *> &entryViews() const { return m_entryViews; }
    // The first entry of that kind; null when the plan has none.
    QWidget *entryView(FeaturePageEntryKind kind) const;
    // The switch's binding, and a slider's: writes are dropped while the feature is off remotely.
    SettingsBinding<bool> isOn() const;
    SettingsBinding<double> tuningValue(const TuningControl &control) const;

    // The Snap Island page's state, and the bindings its island views get.
    const SnapIslandPageState &islandState() const { return m_island; }
    SnapIslandPageBindings islandBindings();

    // Reads the host and the store again and rebuilds when the plan changed.
    void refreshPlan();

private:
    FeatureSettingsView(FeatureDescriptor feature, SettingsPageHost &host, Services services,
                        const SettingsEnvironment &environment, QWidget *content, QWidget *parent);
    void rebuild();
    QWidget *makeEntry(const FeaturePageEntry &entry);
    QWidget *makeSetup(const FeaturePageEntry &entry);
    QWidget *makeRows(const FeaturePageEntry &entry);
    QWidget *makeShortcuts(const FeaturePageEntry &entry);
    void updateInspector();
    // The island views read the page's island state when they draw: redraw them after it changes.
    void refreshIslandViews();
    bool writesDropped() const;

    FeatureDescriptor m_feature;
    SettingsPageHost &m_host;
    Services m_services;
    SettingsEnvironment m_environment;
    std::optional<PracticeSettingsContext> m_practice;
    QPointer<QWidget> m_islandSelectionControls; // in the inspector
    SnapIslandPageState m_island;
    FeaturePagePlan m_plan;
    bool m_hasPlan = false;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QList<QWidget *> m_entryViews;
    Subscription m_hostChanges;
    Subscription m_islandChanges;
};

} // namespace Vorazar
