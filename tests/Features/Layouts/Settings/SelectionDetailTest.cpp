/*
 * Checks the selection panels of the layouts settings in two parts. The plain tests hand
 * SelectionDetailMetrics two made-up child measures and compare the size, arrangement and
 * placement it works out, side by side or stacked. The fixture tests build real SelectionDetail
 * and CompactLayoutInspector widgets over the fixture's shared preferences, recorders, registry
 * and host, change that state, and read back captions and recorder state. A panel picks up a
 * changed host switch when refresh() is called, and turn() runs after recording is toggled, before
 * the result is checked.
 */
#include "Features/Layouts/Settings/SelectionDetail.h"

#include "Features/Layouts/Settings/LayoutsSettingsFixture.h"

#include <QLabel>
#include <QPushButton>

namespace Vorazar {
namespace {

// A preview of a fixed ideal size and a detail column whose height grows as it narrows.
SettingsChildren detailChildren(int count)
{
    // The order matters: the preview is child 0 and the detail column child 1, which is how the
    // placement tests index their results.
    SettingsChildren children;
    const SettingsChildMeasure preview = [](std::optional<double>) { return QSizeF(211.2, 132); };
    const SettingsChildMeasure column = [](std::optional<double> width) {
        // An unspecified width counts as 300, so the column's ideal size is 300 by 100.
        const double w = width.value_or(300);
        // The height is a step, not a slope: 300 and wider gives 100, anything narrower gives 160.
        // Tests can thus tell from the height which width the column was measured with.
        return QSizeF(w, w >= 300 ? 100 : 160);
    };
    if (count >= 1)
        children << preview;
    if (count >= 2)
        children << column;
    // Runs only for a count of three or more, adding further columns to make an invalid child
    // list.
    for (int extra = 2; extra < count; ++extra)
        children << column;
    return children;
}

TEST(SelectionDetailLayoutTest, OtherThanTwoChildrenGiveNothing)
{
    const SelectionDetailMetrics metrics;
    // Both sides of the valid count are covered: too few children and one too many.
    for (const int count : {0, 1, 3}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(metrics.sizeThatFits(600, detailChildren(count)), QSizeF());
        EXPECT_EQ(metrics.sizeThatFits(std::nullopt, detailChildren(count)), QSizeF());
        EXPECT_TRUE(metrics.place(QRectF(0, 0, 600, 400), detailChildren(count)).isEmpty());
    }
}

TEST(SelectionDetailLayoutTest, SideBySideFromThePreviewPlusSpacingPlusMinimumDetailWidth)
{
    const SelectionDetailMetrics metrics;
    const auto children = detailChildren(2);
    // Unspecified: side by side at exactly 211.2 + 16 + 270.
    const QSizeF ideal = metrics.sizeThatFits(std::nullopt, children);
    EXPECT_DOUBLE_EQ(ideal.width(), 497.2);
    EXPECT_DOUBLE_EQ(ideal.height(), 160) << "the larger of 132 and the 270-wide column's 160";

    // The threshold is inclusive: at exactly 497.2 the column gets its minimum of 270 and still
    // sits beside the preview.
    const auto atThreshold = metrics.arrangement(497.2, children);
    EXPECT_TRUE(atThreshold.sideBySide);
    EXPECT_DOUBLE_EQ(atThreshold.detail.width(), 270);
    // An origin other than zero shows that placement is offset by the bounds. The 300 of height is
    // not filled: both children keep their own heights and align at the top, with the column
    // starting at 10 + 211.2 + 16 = 237.2.
    const auto placed = metrics.place(QRectF(10, 20, 497.2, 300), children);
    ASSERT_EQ(placed.size(), 2);
    EXPECT_EQ(placed[0], QRectF(10, 20, 211.2, 132));
    EXPECT_EQ(placed[1], QRectF(10 + 211.2 + 16, 20, 270, 160));

    // At 700 the preview and spacing leave 472.8 for the column, which is past the 300 step, so it
    // is only 100 high.
    const auto wide = metrics.sizeThatFits(700, children);
    EXPECT_DOUBLE_EQ(wide.height(), 132) << "a wide column is 100 high: the preview's 132 wins";

    // One point below the threshold the children stack. The column then takes the full 496.2, is
    // 100 high again, and the total becomes 132 + 16 + 100 = 248.
    const auto narrower = metrics.arrangement(496.2, children);
    EXPECT_FALSE(narrower.sideBySide);
    EXPECT_DOUBLE_EQ(narrower.detail.width(), 496.2);
    EXPECT_DOUBLE_EQ(narrower.size.height(), 132 + 16 + 100);
    const auto stacked = metrics.place(QRectF(10, 20, 496.2, 300), children);
    EXPECT_EQ(stacked[1], QRectF(10, 20 + 132 + 16, 496.2, 100));
}

TEST(SelectionDetailLayoutTest, BoundsNarrowerThanThePreviewKeepItsSize)
{
    // Only the column shrinks to the 150 available; the preview stays 211.2 wide. The column's top
    // is the preview's height plus spacing, 132 + 16 = 148.
    const SelectionDetailMetrics metrics;
    const auto placed = metrics.place(QRectF(0, 0, 150, 400), detailChildren(2));
    ASSERT_EQ(placed.size(), 2);
    EXPECT_EQ(placed[0].size(), QSizeF(211.2, 132)) << "the preview reaches past the trailing edge";
    EXPECT_DOUBLE_EQ(placed[1].width(), 150);
    EXPECT_DOUBLE_EQ(placed[1].top(), 148);
}

// Builds both panels over the same fixture state, so one change to the preferences or the host can
// be checked in each of them.
class SelectionPanelsTest : public LayoutsSettingsFixture {
protected:
    std::unique_ptr<SelectionDetail> makeDetail(WindowAction action)
    {
        auto preview = new QWidget;
        // The same height as the preview measure in the layout tests.
        preview->setFixedHeight(132);
        return std::make_unique<SelectionDetail>(preview, action, preferences, recorders(), settings);
    }
    std::unique_ptr<CompactLayoutInspector> makeInspector(WindowAction action)
    {
        CompactLayoutInspector::Options options;
        options.action = action;
        return std::make_unique<CompactLayoutInspector>(options, preferences, recorders(), settings);
    }
};

TEST_F(SelectionPanelsTest, CaptionsFollowCyclingAndRecording)
{
    const QString cycling = QStringLiteral("Cycling is on, so this combination steps through the split widths.");
    const QString inspectorCycling =
        QStringLiteral("This shortcut cycles split widths. Enter on a tile edits its shortcut.");
    const QString inspectorDefault = QStringLiteral("Selected action \u00b7 Enter on a tile to edit its shortcut.");
    struct Case {
        WindowAction action;
        bool cyclingOn;
        // No value means that the panel has no caption for this action; the label then holds a
        // single space.
        std::optional<QString> caption;
        QString detail;
    };
    const Case cases[] = {
        {WindowAction::leftHalf, true, cycling, inspectorCycling},
        {WindowAction::rightHalf, true, cycling, inspectorCycling},
        {WindowAction::topHalf, true, std::nullopt, inspectorDefault},
        {WindowAction::maximize, true, std::nullopt, inspectorDefault},
        {WindowAction::tileColumns, true, std::nullopt, inspectorDefault},
        {WindowAction::leftHalf, false, std::nullopt, inspectorDefault},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.action).toStdString() + (c.cyclingOn ? " cycling" : ""));
        // Set before the panels are built, so each case starts from its own cycling setting.
        preferences.cycleSplitWidthsWithArrowShortcuts = c.cyclingOn;
        auto detail = makeDetail(c.action);
        auto inspector = makeInspector(c.action);
        EXPECT_EQ(detail->caption(), c.caption);
        EXPECT_EQ(inspector->detail(), c.detail);
        EXPECT_EQ(detail->captionLabel().text(), c.caption.value_or(QStringLiteral(" ")))
            << "an empty caption keeps its line";
    }

