/*
 * Drives the settings search field and the window spacing group as a user would, with simulated
 * key clicks and slider drags. The spacing tests share a fixture whose store the group reads and
 * writes. A dragged gap lives first in the slider's draft, which the preview mirrors, and reaches
 * the store when the drag ends, whether by release or by deletion of the page. Where a test writes
 * the store while the views exist, it calls refresh() itself before looking at them again.
 */
#include "Features/Layouts/Views/DisplayPreview.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsSearchField.h"
#include "Features/Settings/Views/TuningSlider.h"
#include "Features/Settings/Views/WindowSpacingSettings.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Vorazar;

namespace {

TEST(SettingsSearchFieldTest, TheClearButtonKeepsItsPlaceAndTheFocus)
{
    SettingsSearchField field({QStringLiteral("Search settings"), std::nullopt, QStringLiteral("Clear search"), true});
    field.resize(240, 40);
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    EXPECT_EQ(field.lineEdit().accessibleName(), QStringLiteral("Search settings")) << "announced by its prompt";
    EXPECT_EQ(field.lineEdit().placeholderText(), QStringLiteral("Search settings"));
    // The empty field's button is made transparent rather than hidden, so it goes on taking its
    // room in the layout. The cast relies on an opacity effect being installed on the button.
    auto opacity = [&] {
        return static_cast<QGraphicsOpacityEffect *>(field.clearButton().graphicsEffect())->opacity();
    };
    EXPECT_EQ(opacity(), 0);
    EXPECT_FALSE(field.clearButton().isEnabled());
    const QRect textBefore = field.lineEdit().geometry();

    field.lineEdit().setFocus();
    QTest::keyClicks(&field.lineEdit(), QStringLiteral("g"));
    EXPECT_EQ(opacity(), 1);
    EXPECT_TRUE(field.clearButton().isEnabled());
    EXPECT_EQ(field.clearButton().toolTip(), QStringLiteral("Clear search"));
    EXPECT_EQ(field.lineEdit().geometry(), textBefore) << "the text field does not move";

    field.clearButton().click();
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_TRUE(field.lineEdit().hasFocus());
    EXPECT_FALSE(field.clearButton().isEnabled());

    // With a label of its own the field is announced by it; the first field passed nullopt there
    // and fell back to its prompt.
    SettingsSearchField labelled(
        {QStringLiteral("Filter"), QStringLiteral("Filter layouts"), QStringLiteral("Clear"), false});
    EXPECT_EQ(labelled.lineEdit().accessibleName(), QStringLiteral("Filter layouts"));
}

// What the spacing group needs: a store of its own and the views' environment.
class WindowSpacingSettingsTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    // Built from the two members above it, and members are initialised in declaration order, so it
    // has to stay below them.
    PreferencesStore preferences{defaults, notifications};
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
};

TEST_F(WindowSpacingSettingsTest, ThePreviewFollowsTheDraggedGapBeforeItIsStored)
{
    preferences.snapGap = 8;
    WindowSpacingSettings group(preferences, scheduler, environment);
    group.show();
    EXPECT_EQ(settingsAnchorTitle(group), QStringLiteral("Window spacing"));
    EXPECT_EQ(settingsAnchorTitle(group.slider()), QStringLiteral("Gap between windows"));
    EXPECT_EQ(group.preview().height(), 130);
    EXPECT_EQ(group.preview().gap(), 8);
    EXPECT_EQ(group.preview().content(), DisplayPreview::tiling(WindowTilingArrangement::grid, 4));

    QSlider &slider = group.slider().slider();
    // Marking the slider as down makes the position change count as a drag: it yields a draft and
    // leaves the store at 8.
    slider.setSliderDown(true);
    slider.setSliderPosition(slider.maximum());
    ASSERT_TRUE(group.slider().draft());
    EXPECT_EQ(group.preview().gap(), *group.slider().draft());
    EXPECT_EQ(preferences.snapGap.value(), 8) << "stored when the drag ends";
    slider.setSliderDown(false);
    EXPECT_EQ(preferences.snapGap.value(), group.preview().gap());
    EXPECT_GT(preferences.snapGap.value(), 8);

    preferences.snapGap = 4; // from elsewhere, such as a restore
    group.refresh();
    EXPECT_EQ(group.preview().gap(), 4);
}

// The root view deletes a page outright (a search starts, a remote flag hides the section): no
// hide event reaches the slider first. Under the sanitizer build, telling the deleted preview
// would be a use after free.
TEST_F(WindowSpacingSettingsTest, DeletingThePageMidDragStoresTheGapAndTellsNoDeletedPreview)
{
    preferences.snapGap = 8;
    // The page sits in a window, as in the settings window: deleting a window would hide it first.
    QWidget window;
    auto *page = new QWidget(&window);
    (new QVBoxLayout(&window))->addWidget(page);
    auto *group = new WindowSpacingSettings(preferences, scheduler, environment, page);
    (new QVBoxLayout(page))->addWidget(group);
    window.show();
    QSlider &slider = group->slider().slider();
    slider.setSliderDown(true);
    slider.setSliderPosition(slider.maximum());
    ASSERT_TRUE(group->slider().draft());
    // Copied now, since deleting the page destroys the group and its slider, and neither may be
    // touched after that.
    const double dragged = *group->slider().draft();
    delete page;
    EXPECT_EQ(preferences.snapGap.value(), dragged);
}

TEST_F(WindowSpacingSettingsTest, AnArrowKeyMovesTheGapByOnePoint)
{
    WindowSpacingSettings group(preferences, scheduler, environment);
    group.show();
    struct Case {
        double from;
        Qt::Key key;
        double to;
    };
    // The ends hold: Left at 0 stays at 0 and Right at 32 stays at 32, while Up from 31 still
    // takes the last step.
    const Case cases[] = {
        {8, Qt::Key_Right, 9},   {8, Qt::Key_Left, 7}, {0, Qt::Key_Left, 0},
        {32, Qt::Key_Right, 32}, {31, Qt::Key_Up, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        preferences.snapGap = c.from;
        // The store was written directly, so the views are refreshed first; the key then steps
        // from this row's value and not from where the last row ended.
        group.refresh();
        group.slider().refresh();
        QTest::keyClick(&group.slider().slider(), c.key);
        EXPECT_DOUBLE_EQ(preferences.snapGap.value(), c.to);
    }
}

} // namespace
