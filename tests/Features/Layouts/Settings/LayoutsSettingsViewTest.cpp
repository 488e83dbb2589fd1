/*
 * Builds the layouts settings page in its grid or its tiling scope and checks which tiles, groups
 * and inspectors it shows for a search text, a pick, a feature switch or a practice context. A
 * test makes its page with makePage, drives it through clicks, keys, search text or host switches,
 * and reads the outcome from the page's accessors. Store, host and scheduler belong to the
 * fixture, so two pages in one test see the same switches and bindings. Where the pick matters,
 * two readings are compared: the remembered one, which may be empty, and the effective one, which
 * falls back to a visible tile.
 */
#include "Features/Layouts/Settings/LayoutsSettingsView.h"

#include "Features/Layouts/LayoutCatalog.h"
#include "Features/Layouts/Settings/CatalogTile.h"
#include "Features/Layouts/Settings/LayoutsSettingsFixture.h"
#include "Features/Layouts/Settings/SelectionDetail.h"
#include "Features/Layouts/Views/DisplayPreview.h"
#include "Features/Settings/SettingsSearchCatalog.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsSearchField.h"
#include "Features/Settings/Views/TuningSlider.h"
#include "Features/Settings/Views/WindowSpacingSettings.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <limits>

namespace Vorazar {
namespace {

using Scope = LayoutsSettingsView::Scope;

// Visibility is judged with isHidden because several tests never show the page: isVisible would be
// false for everything in an unshown window, while isHidden on a child reports only an explicit
// hide.
class LayoutsSettingsViewTest : public LayoutsSettingsFixture {
protected:
    // The practice context travels inside recorders(), which is how the page comes to take its
    // practice form. Without one the page has its editing form, with invitation and inspector.
    std::unique_ptr<LayoutsSettingsView> makePage(Scope scope = Scope::layouts,
                                                  std::optional<PracticeSettingsContext> practice = std::nullopt)
    {
        auto page = std::make_unique<LayoutsSettingsView>(
            LayoutsSettingsView::Services{preferences, scheduler, layout, recorders(std::move(practice)), {}}, settings,
            scope);
        page->resize(900, 700);
        return page;
    }

    // Follows the order of allWindowActions, not the order on screen. An action the scope leaves
    // out has a null tile and is skipped just like a hidden one.
    static QList<WindowAction> visibleTiles(const LayoutsSettingsView &page)
    {
        QList<WindowAction> visible;
        for (const WindowAction action : allWindowActions) {
            if (CatalogTile *tile = page.tile(action); tile && !tile->isHidden())
                visible << action;
        }
        return visible;
    }