    // While recording, whatever the cycling setting.
    preferences.cycleSplitWidthsWithArrowShortcuts = true;
    auto detail = makeDetail(WindowAction::leftHalf);
    detail->show();
    detail->recorder().toggleRecording();
    turn();
    EXPECT_TRUE(detail->isRecording());
    EXPECT_EQ(detail->caption(), QStringLiteral("Press a combination. Backspace clears it, Esc cancels."));
    // Toggles the first panel's recording back before the inspector starts its own.
    detail->recorder().toggleRecording();
    turn();

    auto inspector = makeInspector(WindowAction::rightHalf);
    inspector->show();
    inspector->recorder().toggleRecording();
    turn();
    EXPECT_EQ(inspector->detail(), QStringLiteral("Press a combination. Esc cancels."));
    // This press reports false but still ends the recording, and the inspector returns to the
    // cycling text because its action is a half and cycling is on.
    EXPECT_TRUE(press(RecordingKeys::rightArrow, RecordingKeys::controlOption | ModifierFlag::shift) == false);
    turn();
    EXPECT_FALSE(inspector->isRecording());
    EXPECT_EQ(inspector->detail(), inspectorCycling);
}

TEST_F(SelectionPanelsTest, ARemoteSwitchDisablesOnlyItsOwnActionsRecorders)
{
    struct Case {
        ProductFeature off;
        WindowAction action;
        bool editable;
    };
    // Each switch is tried with actions it governs and actions it must leave alone. Tiling off
    // blocks tileGrid but not leftHalf or nextDisplay; layouts off blocks leftHalf and hideAll but
    // not tileRows.
    const Case cases[] = {
        {ProductFeature::tiling, WindowAction::tileGrid, false},
        {ProductFeature::tiling, WindowAction::leftHalf, true},
        {ProductFeature::tiling, WindowAction::nextDisplay, true},
        {ProductFeature::layouts, WindowAction::leftHalf, false},
        {ProductFeature::layouts, WindowAction::hideAll, false},
        {ProductFeature::layouts, WindowAction::tileRows, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.action).toStdString());
        // Switched off before the panels are built, so they start out disabled without a refresh.
        host.switchedOff = {c.off};
        auto detail = makeDetail(c.action);
        auto inspector = makeInspector(c.action);
        EXPECT_EQ(detail->canEdit(), c.editable);
        EXPECT_EQ(detail->recorder().isEnabled(), c.editable);
        EXPECT_EQ(inspector->recorder().isEnabled(), c.editable);

        // Back on while shown: a fresh recorder that may edit.
        host.switchedOff.clear();
        detail->refresh();
        inspector->refresh();
        EXPECT_TRUE(detail->recorder().isEnabled());
        EXPECT_TRUE(inspector->recorder().isEnabled());
    }
}

