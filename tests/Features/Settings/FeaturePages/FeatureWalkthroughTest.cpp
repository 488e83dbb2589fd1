/*
 * Builds a settings walkthrough for one feature id at a time and checks which examples it holds
 * and how they stay current. The fixture hands its walkthroughs the same preferences, scheduler
 * and simulated keyboard layout through a context. Shortcut rows are tested by writing to the
 * preferences store and reading the row again. The examples are tested by changing a Reduce Motion
 * reading and then showing or activating the page.
 */
#include "Features/Settings/FeaturePages/FeatureWalkthrough.h"

#include "Features/Layouts/Views/KeyCombinationView.h"
#include "Features/Settings/FeaturePages/FeaturePageSlots.h"
#include "Features/Settings/FeaturePages/GestureFeatureExample.h"
#include "Features/Settings/FeaturePages/MissionControlExample.h"
#include "Features/Settings/FeaturePages/SnapIslandExample.h"
#include "Features/Settings/FeaturePages/WindowOverlayExample.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

struct FeatureWalkthroughFixture : testing::Test {
    // Makes a new context on each call from the fixture's own members, so a walkthrough sees what
    // the test writes to the store. The fourth member stays empty here; a test that needs a Reduce
    // Motion reading sets it on its own copy.
    FeatureWalkthroughContext context() { return {preferences, scheduler, layout, {}}; }

    VirtualScheduler scheduler;
    // The store is constructed from these two, and members are constructed in declaration order,
    // so both have to stay above it.
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SimKeyboardLayout layout;
};

TEST_F(FeatureWalkthroughFixture, ExamplesPerFeature)
{
    FeatureWalkthrough shake("aeroShake", context());
    ASSERT_EQ(shake.itemViews().size(), 1);
    auto *gesture = dynamic_cast<GestureFeatureExample *>(shake.itemViews().front());
    ASSERT_TRUE(gesture);
    EXPECT_TRUE(gesture->isShake());

    FeatureWalkthrough flick("flickDock", context());
    ASSERT_EQ(flick.itemViews().size(), 1);
    EXPECT_FALSE(dynamic_cast<GestureFeatureExample *>(flick.itemViews().front())->isShake());

    FeatureWalkthrough mission("missionControl", context());
    ASSERT_EQ(mission.itemViews().size(), 2);
    EXPECT_TRUE(dynamic_cast<MissionControlExample *>(mission.itemViews().front()));

    FeatureWalkthrough island("snapIsland", context());
    ASSERT_EQ(island.itemViews().size(), 2);
    EXPECT_TRUE(dynamic_cast<SnapIslandExample *>(island.itemViews().front()));

    FeatureWalkthrough dock("dockPreview", context());
    ASSERT_EQ(dock.itemViews().size(), 2);
    auto *overlay = dynamic_cast<WindowOverlayExample *>(dock.itemViews().front());
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isDock());

    // An id without examples gives an empty list, and an empty or unknown id does the same.
    for (const char *id : {"edgeSnap", "", "unknown"})
        EXPECT_TRUE(FeatureWalkthrough(id, context()).itemViews().isEmpty()) << id;
}

TEST_F(FeatureWalkthroughFixture, SwitcherRowsFollowTheStoreWithoutDefaults)
{
    preferences.setShortcut(ShortcutDefinition{13, ModifierFlag::option}, ShortcutCommand::switchWindows);
    preferences.setShortcut(ShortcutDefinition{13, ModifierFlag::option | ModifierFlag::shift},
                            ShortcutCommand::switchWindowsReverse);
    // An empty optional clears the command, and its row must then say so instead of showing a
    // default shortcut.
    preferences.setShortcut(std::nullopt, ShortcutCommand::switchApplication);
    preferences.setShortcut(std::nullopt, ShortcutCommand::switchApplicationReverse);
    FeatureWalkthrough walkthrough("commandTab", context());
    ASSERT_EQ(walkthrough.itemViews().size(), 5);

    // Looks the row's widget up on every call, since a changed shortcut can swap a key view for a
    // plain label. Any other widget, or none, gives an empty string, which matches none of the
    // expectations below.
    const auto valueText = [&](int row) -> QString {
        QWidget *value = walkthrough.shortcutRowValue(row);
        if (auto *keys = dynamic_cast<KeyCombinationView *>(value))
            return keys->tokens().join("+");
        if (auto *label = dynamic_cast<QLabel *>(value))
            return label->text();
        return {};
    };
    EXPECT_EQ(valueText(0).toStdString(), "Alt+W");
    EXPECT_EQ(valueText(1).toStdString(), "Alt+Shift+W");
    EXPECT_EQ(valueText(2).toStdString(), "Not assigned");
    EXPECT_EQ(valueText(3).toStdString(), "Not assigned");

    // Cleared live: the row turns to "Not assigned" without rebuilding the page.
    preferences.setShortcut(std::nullopt, ShortcutCommand::switchWindowsReverse);
    EXPECT_EQ(valueText(1).toStdString(), "Not assigned");
    // The opposite change, from the label to keys: key 50 with the command modifier reads as Super
    // and a backtick.
    preferences.setShortcut(ShortcutDefinition{50, ModifierFlag::command}, ShortcutCommand::switchApplication);
    EXPECT_EQ(valueText(2).toStdString(), "Super+`");
}

} // namespace

namespace {

// The desktop's setting changes in another program: the column reads it again when it shows and
// when its window becomes active, and its examples still or resume.
TEST_F(FeatureWalkthroughFixture, ExamplesFollowTheReduceMotionReadingOnShowAndActivation)
{
    bool reduced = true;
    FeatureWalkthroughContext walkthroughContext = context();
    // Captured by reference, so flipping the variable changes what the next reading returns
    // without telling the page.
    walkthroughContext.reduceMotion = [&reduced] { return reduced; };
    for (const char *id : {"aeroShake", "missionControl"}) {
        SCOPED_TRACE(id);
        reduced = true;
        FeatureWalkthrough walkthrough(id, walkthroughContext);
        QWidget *example = walkthrough.itemViews().front();
        // Still means that the loop is stopped and the note is shown. isVisibleTo asks about the
        // note relative to its example, so the answer does not depend on the widgets around it.
        const auto still = [example] {
            if (auto *gesture = dynamic_cast<GestureFeatureExample *>(example))
                return !gesture->isAnimating() && gesture->note()->isVisibleTo(gesture);
            auto *mission = dynamic_cast<MissionControlExample *>(example);
            return !mission->isAnimating() && mission->note()->isVisibleTo(mission);
        };
        walkthrough.show();
        EXPECT_TRUE(still());

        reduced = false;
        EXPECT_TRUE(still()) << "not read again until shown or activated";
        // Hiding comes first because show() on a widget that is already visible sends no show
        // event.
        walkthrough.hide();
        walkthrough.show();
        EXPECT_FALSE(still());

        reduced = true;
        QApplication::setActiveWindow(&walkthrough);
        ASSERT_TRUE(walkthrough.isActiveWindow());
        QEvent activation(QEvent::ActivationChange);
        QApplication::sendEvent(&walkthrough, &activation);
        EXPECT_TRUE(still());
    }
}

} // namespace
