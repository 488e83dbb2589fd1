/*
 * Runs the Snap Island example widget on in-memory preferences and a virtual scheduler. The tests
 * write a configuration or gap to the preferences and read the result back from the example's
 * model, its island view and its display preview, which have to agree. A click on a tile takes the
 * other way in, through the view to the model. The last argument before the parent widget decides
 * whether a notch is possible at all, and so whether the attachment setting has an effect.
 */
#include "Features/Settings/FeaturePages/SnapIslandExample.h"

#include "Features/Layouts/Views/DisplayPreview.h"
#include "Features/SnapIsland/SnapIslandLayout.h"
#include "Features/SnapIsland/Views/SnapIslandView.h"
#include "Features/SnapIsland/Views/SnapLayoutTile.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

struct SnapIslandExampleFixture : testing::Test {
    SnapIslandConfiguration configurationOf(QStringList names, bool notch = false)
    {
        SnapIslandConfiguration configuration;
        configuration.layoutNames = std::move(names);
        configuration.attachesToNotch = notch;
        return configuration;
    }

    VirtualScheduler scheduler;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    // Built from the two members above, so it has to be declared after them: members are
    // constructed in the order of declaration.
    PreferencesStore preferences{defaults, notifications};
};

TEST_F(SnapIslandExampleFixture, SelectionFollowsTheConfiguredLayouts)
{
    // Set before the example is made, so the initial selection comes from this list. With nothing
    // chosen yet, that is its first layout, rightHalf.
    preferences.snapIslandConfiguration.set(configurationOf({"rightHalf", "leftHalf", "maximize"}));
    SnapIslandExample example(preferences, scheduler, true);
    EXPECT_EQ(example.model().selectedAction(), WindowAction::rightHalf);
    EXPECT_EQ(example.island()->headerTitle(), title(WindowAction::rightHalf));
    EXPECT_EQ(example.display()->content(), DisplayPreview::layout(WindowAction::rightHalf));

    // Clicking a tile draws its layout.
    SnapLayoutTile *tile = example.island()->tiles().at(1);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(example.model().selectedAction(), WindowAction::leftHalf);
    EXPECT_EQ(example.display()->content(), DisplayPreview::layout(WindowAction::leftHalf));

    // Other edits keep it; removing it moves to the first remaining layout.
    preferences.snapIslandConfiguration.set(configurationOf({"maximize", "leftHalf", "rightHalf"}));
    EXPECT_EQ(example.model().selectedAction(), WindowAction::leftHalf);
    // leftHalf is no longer in the list and "noSuchLayout" is not a layout, so the selection falls
    // back to maximize, the first one shown.
    preferences.snapIslandConfiguration.set(configurationOf({"maximize", "rightHalf", "noSuchLayout"}));
    EXPECT_EQ(example.model().selectedAction(), WindowAction::maximize);
    EXPECT_EQ(example.display()->content(), DisplayPreview::layout(WindowAction::maximize));
}

TEST_F(SnapIslandExampleFixture, ConnectorGapAndArrangement)
{
    preferences.snapIslandConfiguration.set(configurationOf({"leftHalf", "rightHalf"}, false));
    preferences.snapGap.set(8);
    QWidget page;
    // Made with new because the page, as its parent, deletes it.
    auto &example = *new SnapIslandExample(preferences, scheduler, true, &page);
    // Qt holds back the resize event of a hidden widget until it is shown. With the page visible,
    // the resizes below take effect at once.
    page.show();
    EXPECT_EQ(example.model().presentation(), SnapIslandPresentation::floating());

    const auto notched = configurationOf({"leftHalf", "rightHalf"}, true);
    preferences.snapIslandConfiguration.set(notched);
    EXPECT_EQ(example.model().presentation(), (SnapIslandPresentation{180, 24, true}));
    // The expected size is worked out from the same presentation the model reports, so the view
    // must have been resized when the attachment changed.
    const Size island = SnapIslandLayout::preferredSize({180, 24, true}, notched);
    EXPECT_EQ(example.island()->size(), QSize(int(island.width), int(island.height)));

    EXPECT_EQ(example.display()->gap(), 8);
    // The gap of 8 was read when the example was built; this one must reach the existing preview
    // through the preference change, without disturbing the selection.
    preferences.snapGap.set(20);
    EXPECT_EQ(example.display()->gap(), 20);
    EXPECT_EQ(example.model().selectedAction(), WindowAction::leftHalf);

    // The narrowest width that still fits both parts side by side. One pixel less has to switch
    // the arrangement, and growing again has to switch it back.
    const int fits = int(island.width + 24 + 240);
    example.resize(fits, 300);
    EXPECT_TRUE(example.isSideBySide());
    example.resize(fits - 1, 300);
    EXPECT_FALSE(example.isSideBySide());
    example.resize(fits + 100, 300);
    EXPECT_TRUE(example.isSideBySide());
}

TEST_F(SnapIslandExampleFixture, WhereNoDisplayCanHaveANotchTheIslandFloatsWhateverItsPlacement)
{
    preferences.snapIslandConfiguration.set(configurationOf({"leftHalf", "rightHalf"}, true));
    QWidget page;
    // With false here, the stored attachment is left as it is but has no effect on the
    // presentation.
    auto &example = *new SnapIslandExample(preferences, scheduler, false, &page);
    EXPECT_EQ(example.model().presentation(), SnapIslandPresentation::floating());
    // Measured for the floating presentation, though the configuration passed in still asks for
    // the notch.
    const Size island = SnapIslandLayout::preferredSize(SnapIslandPresentation::floating(),
                                                        preferences.snapIslandConfiguration.value());
    EXPECT_EQ(example.island()->size(), QSize(int(island.width), int(island.height)));
}

} // namespace