TEST_F(SelectionPanelsTest, ANewActionGivesTheRecorderAFreshStart)
{
    auto inspector = makeInspector(WindowAction::leftHalf);
    inspector->show();
    inspector->recorder().toggleRecording();
    turn();
    ASSERT_TRUE(inspector->isRecording());
    // Changing the action in the middle of a recording must end it; otherwise the next key press
    // could go to the action that was left.
    inspector->setAction(WindowAction::topLeft);
    turn();
    EXPECT_FALSE(inspector->isRecording());
    EXPECT_FALSE(registry.hasActiveRecorder()) << "the old recorder stopped";
    EXPECT_EQ(inspector->recorder().target(), ShortcutTarget::window(WindowAction::topLeft));
    EXPECT_EQ(inspector->accessibleName(), QStringLiteral("Selected action: Top Left"));
}

} // namespace
} // namespace Vorazar

namespace Vorazar {
namespace {

TEST_F(SelectionPanelsTest, ASwitchOffOrTheEndOfAPanelMidRecordingStopsItsRecorder)
{
    // Each panel gets an action governed by a different feature, tileRows by tiling and leftHalf
    // by layouts, so the loop can record in the panel whose feature it then switches off.
    auto detail = makeDetail(WindowAction::tileRows);
    auto inspector = makeInspector(WindowAction::leftHalf);
    detail->show();
    inspector->show();
    for (const ProductFeature feature : {ProductFeature::tiling, ProductFeature::layouts}) {
        SCOPED_TRACE(int(feature));
        // Fetched anew on each pass and used only before refresh(), since a refresh can give the
        // panel a fresh recorder.
        ShortcutCaptureButton &recorder =
            feature == ProductFeature::tiling ? detail->recorder() : inspector->recorder();
        recorder.toggleRecording();
        turn();
        ASSERT_TRUE(registry.hasActiveRecorder());
        host.switchedOff = {feature};
        detail->refresh();
        inspector->refresh();
        turn();
        EXPECT_FALSE(registry.hasActiveRecorder());
        EXPECT_FALSE(host.capturing) << "the hot keys resume";
        EXPECT_FALSE(detail->isRecording());
        EXPECT_FALSE(inspector->isRecording());
        // Both panels must be editable again before the next pass starts a recording.
        host.switchedOff.clear();
        detail->refresh();
        inspector->refresh();
    }

    inspector->recorder().toggleRecording();
    turn();
    // Capturing has to be on here, or the checks after the panel is destroyed would pass without
    // proving anything.
    ASSERT_TRUE(host.capturing);
    inspector.reset();
    turn();
    EXPECT_FALSE(registry.hasActiveRecorder());
    EXPECT_FALSE(host.capturing);
}

} // namespace
} // namespace Vorazar
