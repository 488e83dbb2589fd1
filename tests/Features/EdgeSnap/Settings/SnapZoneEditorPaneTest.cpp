/*
 * Drives the zone map's editor pane through its widgets and checks that choosing a zone, a mode
 * and a layout tile ends up in the preferences and comes back in the pane's labels, its reset
 * button and the map's cells. The pane and its editor are reached through the map, so the fixture
 * builds an in-memory store and one map on top of it. A click writes to the store, and the change
 * returns to the map as a queued event, so the event loop has to run before the result is read. A
 * separate test puts the map on a virtual clock to watch the status box's preview move.
 */
#include "Features/EdgeSnap/Settings/SnapAssignmentChoice.h"
#include "Features/EdgeSnap/Settings/SnapZoneAssignmentEditor.h"
#include "Features/EdgeSnap/Settings/SnapZoneMap.h"
#include "Features/EdgeSnap/Settings/SnapZoneEditorPane.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Vorazar;

namespace {

// Members are built in the order they are declared and destroyed in reverse: the store takes the
// defaults and the notification centre, and the map takes the store, so the map has to stay last.
struct EditorPaneFixture : testing::Test {
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SnapZoneMap map{QList<EdgeSnapZone>(edgeSnapZoneSettingsOrder.begin(), edgeSnapZoneSettingsOrder.end()),
                    preferences, 250};

    // A width of 900 puts the map in its wide arrangement, which starts at 864. Showing the map
    // lets the layouts give the tiles real sizes, which the mouse clicks need.
    EditorPaneFixture()
    {
        map.resize(900, 700);
        map.show();
    }

