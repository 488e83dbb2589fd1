/*
 * Shows a real editor for one edge-snap zone and checks what it displays, saves and previews. Each
 * test builds a harness whose callbacks supply the saved assignment and collect the writes and
 * previews that the editor reports. The test then clicks, focuses, hovers or sends keys and
 * compares those lists with what it expects. Browsing modes and families must leave the writes
 * empty; saving takes a key on a tile or the turn-off button. Tiles can hold focus only in an
 * active window, so the harness waits for activation before a test goes on.
 */
#include "Features/EdgeSnap/Settings/SnapAssignmentChoice.h"
#include "Features/EdgeSnap/Settings/SnapZoneAssignmentEditor.h"
#include "Shared/Interface/AccessibleValue.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// An editor over a plain value, recording every write and every preview it reports.
struct AssignmentEditorHarness {
    // The editor's callbacks use saved, writes and previews, so these are declared before the
    // editor: they exist before its constructor can call back, and they outlive it on destruction.
    EdgeSnapZoneAssignment saved;
    QList<EdgeSnapZoneAssignment> writes;
    QList<std::optional<WindowAction>> previews;
    SnapZoneAssignmentEditor editor;

    // The read callback returns whatever was written last, so after a save the editor reads back
    // its own write instead of the initial value.
    AssignmentEditorHarness(EdgeSnapZone zone, EdgeSnapZoneAssignment initial)
        : saved(initial)
        , editor(zone,
                 {[this] { return saved; },
                  [this](const EdgeSnapZoneAssignment &value) {
                      saved = value;
                      writes << value;
                  }},
                 [this](std::optional<WindowAction> action) { previews << action; })
    {
        editor.resize(640, 480);
        editor.show();
        QApplication::setActiveWindow(&editor);
        editor.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
    }

    // Identifiers are a layout's name, such as "leftThird", or "split:" followed by a split's
    // name. The tile must belong to the mode and family now shown.
    SnapAssignmentChoice &tile(const QString &identifier)
    {
        auto *found = editor.choice(identifier);
        EXPECT_NE(found, nullptr) << identifier.toStdString();
        return *found;
    }
    void focus(const QString &identifier)
    {
        tile(identifier).setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(tile(identifier).hasFocus());
    }
    // The text must match a segment label exactly, because its index in the label list picks the
    // button to click. The set of labels depends on the zone: corners have no "By drop position".
    void pickMode(const QString &text)
    {
        const auto segments = editor.modePicker().segments();
        editor.modePicker().segment(int(segments.indexOf(text)))->click();
    }
    // Sends the key straight to the tile, whether or not it has focus, and returns whether it was
    // accepted. Qt offers an ignored key to the parent widgets too, so false means that none of
    // them took it either.
    bool pressKey(const QString &identifier, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&tile(identifier), &press);
        return press.isAccepted();
    }
    // The fraction runs along the tile's width, from 0 at the left to 1 at the right, at half its
    // height. No button is down, so this is a plain hover.
    void hoverAt(const QString &identifier, double fraction)
    {
        auto &t = tile(identifier);
        const QPointF p(fraction * t.width(), t.height() / 2.0);
        QMouseEvent move(QEvent::MouseMove, p, t.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&t, &move);
    }
    // Gives nullopt both when nothing was reported and when the last report was "no preview".
    // Tests that need to tell these apart check previews itself.
    std::optional<WindowAction> lastPreview() const { return previews.isEmpty() ? std::nullopt : previews.last(); }
};

} // namespace

TEST(SnapZoneAssignmentEditorTest, OpensOnTheSavedAssignment)
{
    {
        // Each block destroys its harness before the next one starts, so two editor windows never
        // compete for activation.
        AssignmentEditorHarness h(EdgeSnapZone::top, EdgeSnapZoneAssignment::split(EdgeSnapSplit::halves));
        EXPECT_EQ(h.editor.modePicker().segments(), (QStringList{"Single layout", "By drop position", "Off"}));
        EXPECT_EQ(h.editor.modePicker().accessibleName(), "Browse snap behavior");
        EXPECT_EQ(h.editor.modePicker().currentIndex(), 1);
        EXPECT_TRUE(h.tile("split:halves").values().isSelected);
        EXPECT_EQ(h.tile("split:halves").objectName(), "edge-snap-top-split:halves");
        EXPECT_EQ(AccessibleValue::read(h.tile("split:halves")), "Saved");
        EXPECT_EQ(h.tile("split:thirds").toolTip(), "Select to save Thirds for this zone.");
        EXPECT_EQ(h.editor.splitCaption()->text(),
                  "Drop farther left or right to choose a segment. Use Left/Right on a focused choice to preview each "
                  "segment.");
        EXPECT_FALSE(h.editor.hint().isHidden());
        EXPECT_TRUE(h.previews.isEmpty()); // nothing reported for the initial values
    }
    {
        AssignmentEditorHarness h(EdgeSnapZone::left, EdgeSnapZoneAssignment::off());
        ASSERT_NE(h.editor.turnOffButton(), nullptr);
        EXPECT_EQ(h.editor.turnOffButton()->text(), "Zone is off");
        EXPECT_FALSE(h.editor.turnOffButton()->isEnabled());
        EXPECT_TRUE(h.editor.hint().isHidden());
    }
    {
        AssignmentEditorHarness h(EdgeSnapZone::topLeft, EdgeSnapZoneAssignment::layout(WindowAction::leftThird));
        // A corner has no edge to divide, so the mode for drop positions is left out and "Off"
        // moves up to index 1.
        EXPECT_EQ(h.editor.modePicker().segments(), (QStringList{"Single layout", "Off"}));
        ASSERT_NE(h.editor.familyPicker(), nullptr);
        EXPECT_EQ(h.editor.familyPicker()->accessibleName(), "Browse layout families");
        EXPECT_EQ(h.editor.familyPicker()->segments(), (QStringList{"Halves & corners", "Thirds", "Quarters"}));
        // The picker opens on the family holding the saved layout: leftThird is found under
        // "Thirds", index 1.
        EXPECT_EQ(h.editor.familyPicker()->currentIndex(), 1);
        EXPECT_EQ(h.editor.choices().size(), 6);
        EXPECT_TRUE(h.tile("leftThird").values().isSelected);
    }
}

