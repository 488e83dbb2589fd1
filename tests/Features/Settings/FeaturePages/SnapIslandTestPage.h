/*
 * Gives the island view tests a page to work against: in-memory preferences, a virtual scheduler
 * and the page state, joined as views expect them. Changes to the stored configuration flow into
 * the state through a subscription, and the bindings let a view read and write that state.
 */
#pragma once

#include "Features/Settings/FeaturePages/FeaturePageSlots.h"
#include "Features/Settings/FeaturePages/SnapIslandPageState.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <QApplication>

namespace Vorazar {

// The Snap Island page's state behind the bindings its island views get, as the page keeps it.
struct SnapIslandTestPage {
    // The callback captures this, as the bindings do, so the object must stay in place while they
    // are in use.
    SnapIslandTestPage()
    {
        configurationChanges = preferences.snapIslandConfiguration.subscribe(
            [this](const SnapIslandConfiguration &configuration) { state.configurationChanged(configuration); });
    }

    // Replaces the whole configuration, so fields other than the names go back to their defaults.
    void store(const QStringList &names)
    {
        SnapIslandConfiguration configuration;
        configuration.layoutNames = names;
        preferences.snapIslandConfiguration = configuration;
    }

    QStringList stored() const { return preferences.snapIslandConfiguration.value().layoutNames; }

    SnapIslandPageBindings bindings()
    {
        SnapIslandPageBindings made;
        made.selectedLayout = {[this] { return state.selectedIslandLayout; },
                               [this](const std::optional<WindowAction> &a) { state.selectedIslandLayout = a; }};
        made.removedLayout = {
            [this] { return state.removedIslandLayout; },
            [this](const std::optional<SnapIslandLayoutRemoval> &r) { state.removedIslandLayout = r; }};
        // Writes go through the state's own setter, not straight to the field as with the two
        // bindings above.
        made.isEditingLayouts = {[this] { return state.editingIslandLayouts; },
                                 [this](const bool &editing) { state.setEditingIslandLayouts(editing); }};
        made.focusRequest = [this] { return state.islandPositionFocusRequest; };
        made.onFocusRequestHandled = [this](QUuid id) { state.handleIslandPositionFocus(id); };
        // Makes the real focus request and counts the call, so a test can check either.
        made.editPosition = [this] {
            state.requestIslandPositionFocus();
            ++editPositionCalls;
        };
        return made;
    }

    SettingsEnvironment environment(InterfaceContrast contrast = {}) const
    {
        return {InterfaceTypography(QApplication::font()), contrast};
    }

    VirtualScheduler scheduler;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SnapIslandPageState state;
    int editPositionCalls = 0;
    // Last, so it is destroyed first, before the state its callback changes and the preferences it
    // listens to.
    Subscription configurationChanges;
};

} // namespace Vorazar