    SnapZoneEditorPane &pane() { return map.editorPane(); }
    // Fetch the editor again after choosing a zone instead of keeping the reference, because the
    // pane puts a new editor in place for another zone.
    SnapZoneAssignmentEditor &editor()
    {
        QCoreApplication::processEvents(); // the store's change reaches the map queued
        return *pane().assignmentEditor();
    }
    // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the helper
    // emits it itself to stand in for the user. A zone missing from the picker gives index -1.
    void chooseZone(EdgeSnapZone zone)
    {
        const int index = pane().zonePicker().findData(rawValue(zone));
        pane().zonePicker().setCurrentIndex(index);
        emit pane().zonePicker().activated(index);
    }
    // A failed ASSERT returns from this helper alone, so the calling test carries on after the
    // failure is recorded. The last step runs the event loop so that the caller can read the map
    // and pane right after the click.
    void clickTile(const QString &identifier)
    {
        auto *tile = editor().choice(identifier);
        ASSERT_NE(tile, nullptr) << identifier.toStdString();
        // mouseClick without a position aims at the middle of the widget, so the tile must have
        // been laid out to a real size first.
        ASSERT_FALSE(tile->rect().isEmpty()) << tile->width() << "x" << tile->height();
        QTest::mouseClick(tile, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Finds the segment by its visible text, so the strings in the tests have to match the
    // picker's labels exactly.
    void pickMode(const QString &text)
    {
        const auto segments = editor().modePicker().segments();
        editor().modePicker().segment(int(segments.indexOf(text)))->click();
    }
    void pickFamily(int index) { editor().familyPicker()->segment(index)->click(); }
    // Reads the raw JSON in the defaults rather than the typed preference, which checks the stored
    // form itself. A missing key parses to an empty object, so isEmpty() holds both for no entry
    // and for an entry without overrides.
    QJsonObject storedAssignments() const
    {
        return QJsonDocument::fromJson(defaults.stringForKey("edgeSnapAssignments").value_or(QString()).toUtf8())
            .object();
    }
    SnapZoneCell *paneCell(EdgeSnapZone zone)
    {
        const auto cells = map.cells();
        const auto it = std::ranges::find_if(cells, [zone](auto *c) { return c->values().zone == zone; });
        return it == cells.end() ? nullptr : *it;
    }
};

} // namespace

// The pane opens on the bottom edge before anything is chosen. With no override stored the reset
// button is disabled, yet its tooltip already names the layout it would restore.
TEST_F(EditorPaneFixture, ActionRowAndStatusOfADefaultZone)
{
    EXPECT_EQ(pane().zonePicker().accessibleName(), "Edit zone");
    EXPECT_EQ(pane().zonePicker().currentText(), "Bottom edge");
    EXPECT_FALSE(pane().resetZoneButton().isEnabled());
    EXPECT_EQ(pane().resetZoneButton().toolTip(), "Restore Bottom Half for the bottom edge.");
    EXPECT_EQ(pane().summaryLabel().text(), "Bottom Half");
    EXPECT_EQ(pane().previewCaptionLabel().text(), "Saved preview");
    EXPECT_EQ(pane().previewTitleLabel().text(), "Bottom Half");
    EXPECT_EQ(pane().statusPreview().size(), QSize(77, 48));
    EXPECT_EQ(pane().statusBox().layout()->contentsMargins().left(), 12);

    chooseZone(EdgeSnapZone::left);
    EXPECT_EQ(map.selectedZone(), EdgeSnapZone::left);
    EXPECT_EQ(editor().zone(), EdgeSnapZone::left);
    EXPECT_EQ(pane().resetZoneButton().toolTip(), "Restore Left Half for the left edge.");

    // Both preview sizes keep a ratio of 1.6 rounded to whole pixels: 48 * 1.6 = 76.8 gives 77,
    // and 32 * 1.6 = 51.2 gives 51.
    map.resize(700, 900); // narrow: smaller padding and preview
    EXPECT_EQ(pane().statusPreview().size(), QSize(51, 32));
    EXPECT_EQ(pane().statusBox().layout()->contentsMargins().left(), 8);
}

TEST_F(EditorPaneFixture, ATileClickStoresAtOnceAndTheMapFollows)
{
    pickMode("By drop position");
    clickTile("split:thirds");
    // Just the changed zone is written; zones that keep their default have no key in the object.
    EXPECT_EQ(storedAssignments(), (QJsonObject{{"bottom", "split:thirds"}}));
    EXPECT_EQ(paneCell(EdgeSnapZone::bottom)->values().assignment,
              EdgeSnapZoneAssignment::split(EdgeSnapSplit::thirds));
    EXPECT_EQ(map.caption(), "Bottom edge: Thirds by drop position. Here: Center Third.");
    EXPECT_EQ(pane().summaryLabel().text(), "Thirds by drop position");
    EXPECT_TRUE(pane().resetZoneButton().isEnabled());
    // Nothing previewed: the middle of the cell gives the centre third.
    EXPECT_EQ(pane().localPreviewAction(), WindowAction::centerThird);
    EXPECT_EQ(pane().previewTitleLabel().text(), "Center Third");
    EXPECT_EQ(pane().previewCaptionLabel().text(), "Saved preview");

    pane().resetZoneButton().click();
    // The reset also comes back through the queued store change, so the labels and the button are
    // read after the loop has run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(storedAssignments().isEmpty());
    EXPECT_FALSE(pane().resetZoneButton().isEnabled());
    EXPECT_EQ(pane().summaryLabel().text(), "Bottom Half");
    EXPECT_EQ(editor().modePicker().currentIndex(), 0); // the editor shows the saved layout again
}

TEST_F(EditorPaneFixture, ThePaneGrowsWithTheBrowsedMode)
{
    for (const QString mode : {"Off", "Single layout"}) {
        SCOPED_TRACE(mode.toStdString());
        pickMode(mode);
        // Layout requests climb one level (editor, pane, map) per pass of the event loop.
        for (int pass = 0; pass < 10; ++pass)
            QCoreApplication::processEvents();
        // The editor must end inside the pane, and the pane within the height the map asks for at
        // its current width, or the lower controls would be cut off.
        EXPECT_LE(editor().geometry().bottom(), pane().height());
        EXPECT_LE(pane().geometry().bottom(), map.heightForWidth(map.width()));
    }
    // Fitting inside the pane is not enough, since a squeezed editor would fit too: it must also
    // get the full height it needs at its width.
    EXPECT_GE(editor().height(), editor().heightForWidth(editor().width()));
}

TEST_F(EditorPaneFixture, ChoosingTheDefaultLayoutDropsTheOverride)
{
    chooseZone(EdgeSnapZone::left);
    pickFamily(1);
    clickTile("leftThird");
    EXPECT_EQ(storedAssignments(), (QJsonObject{{"left", "leftThird"}}));
    EXPECT_TRUE(pane().resetZoneButton().isEnabled());
    // Left Half is the left edge's default, so picking it removes the key instead of storing
    // "leftHalf". That is why the store is empty and the reset button is disabled again.
    pickFamily(0);
    clickTile("leftHalf");
    EXPECT_TRUE(storedAssignments().isEmpty());
    EXPECT_TRUE(preferences.edgeSnapAssignments.value().isStandard());
    EXPECT_FALSE(pane().resetZoneButton().isEnabled());
}

TEST_F(EditorPaneFixture, AnOffCornerReadsWhatFallsThroughThenOff)
{
    chooseZone(EdgeSnapZone::topLeft);
    pickMode("Off");
    // Picking the Off mode brings up the button; the click on it is what turns the corner off.
    editor().turnOffButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(pane().summaryLabel().text(), "Off");
    EXPECT_EQ(pane().previewCaptionLabel().text(), "Saved preview");
    // With the corner off, a drop there is taken by the adjoining left edge, so the title gives
    // that edge's layout and names where it comes from, while the summary still says Off.
    EXPECT_EQ(pane().previewTitleLabel().text(), "Left Half, from the left edge");
    EXPECT_EQ(pane().statusPreview().action(), WindowAction::leftHalf);

    // A preview never carries the suffix.
    map.setChoicePreview(WindowAction::rightThird);
    EXPECT_EQ(pane().previewCaptionLabel().text(), "Preview only");
    EXPECT_EQ(pane().previewTitleLabel().text(), "Right Third");
    map.setChoicePreview(std::nullopt);

    auto assignments = preferences.edgeSnapAssignments.value();
    // With both adjoining edges off as well, nothing is left for the corner to fall through to, so
    // the title reads Off and the preview has no action.
    assignments.setAssignment(EdgeSnapZone::left, EdgeSnapZoneAssignment::off());
    assignments.setAssignment(EdgeSnapZone::top, EdgeSnapZoneAssignment::off());
    preferences.edgeSnapAssignments = assignments;
    QCoreApplication::processEvents();
    EXPECT_EQ(pane().previewTitleLabel().text(), "Off");
    EXPECT_EQ(pane().statusPreview().action(), std::nullopt);
}

TEST_F(EditorPaneFixture, EditorPreviewsReachTheMapAndAFreshEditorForEachZone)
{
    chooseZone(EdgeSnapZone::top);
    pickMode("By drop position");
    auto *tile = editor().choice("split:thirds");
    ASSERT_NE(tile, nullptr);
    // Nine tenths of the tile's width lies past two thirds, so the pointer is over the right third
    // of the split.
    const QPointF p(tile->width() * 0.9, 10);
    QMouseEvent move(QEvent::MouseMove, p, tile->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tile, &move);
    EXPECT_EQ(map.choicePreview(), WindowAction::rightThird);
    EXPECT_EQ(map.caption(), "Preview only: Right Third");
    EXPECT_EQ(pane().previewCaptionLabel().text(), "Preview only");
    EXPECT_EQ(pane().previewTitleLabel().text(), "Right Third");
    EXPECT_TRUE(preferences.edgeSnapAssignments.value().isStandard()); // hovering writes nothing

    // The address is kept for comparison and never dereferenced, because choosing another zone
    // replaces the editor.
    const auto *before = &editor();
    chooseZone(EdgeSnapZone::right);
    EXPECT_FALSE(map.choicePreview());
    EXPECT_NE(&editor(), before);
    EXPECT_EQ(editor().zone(), EdgeSnapZone::right);
    EXPECT_EQ(editor().modePicker().currentIndex(), 0); // browsing did not carry over
}

// The status box's preview moves its window to a new layout along the previews' window spring,
// and shows it at once under Reduce Motion.
TEST(SnapZoneStatusPreviewMotion, ANewLayoutMovesTheWindowUnlessMotionIsReduced)
{
    // Each pass builds its own store, clock and map, so the animated run leaves nothing behind for
    // the reduced one.
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        InMemoryUserDefaults defaults;
        NotificationCenter notifications;
        PreferencesStore preferences{defaults, notifications};
        VirtualScheduler scheduler;
        SnapZoneMap map{QList<EdgeSnapZone>(edgeSnapZoneSettingsOrder.begin(), edgeSnapZoneSettingsOrder.end()),
                        preferences, 250, SnapZoneMapMotionSource{&scheduler, [reduce] { return reduce; }}};
        map.resize(900, 700);
        map.show();
        // Lets any opening motion run out, so that the frames read next are at rest.
        scheduler.advance(2);
        SnapZoneStatusPreview &preview = map.editorPane().statusPreview();
        const QList<QRectF> before = preview.presentedFrames();
        ASSERT_EQ(before.size(), 1);

        map.setChoicePreview(WindowAction::rightThird);
        ASSERT_EQ(preview.action(), WindowAction::rightThird);
        // Early enough that an animated window is still between the two layouts.
        scheduler.advance(0.05);
        const QList<QRectF> during = preview.presentedFrames();
        map.setChoicePreview(WindowAction::rightThird); // the same layout again stops nothing
        EXPECT_EQ(preview.isAnimating(), !reduce);
        scheduler.advance(2);
        const QList<QRectF> after = preview.presentedFrames();
        ASSERT_EQ(during.size(), 1);
        ASSERT_EQ(after.size(), 1);
        EXPECT_FALSE(preview.isAnimating());
        if (reduce) {
            EXPECT_EQ(during, after) << "at once";
        } else {
            // Bottom Half starts at the left side and Right Third further right, so a window on
            // its way has an x strictly between the two.
            EXPECT_GT(during[0].x(), before[0].x()) << "on its way";
            EXPECT_LT(during[0].x(), after[0].x()) << "not there yet";
        }
    }
}