TEST(SnapZoneAssignmentEditorTest, OffWritesNothingUntilTheButton)
{
    AssignmentEditorHarness h(EdgeSnapZone::left, EdgeSnapZoneAssignment::layout(WindowAction::leftHalf));
    h.pickMode("Off");
    // Picking the mode is browsing: it reveals the button but must not store anything yet.
    EXPECT_TRUE(h.writes.isEmpty());
    ASSERT_NE(h.editor.turnOffButton(), nullptr);
    EXPECT_EQ(h.editor.turnOffButton()->text(), "Turn off left edge");
    EXPECT_TRUE(h.editor.hint().isHidden());
    h.editor.turnOffButton()->click();
    EXPECT_EQ(h.writes, QList{EdgeSnapZoneAssignment::off()});
    // The label and the disabled state follow the saved value, so the same button now reads as a
    // status.
    EXPECT_EQ(h.editor.turnOffButton()->text(), "Zone is off");
    EXPECT_FALSE(h.editor.turnOffButton()->isEnabled());
}

TEST(SnapZoneAssignmentEditorTest, FocusAndArrowsPreviewAlongTheZonesAxisOnly)
{
    // On a left edge the segments stack from top to bottom, so Up and Down step through them while
    // Left and Right must stay free for others.
    AssignmentEditorHarness h(EdgeSnapZone::left, EdgeSnapZoneAssignment::layout(WindowAction::leftHalf));
    h.pickMode("By drop position");
    h.focus("split:halves");
    EXPECT_EQ(h.lastPreview(), WindowAction::topHalf);
    EXPECT_TRUE(h.pressKey("split:halves", Qt::Key_Down));
    EXPECT_EQ(h.lastPreview(), WindowAction::bottomHalf);
    EXPECT_EQ(h.tile("split:halves").values().previewAction, WindowAction::bottomHalf);
    // A step past the last segment changes nothing but is still accepted, so the key doesn't leak
    // to a parent widget.
    EXPECT_TRUE(h.pressKey("split:halves", Qt::Key_Down)); // clamped
    EXPECT_EQ(h.lastPreview(), WindowAction::bottomHalf);
    // The count is taken while the second segment is previewed. From there a plain Up would move,
    // so an unchanged count shows that the modifiers really blocked the step.
    const auto reported = h.previews.size();
    EXPECT_FALSE(h.pressKey("split:halves", Qt::Key_Left));
    EXPECT_FALSE(h.pressKey("split:halves", Qt::Key_Right));
    for (const auto modifier : {Qt::ShiftModifier, Qt::AltModifier, Qt::ControlModifier, Qt::MetaModifier})
        EXPECT_FALSE(h.pressKey("split:halves", Qt::Key_Up, modifier));
    EXPECT_EQ(h.previews.size(), reported);
    EXPECT_TRUE(h.pressKey("split:halves", Qt::Key_Up));
    EXPECT_EQ(h.lastPreview(), WindowAction::topHalf);
    EXPECT_TRUE(h.writes.isEmpty());

    // Space saves; the saved tile previews nothing.
    EXPECT_TRUE(h.pressKey("split:halves", Qt::Key_Space));
    EXPECT_EQ(h.writes, QList{EdgeSnapZoneAssignment::split(EdgeSnapSplit::halves)});
    EXPECT_EQ(h.lastPreview(), std::nullopt);

    // Single layouts ignore arrows; Tab is left to focus handling.
    h.pickMode("Single layout");
    // The saved value is now the split, so rightHalf is an unsaved tile and focusing it gives a
    // preview.
    h.focus("rightHalf");
    EXPECT_EQ(h.lastPreview(), WindowAction::rightHalf);
    EXPECT_FALSE(h.pressKey("rightHalf", Qt::Key_Down));
    h.pressKey("rightHalf", Qt::Key_Tab);
    EXPECT_FALSE(h.tile("rightHalf").hasFocus()); // Tab moves on
    // The tile has just lost focus, but pressKey delivers to it directly, so Return still saves.
    EXPECT_TRUE(h.pressKey("rightHalf", Qt::Key_Return));
    EXPECT_EQ(h.saved, EdgeSnapZoneAssignment::layout(WindowAction::rightHalf));
}