    // A null widget counts as not shown, so a group that a scope doesn't build can be passed in. A
    // hidden parent isn't noticed: only the widget's own hide counts.
    static bool shown(const QWidget *widget) { return widget && !widget->isHidden(); }
};

TEST_F(LayoutsSettingsViewTest, TheLayoutsPageShowsTheGridWorkspaceAndArrowKeysNeverTiling)
{
    auto page = makePage();
    EXPECT_EQ(page->title(), QStringLiteral("Layouts"));
    EXPECT_EQ(page->arrangementsGroup(), nullptr);
    EXPECT_EQ(page->tiledWindowSlider(), nullptr);
    // Tiling tiles are absent on this page, not merely hidden, so no search text could reveal
    // them.
    for (const WindowAction action : LayoutCatalog::tilingActions)
        EXPECT_EQ(page->tile(action), nullptr);
    EXPECT_TRUE(page->availabilityNotice()->isHidden());
    EXPECT_TRUE(shown(page->invitation()));
    EXPECT_TRUE(page->emptySearchGroup().isHidden());
    EXPECT_EQ(page->visibleFamilyTitles(),
              (QStringList{QStringLiteral("Halves & maximize"), QStringLiteral("Corners & center"),
                           QStringLiteral("Thirds"), QStringLiteral("Two-third widths"), QStringLiteral("Quarters"),
                           QStringLiteral("Three-quarter widths")}));
    EXPECT_EQ(visibleTiles(*page).size(), 22 + 4);
    EXPECT_TRUE(shown(page->workspaceGroup()));
    EXPECT_TRUE(shown(&page->windowSpacing()));
    EXPECT_TRUE(shown(page->arrowKeysGroup()));
    EXPECT_EQ(page->tile(WindowAction::hideAll)->title(), QStringLiteral("Hide All"));

    // Nothing picked: the first visible action shows as selected and fills the inspector.
    EXPECT_EQ(page->selectedCatalogAction(), std::nullopt);
    EXPECT_EQ(page->effectiveSelection(), WindowAction::leftHalf);
    EXPECT_TRUE(page->tile(WindowAction::leftHalf)->isSelected());
    ASSERT_NE(page->compactInspector(), nullptr);
    // In the editing form both accessors give the same object; the practice form and an empty
    // search give null for both.
    EXPECT_EQ(page->inspector(), page->compactInspector());
    EXPECT_EQ(page->compactInspector()->action(), WindowAction::leftHalf);

    // A search never brings the tiling controls in.
    page->searchField().setText(QStringLiteral("windows"));
    EXPECT_EQ(page->arrangementsGroup(), nullptr);
    EXPECT_TRUE(shown(page->workspaceGroup())) << "Hide All Windows";
}

TEST_F(LayoutsSettingsViewTest, TheTilingPageShowsArrangementsAndTheSliderNeverTheGrid)
{
    auto page = makePage(Scope::tiling);
    EXPECT_EQ(page->title(), QStringLiteral("Multi-window Tiling"));
    EXPECT_EQ(page->layoutsGroup(), nullptr);
    EXPECT_EQ(page->workspaceGroup(), nullptr);
    EXPECT_EQ(page->arrowKeysGroup(), nullptr);
    // The comparison is ordered, so it also needs allWindowActions to list the tiling actions in
    // the same relative order as the catalog does.
    EXPECT_EQ(visibleTiles(*page),
              QList<WindowAction>(LayoutCatalog::tilingActions.begin(), LayoutCatalog::tilingActions.end()));
    EXPECT_TRUE(shown(page->tiledWindowSlider()));
    EXPECT_EQ(page->effectiveSelection(), WindowAction::tileColumns);
    EXPECT_EQ(page->tile(WindowAction::tileMainLeft)->title(), QStringLiteral("Main Left"));

    // A search writes the pick as well as filtering. Until here tileColumns was only the fallback;
    // afterwards tileGrid is stored as the selected action.
    page->searchField().setText(QStringLiteral("grid"));
    EXPECT_EQ(visibleTiles(*page), QList<WindowAction>{WindowAction::tileGrid});
    EXPECT_TRUE(page->tiledWindowSlider()->isHidden()) << "\"grid\" is none of the slider's phrases";
    EXPECT_EQ(page->selectedCatalogAction(), WindowAction::tileGrid) << "the first match is remembered";
    EXPECT_EQ(page->compactInspector()->action(), WindowAction::tileGrid);
}

// A search with matches moves the pick to the first match when the picked tile drops out, while
// one without matches leaves it alone. Here topRight survives the empty result, is back in the
// inspector once the text is cleared, and gives way to leftThird on "third".
TEST_F(LayoutsSettingsViewTest, ASearchMatchingNothingKeepsTheSpacingAndThePick)
{
    auto page = makePage();
    page->tile(WindowAction::topRight)->setFocus();
    QTest::mouseClick(page->tile(WindowAction::topRight), Qt::LeftButton);
    EXPECT_EQ(page->selectedCatalogAction(), WindowAction::topRight);

    page->searchField().setText(QStringLiteral("nothing like this"));
    EXPECT_FALSE(page->emptySearchGroup().isHidden());
    EXPECT_TRUE(page->layoutsGroup()->isHidden());
    EXPECT_TRUE(page->workspaceGroup()->isHidden());
    EXPECT_TRUE(page->arrowKeysGroup()->isHidden());
    EXPECT_FALSE(page->windowSpacing().isHidden());
    // The inspector goes because no tile is visible, although the pick itself is still held.
    EXPECT_EQ(page->compactInspector(), nullptr);
    EXPECT_EQ(page->inspector(), nullptr);
    EXPECT_EQ(page->selectedCatalogAction(), WindowAction::topRight);

    // Escape in the field clears the search; the pick is the selection again.
    page->show();
    page->searchField().lineEdit().setFocus();
    QTest::keyClick(&page->searchField().lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(page->searchField().text(), QString());
    EXPECT_EQ(page->effectiveSelection(), WindowAction::topRight);
    EXPECT_EQ(page->compactInspector()->action(), WindowAction::topRight);

    page->searchField().setText(QStringLiteral("third"));
    EXPECT_EQ(page->visibleFamilyTitles(), (QStringList{QStringLiteral("Thirds"), QStringLiteral("Two-third widths")}));
    EXPECT_EQ(page->selectedCatalogAction(), WindowAction::leftThird);
}

// The stored preference is a double that can hold any value. The page rounds it to the nearest
// whole number and keeps it within 2 to 8, so 3.5 gives 4, 2.49 gives 2 and 12 gives 8. The count
// and the drawing must agree on the result.
TEST_F(LayoutsSettingsViewTest, TheTilingDrawingShowsAsManyWindowsAsTilingArranges)
{
    struct Case {
        double stored;
        int drawn;
    };
    // NaN and the infinities have rows of their own because converting them straight to int is
    // undefined. NaN and minus infinity must end at the lower bound, plus infinity at the upper
    // one.
    const Case cases[] = {{3.5, 4},
                          {2.49, 2},
                          {6, 6},
                          {std::nan(""), 2},
                          {12, 8},
                          {1, 2},
                          {-3, 2},
                          {std::numeric_limits<double>::infinity(), 8},
                          {-std::numeric_limits<double>::infinity(), 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        // Stored before the page is built, and a new page is built for each case, so no refresh is
        // involved.
        preferences.maximumTiledWindows = c.stored;
        auto page = makePage(Scope::tiling, PracticeSettingsContext{[](WindowAction) {}, [](bool) {}});
        EXPECT_EQ(page->tiledWindowCount(), c.drawn);
        ASSERT_NE(page->tilingDetail(), nullptr);
        const auto *preview = dynamic_cast<DisplayPreview *>(&page->tilingDetail()->preview());
        ASSERT_NE(preview, nullptr);
        // Nothing is picked, so the detail shows the tileColumns fallback, which is why the
        // expected arrangement is columns.
        EXPECT_EQ(preview->content(), DisplayPreview::tiling(WindowTilingArrangement::columns, c.drawn));
    }
}

TEST_F(LayoutsSettingsViewTest, ReturnOnATileFocusesTheRecorderUnlessAnotherPickWithdrawsIt)
{
    auto page = makePage();
    page->show();
    page->activateWindow();
    // hasFocus holds only in the active window, so the focus checks below mean nothing until the
    // window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));

    CatalogTile *rightHalf = page->tile(WindowAction::rightHalf);
    rightHalf->setFocus();
    QTest::keyClick(rightHalf, Qt::Key_Return);
    EXPECT_EQ(page->effectiveSelection(), WindowAction::rightHalf);
    // Return doesn't move the focus itself: it leaves a request on the page, which the inspector
    // fulfils and clears during the following turns. Five turns make 0.25 seconds of scheduler
    // time.
    ASSERT_TRUE(page->shortcutFocusRequest().has_value());
    for (int i = 0; i < 5; ++i)
        turn();
    EXPECT_TRUE(page->compactInspector()->recorder().recordButton()->hasFocus());
    EXPECT_EQ(page->shortcutFocusRequest(), std::nullopt) << "acknowledged";

    // Return starts it; Control-Alt-L records.
    QTest::keyClick(page->compactInspector()->recorder().recordButton(), Qt::Key_Return);
    turn();
    EXPECT_TRUE(page->compactInspector()->isRecording());
    // The key enters through the fixture's press, not as a Qt event sent to the button. The same
    // key code and modifiers must then turn up in the store.
    EXPECT_FALSE(press(37, RecordingKeys::controlOption));
    turn();
    EXPECT_EQ(preferences.shortcuts.value().at(WindowAction::rightHalf),
              (ShortcutDefinition{37, RecordingKeys::controlOption}));
    page->refresh();
    EXPECT_EQ(page->tile(WindowAction::rightHalf)->keyCaps()->shortcut(),
              (ShortcutDefinition{37, RecordingKeys::controlOption}));

    // A request withdrawn by another pick before the inspector handled it.
    CatalogTile *topLeft = page->tile(WindowAction::topLeft);
    topLeft->setFocus();
    QTest::keyClick(topLeft, Qt::Key_Return);
    ASSERT_TRUE(page->shortcutFocusRequest().has_value());
    // No turn runs between Return and this click, so the request is still pending when the pick
    // changes. A turn here could let the inspector fulfil it first.
    QTest::mouseClick(page->tile(WindowAction::maximize), Qt::LeftButton);
    EXPECT_EQ(page->shortcutFocusRequest(), std::nullopt);
    // As many turns as moved the focus above, so a request that had survived would have had time
    // to show itself.
    for (int i = 0; i < 5; ++i)
        turn();
    EXPECT_EQ(page->compactInspector()->action(), WindowAction::maximize);
    EXPECT_FALSE(page->compactInspector()->recorder().recordButton()->hasFocus());
}

TEST_F(LayoutsSettingsViewTest, LayoutsSwitchedOffShowTheNoticeAndDisableOnlyTheirControls)
{
    auto layouts = makePage();
    auto tiling = makePage(Scope::tiling);
    // Both pages share this host, so the one switch is put to both. Only the layouts page may
    // react; the tiling page keeps its spacing, slider and recorder enabled.
    host.switchedOff = {ProductFeature::layouts};
    host.changed.send(); // while shown
    for (auto *page : {layouts.get(), tiling.get()})
        page->refresh();

    EXPECT_FALSE(layouts->availabilityNotice()->isHidden());
    EXPECT_FALSE(layouts->invitation()->isEnabled());
    EXPECT_FALSE(layouts->windowSpacing().isEnabled());
    EXPECT_FALSE(layouts->arrowKeysGroup()->isEnabled());
    EXPECT_TRUE(layouts->tile(WindowAction::center)->isEnabled()) << "tiles stay selectable";
    EXPECT_FALSE(layouts->compactInspector()->recorder().isEnabled());

    EXPECT_TRUE(tiling->availabilityNotice()->isHidden());
    EXPECT_TRUE(tiling->invitation()->isEnabled());
    EXPECT_TRUE(tiling->windowSpacing().isEnabled());
    EXPECT_TRUE(tiling->tiledWindowSlider()->isEnabled());
    EXPECT_TRUE(tiling->compactInspector()->recorder().isEnabled());

    host.switchedOff.clear();
    // No change signal is sent this time: refresh alone must read the switches again and enable
    // the controls.
    layouts->refresh();
    EXPECT_TRUE(layouts->availabilityNotice()->isHidden());
    EXPECT_TRUE(layouts->arrowKeysGroup()->isEnabled());
    EXPECT_TRUE(layouts->compactInspector()->recorder().isEnabled());
}

// With a practice context, a detail inside the group replaces the inspector and a pick performs
// its action at once. The fallback leftHalf fills the detail without being performed, so the list
// grows only with the click on previousDisplay and the Return on bottomLeft.
TEST_F(LayoutsSettingsViewTest, ThePracticeFormShowsTheDetailInlineAndPerformsEachPick)
{
    QList<WindowAction> performed;
    // The callback holds a reference to the list, so the list is declared first and outlives the
    // page.
    auto page = makePage(Scope::layouts, PracticeSettingsContext{[&](WindowAction a) { performed << a; }, {}});
    page->show();
    EXPECT_EQ(page->compactInspector(), nullptr);
    EXPECT_EQ(page->inspector(), nullptr);
    EXPECT_EQ(page->invitation(), nullptr);
    EXPECT_FALSE(page->tile(WindowAction::leftHalf)->canEdit());
    EXPECT_TRUE(performed.isEmpty()) << "nothing is performed until the user picks";
    ASSERT_NE(page->layoutDetail(), nullptr);
    EXPECT_FALSE(page->layoutDetail()->isHidden());
    EXPECT_EQ(page->layoutDetail()->action(), WindowAction::leftHalf);
    EXPECT_TRUE(page->workspaceDetail()->isHidden());

    QTest::mouseClick(page->tile(WindowAction::previousDisplay), Qt::LeftButton);
    EXPECT_EQ(performed, QList<WindowAction>{WindowAction::previousDisplay});
    EXPECT_TRUE(page->layoutDetail()->isHidden()) << "the detail shows above its own group only";
    EXPECT_FALSE(page->workspaceDetail()->isHidden());
    EXPECT_EQ(page->workspaceDetail()->action(), WindowAction::previousDisplay);

    // In the editing form Return would leave a focus request; here it counts as a pick, and the
    // detail returns to the layouts group.
    page->tile(WindowAction::bottomLeft)->setFocus();
    QTest::keyClick(page->tile(WindowAction::bottomLeft), Qt::Key_Return);
    EXPECT_EQ(performed.last(), WindowAction::bottomLeft);
    EXPECT_EQ(page->shortcutFocusRequest(), std::nullopt) << "no edit requests in practice";
    EXPECT_EQ(page->layoutDetail()->action(), WindowAction::bottomLeft);
}

} // namespace
} // namespace Vorazar

namespace Vorazar {
namespace {

// Search results open a page at a named anchor. An entry whose anchor isn't registered on the page
// of its section would lead nowhere, so each layouts or tiling entry is looked up on its own page.
TEST_F(LayoutsSettingsViewTest, EveryAnchorTheSettingsSearchOpensIsOnItsPage)
{
    auto layouts = makePage(Scope::layouts);
    auto tiling = makePage(Scope::tiling);
    // Counts the entries really compared; without it the loop would pass even if the catalog held
    // none for these two sections.
    int checked = 0;
    for (const SettingsSearchResult &entry : SettingsSearchCatalog::all({})) {
        if (entry.section != SettingsSection::layouts && entry.section != SettingsSection::tiling)
            continue;
        SCOPED_TRACE(entry.id().toStdString());
        LayoutsSettingsView &page = entry.section == SettingsSection::tiling ? *tiling : *layouts;
        EXPECT_NE(page.anchors().anchor(entry.anchor), nullptr);
        ++checked;
    }
    EXPECT_GE(checked, 4);
    // These groups are looked up by title whether or not a search entry points to them, so
    // renaming one fails here.
    for (const QString &group :
         {QStringLiteral("Window layouts"), QStringLiteral("Displays & Workspace"), QStringLiteral("Arrow Keys"),
          QStringLiteral("Split shortcut behavior"), QStringLiteral("Adjust on the desktop")})
        EXPECT_NE(layouts->anchors().anchor(group), nullptr) << group.toStdString();
    for (const QString &group : {QStringLiteral("Window arrangements"), QStringLiteral("Windows to arrange")})
        EXPECT_NE(tiling->anchors().anchor(group), nullptr) << group.toStdString();
}

} // namespace
} // namespace Vorazar