TEST(SnapZoneAssignmentEditorTest, TopEdgeStepsWithLeftAndRight)
{
    AssignmentEditorHarness h(EdgeSnapZone::top, EdgeSnapZoneAssignment::split(EdgeSnapSplit::halves));
    h.focus("split:halves"); // the saved tile: backward starts at the last segment
    // The focused tile is already the saved one, so there was no preview before and none now: not
    // even a nullopt is reported.
    EXPECT_TRUE(h.previews.isEmpty());
    EXPECT_FALSE(h.pressKey("split:halves", Qt::Key_Up));
    // With no segment previewed yet, stepping backward enters at the end: of leftHalf and
    // rightHalf, the first Left gives rightHalf.
    EXPECT_TRUE(h.pressKey("split:halves", Qt::Key_Left));
    EXPECT_EQ(h.lastPreview(), WindowAction::rightHalf);
}

TEST(SnapZoneAssignmentEditorTest, HoverAcrossThreeSegmentsWinsOverKeyboard)
{
    AssignmentEditorHarness h(EdgeSnapZone::top, EdgeSnapZoneAssignment::split(EdgeSnapSplit::halves));
    h.focus("split:quarters");
    EXPECT_EQ(h.lastPreview(), WindowAction::leftQuarter);
    // Drops the report caused by focusing, so that the list below holds hover reports alone.
    h.previews.clear();
    // Four moves give three reports: 0.1 and 0.2 both lie in the first third, 0.5 in the second
    // and 0.9 in the last. A move within the same segment must not report again.
    for (const double x : {0.1, 0.2, 0.5, 0.9})
        h.hoverAt("split:thirds", x);
    EXPECT_EQ(h.previews,
              (QList<std::optional<WindowAction>>{WindowAction::leftThird, WindowAction::centerThird,
                                                  WindowAction::rightThird}));
    // The previewed segment's glyph is drawn at full strength and the others are dimmed.
    EXPECT_EQ(h.tile("split:thirds").glyphOpacity(WindowAction::rightThird), 1.0);
    EXPECT_EQ(h.tile("split:thirds").glyphOpacity(WindowAction::leftThird), 0.45);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&h.tile("split:thirds"), &leave);
    EXPECT_EQ(h.lastPreview(), WindowAction::leftQuarter); // back to what the focused tile previews
}

TEST(SnapZoneAssignmentEditorTest, FamilyChangeClearsThePreviewAndDisabledTilesIgnoreKeys)
{
    AssignmentEditorHarness h(EdgeSnapZone::left, EdgeSnapZoneAssignment::layout(WindowAction::leftHalf));
    h.focus("maximize");
    EXPECT_EQ(h.lastPreview(), WindowAction::maximize);
    // The new family replaces the tiles, so the focused one is gone and its preview has to go with
    // it.
    h.editor.familyPicker()->segment(2)->click();
    EXPECT_EQ(h.lastPreview(), std::nullopt);
    EXPECT_FALSE(h.editor.state().focusedChoice());
    EXPECT_EQ(h.editor.choices().size(), 6);

    h.editor.setEnabled(false);
    // Disabling the editor disables its child tiles as well. leftQuarter isn't the saved layout,
    // so a key that got through would show up in writes.
    QTest::keyClick(&h.tile("leftQuarter"), Qt::Key_Space);
    QTest::keyClick(&h.tile("leftQuarter"), Qt::Key_Return);
    EXPECT_TRUE(h.writes.isEmpty());
}

TEST(SnapZoneAssignmentEditorTest, HidingReportsNoPreview)
{
    AssignmentEditorHarness h(EdgeSnapZone::bottom, EdgeSnapZoneAssignment::layout(WindowAction::bottomHalf));
    h.focus("topHalf");
    // Confirms a live preview first; without it the nullopt after hiding could just mean that
    // nothing was ever reported.
    EXPECT_EQ(h.lastPreview(), WindowAction::topHalf);
    h.editor.hide();
    EXPECT_EQ(h.lastPreview(), std::nullopt);
}

TEST(SnapZoneAssignmentEditorTest, AFamilyClickedWithFocusKeepsFocusOnThePickerNotOnATile)
{
    AssignmentEditorHarness h(EdgeSnapZone::left, EdgeSnapZoneAssignment::layout(WindowAction::leftHalf));
    auto *thirds = h.editor.familyPicker()->segment(1);
    thirds->setFocus(Qt::MouseFocusReason);
    thirds->click();
    // Lets queued events run first, so a focus change that was posted rather than made at once
    // would be caught here.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), h.editor.familyPicker()->segment(1));
    EXPECT_FALSE(h.editor.state().focusedChoice());
    // Had focus jumped to a tile of the new family, that tile would have reported a preview.
    EXPECT_TRUE(h.previews.isEmpty());
}
