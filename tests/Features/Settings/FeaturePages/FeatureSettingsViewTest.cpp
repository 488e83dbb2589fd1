/*
 * Runs the real settings page widgets against a fake host and checks what they show, enable and
 * store. A test sets host fields or preferences, opens a page, and after a later host change calls
 * hostChanged, which sends the signal and runs the event loop. It then reads the plan, the entry
 * views and the preferences, fetching views again because a change can replace them. The last
 * fixture builds the hold-Alt row by itself, over in-memory desktop settings, and posts an
 * activation to make the row read them again.
 */
#include "Features/Settings/FeaturePages/FeatureSettingsView.h"

#include "Features/EdgeSnap/Settings/EdgeSnapHoldOptionSetting.h"
#include "Features/EdgeSnap/SystemOptionDragTiling.h"
#include "Features/SnapIsland/Settings/SnapIslandCustomizationView.h"
#include "Features/SnapIsland/Settings/SnapIslandSelectionControls.h"
#include "Features/Settings/FeaturePages/WindowOverlayExample.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/SettingsSearchCatalog.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Shortcuts/Recording/ShortcutCaptureFixture.h"
#include "Features/Shortcuts/Views/CommandShortcutSettings.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/Interface/SwitchToggle.h"
#include "Shared/UserDefaultsDomains.h"
#include "Shared/VirtualScheduler.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace Vorazar {
namespace {

// Names private to these tests, handed to the widgets in place of the application's own activation
// notifications. Posting the first one stands for the user coming back.
const QString featurePageActivated = QStringLiteral("FeaturePageTestDidBecomeActive");
const QString featurePageResigned = QStringLiteral("FeaturePageTestDidResignActive");

// Answers from public fields that a test sets directly, and counts the requests to open system
// settings. Setting a field tells no one: the page learns of it when changed is sent.
class FeaturePageTestHost : public SettingsPageHost {
public:
    // Lists what is switched off, so the empty default means that every product feature is
    // available.
    QSet<ProductFeature> unavailable;
    bool accessibility = true;
    bool screenRecording = true;
    bool tilesOptionDrags = false;
    int accessibilityOpened = 0;
    int screenRecordingOpened = 0;
    Signal<> changed;

    SettingsOperationalStatus operationalStatus() const override { return SettingsOperationalStatus::running; }
    bool isFeatureAvailable(ProductFeature feature) const override { return !unavailable.contains(feature); }
    bool capturesShortcut() const override { return false; }
    void setShortcutCaptureActive(bool) override {}
    void presentConfiguration(PracticeConfigurationFeature) override {}
    Signal<> &settingsPageHostChanged() override { return changed; }
    bool accessibilityGranted() const override { return accessibility; }
    bool screenRecordingGranted() const override { return screenRecording; }
    void openAccessibilitySettings() override { ++accessibilityOpened; }
    void openScreenRecordingSettings() override { ++screenRecordingOpened; }
    bool systemTilesOptionDrags() const override { return tilesOptionDrags; }
};

// Searches the whole subtree and counts hidden buttons too, so a text disappears from the list
// only when its button is gone. Tool buttons are not QPushButtons and are left out.
QStringList buttonTexts(const QWidget &view)
{
    QStringList texts;
    for (const QPushButton *button : view.findChildren<QPushButton *>())
        texts << button->text();
    return texts;
}

class FeatureSettingsViewTest : public ShortcutCaptureFixture {
protected:
    ~FeatureSettingsViewTest() override
    {
        // Takes the page down while the host, the scheduler and the inherited preferences still
        // exist, then lets posted events run before those go as well.
        page.reset();
        QCoreApplication::processEvents();
    }

    FeatureSettingsView &open(const FeatureDescriptor &feature)
    {
        // The old page goes before the new one is built, so two pages are not attached to the same
        // host. A reference or child pointer from an earlier open is dangling after this line.
        page.reset();
        // The practice context is passed on here, so a test has to set it before it opens the
        // page.
        page = std::make_unique<FeatureSettingsView>(
            feature, host,
            FeatureSettingsView::Services{
                preferences,
                {host, registry, environment(), scheduler, notifications, featurePageResigned, practice},
                featurePageActivated},
            settingsEnvironment);
        page->resize(900, 700);
        page->show();
        // Lets the show and layout events arrive before the test inspects the widgets.
        QCoreApplication::processEvents();
        return *page;
    }
    // The id must be in the catalog, since the lookup is dereferenced unchecked.
    FeatureSettingsView &open(const char *id) { return open(*FeatureCatalog::feature(QString::fromLatin1(id))); }

    // What the controller does a turn after a change of itself or of the store.
    void hostChanged()
    {
        host.changed.send();
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so page has to stay below the host, scheduler and
    // environment it was built with.
    FeaturePageTestHost host;
    VirtualScheduler scheduler;
    // Empty means that the page is opened as in the settings window; a value puts it in practice.
    std::optional<PracticeSettingsContext> practice;
    SettingsEnvironment settingsEnvironment{InterfaceTypography(QApplication::font()), {}};
    std::unique_ptr<FeatureSettingsView> page;
};

TEST_F(FeatureSettingsViewTest, SwitchedOffRemotelyThePageKeepsItsSettingsAndTakesNoInput)
{
    using Kind = FeaturePageEntryKind;
    host.accessibility = false;
    host.screenRecording = false;
    FeatureSettingsView &view = open("dockPreview");
    EXPECT_TRUE(buttonTexts(*view.entryView(Kind::setup)).contains(QStringLiteral("Open Accessibility Settings")));
    // At this point the notice exists but is hidden, so the flip below is seen as a change of
    // visibility.
    EXPECT_TRUE(view.availabilityNotice()->isHidden());

    host.unavailable = {ProductFeature::dockPreview};
    hostChanged();
    EXPECT_FALSE(view.availabilityNotice()->isHidden());
    EXPECT_EQ(view.plan().kinds().first(), Kind::availabilityNotice);
    // Asked for again instead of kept from before the change, because the page may have built a
    // new setup view.
    QWidget *setup = view.entryView(Kind::setup);
    // Accessibility is still missing, yet its button is gone: a feature that is switched off
    // remotely does not ask for it.
    EXPECT_EQ(buttonTexts(*setup), QStringList{QStringLiteral("Open Screen Recording Settings")});
    EXPECT_TRUE(setup->isEnabled());
    EXPECT_TRUE(view.entryView(Kind::howItWorks)->isEnabled());
    EXPECT_FALSE(view.entryView(Kind::behaviorGroup)->isEnabled());
    EXPECT_FALSE(view.enableSwitch()->isEnabled());

    // The switch and the slider drop their writes; the stored values survive.
    const bool wasOn = preferences.dockPreviewEnabled.value();
    const double delay = preferences.dockHoverDelay.value();
    // Writes through the bindings and not the widgets. Disabled widgets would swallow the input
    // anyway, so this shows that the bindings themselves refuse it.
    view.isOn().set(!wasOn);
    view.tuningValue(FeatureCatalog::dockHoverDelay()).set(delay + 0.3);
    EXPECT_EQ(preferences.dockPreviewEnabled.value(), wasOn);
    EXPECT_EQ(preferences.dockHoverDelay.value(), delay);

    host.unavailable.clear();
    hostChanged();
    EXPECT_TRUE(view.entryView(Kind::behaviorGroup)->isEnabled());
    // The same two writes as before, now accepted, which shows that the earlier refusal came from
    // the availability alone.
    view.isOn().set(!wasOn);
    view.tuningValue(FeatureCatalog::dockHoverDelay()).set(delay + 0.3);
    EXPECT_EQ(preferences.dockPreviewEnabled.value(), !wasOn);
    // The sum may pick up rounding on its way to the store, so it is compared with a tolerance.
    // The untouched value above could be compared exactly.
    EXPECT_DOUBLE_EQ(preferences.dockHoverDelay.value(), delay + 0.3);
}

TEST_F(FeatureSettingsViewTest, AFeatureWithoutASectionAlwaysWrites)
{
    // A copy of a real descriptor with a changed id: the switch still leads to aeroShakeEnabled,
    // but the id no longer names a section.
    FeatureDescriptor loose = *FeatureCatalog::feature(u"aeroShake");
    loose.id = QStringLiteral("notASection");
    // With every feature off, the page can count as available only because its id leads to none of
    // them.
    for (const ProductFeature feature : allProductFeatures)
        host.unavailable.insert(feature);
    FeatureSettingsView &view = open(loose);
    EXPECT_TRUE(view.isAvailable());
    const bool wasOn = preferences.aeroShakeEnabled.value();
    view.isOn().set(!wasOn);
    EXPECT_EQ(preferences.aeroShakeEnabled.value(), !wasOn);
    // The page is free to build no notice at all or to keep a hidden one.
    EXPECT_TRUE(view.availabilityNotice() == nullptr || view.availabilityNotice()->isHidden());
}

TEST_F(FeatureSettingsViewTest, GrantingPermissionsRemovesTheRowThenTheGroup)
{
    using Kind = FeaturePageEntryKind;
    host.accessibility = false;
    host.screenRecording = false;
    FeatureSettingsView &view = open("commandTab");
    QWidget *setup = view.entryView(Kind::setup);
    ASSERT_TRUE(setup);
    // The order matters as well: Accessibility comes before Screen Recording.
    EXPECT_EQ(
        buttonTexts(*setup),
        (QStringList{QStringLiteral("Open Accessibility Settings"), QStringLiteral("Open Screen Recording Settings")}));
    for (QPushButton *button : setup->findChildren<QPushButton *>())
        button->click();
    // One click on each button raises each counter once, so the two buttons are not wired to the
    // same request.
    EXPECT_EQ(host.accessibilityOpened, 1);
    EXPECT_EQ(host.screenRecordingOpened, 1);

    // Permissions are granted one at a time, so the group is first seen with a single row left.
    host.screenRecording = true;
    hostChanged();
    EXPECT_EQ(buttonTexts(*view.entryView(Kind::setup)), QStringList{QStringLiteral("Open Accessibility Settings")});
    host.accessibility = true;
    hostChanged();
    // With no row left the entry leaves the plan and has no view, instead of remaining as an empty
    // group.
    EXPECT_EQ(view.entryView(Kind::setup), nullptr);
}

TEST_F(FeatureSettingsViewTest, PausedEveryPageSaysSo)
{
    // Set before the loop, so the pages are built in the paused state and need no change signal.
    preferences.masterEnabled = false;
    for (const FeatureDescriptor &feature : FeatureCatalog::allFeatures()) {
        SCOPED_TRACE(feature.id.toStdString());
        FeatureSettingsView &view = open(feature);
        QWidget *notice = view.entryView(FeaturePageEntryKind::pausedNotice);
        ASSERT_TRUE(notice);
        // The notice may hold several labels, so the sentence is looked for among all of them.
        QStringList texts;
        for (const QLabel *label : notice->findChildren<QLabel *>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Vorazar is paused. Enable it in the sidebar to use this feature.")));
    }
}

TEST_F(FeatureSettingsViewTest, TheShortcutRowsAreNewAfterAnAvailabilityFlip)
{
    // The pointers below are QPointers, which turn null when their widget is destroyed. That is
    // how the test tells a rebuilt row list from one that was kept.
    FeatureSettingsView &view = open("missionControl");
    QPointer<CommandShortcutSettings> before =
        view.entryView(FeaturePageEntryKind::keyboardShortcuts)->findChild<CommandShortcutSettings *>();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->commands().size(), 3);
    // Dividers stand between rows, so three commands need two.
    EXPECT_EQ(before->dividerCount(), 2);

    host.unavailable = {ProductFeature::missionControl};
    hostChanged();
    QWidget *group = view.entryView(FeaturePageEntryKind::keyboardShortcuts);
    // The flip destroyed the old rows. Their replacements sit in a disabled group until the
    // feature returns.
    EXPECT_FALSE(before);
    EXPECT_FALSE(group->isEnabled());
    QPointer<CommandShortcutSettings> after = group->findChild<CommandShortcutSettings *>();
    ASSERT_TRUE(after);

    host.unavailable.clear();
    hostChanged();
    // Coming back rebuilds them once more, so neither direction reuses the previous rows.
    EXPECT_FALSE(after);
    EXPECT_TRUE(view.entryView(FeaturePageEntryKind::keyboardShortcuts)->isEnabled());
}

TEST_F(FeatureSettingsViewTest, RestoringACommandsDefaultShortcut)
{
    // Builds the rows without a page around them. The preferences are shared with the fixture, so
    // writes made below reach the rows.
    CommandShortcutSettings rows(
        {ShortcutCommand::missionControlClose, ShortcutCommand::missionControlQuit},
        {host, registry, environment(), scheduler, notifications, featurePageResigned, std::nullopt}, preferences, {},
        settingsEnvironment);
    EXPECT_EQ(rows.dividerCount(), 1);
    // The stored shortcut equals the default here, so there is nothing to restore.
    EXPECT_FALSE(rows.restoreButton(0).isEnabled());
    // The button's accessible name includes the command, because otherwise the restore buttons of
    // different rows would sound alike.
    EXPECT_EQ(rows.restoreButton(1).accessibleName(),
              QStringLiteral("Restore default shortcut for ") + title(ShortcutCommand::missionControlQuit));

    const ShortcutDefinition other{RecordingKeys::keyH, ModifierFlag::control | ModifierFlag::option};
    // Changed in the store, not through the row. The row has to follow at once, without
    // hostChanged, and the other row's button must stay disabled.
    preferences.setShortcut(other, ShortcutCommand::missionControlClose);
    EXPECT_TRUE(rows.restoreButton(0).isEnabled());
    EXPECT_FALSE(rows.restoreButton(1).isEnabled());
    rows.restoreButton(0).click();
    // The click has to reach the store. The button then disables itself because the value is the
    // default again.
    EXPECT_EQ(preferences.commandShortcuts.value().at(ShortcutCommand::missionControlClose),
              defaultShortcut(ShortcutCommand::missionControlClose));
    EXPECT_FALSE(rows.restoreButton(0).isEnabled());

    // An unbound command can have its default back.
    preferences.setShortcut(std::nullopt, ShortcutCommand::missionControlQuit);
    // No shortcut counts as different from the default, so the button is enabled for it too.
    EXPECT_TRUE(rows.restoreButton(1).isEnabled());
}

TEST_F(FeatureSettingsViewTest, EditingTheIslandShowsTheInspectorAndLeavingClearsTheRequest)
{
    FeatureSettingsView &view = open("snapIsland");
    EXPECT_EQ(view.inspector(), nullptr);
    // The same bindings are used for the whole test, before, during and after editing, and keep
    // acting on the open page.
    SnapIslandPageBindings bindings = view.islandBindings();
    QPointer<QWidget> customization = view.entryView(FeaturePageEntryKind::islandCustomization);

    bindings.isEditingLayouts.set(true);
    // The inspector appears directly after the write, with no event loop run in between.
    ASSERT_NE(view.inspector(), nullptr);
    EXPECT_EQ(customization, view.entryView(FeaturePageEntryKind::islandCustomization)); // not rebuilt
    // Asking to edit the position leaves a pending token in the page state, which switching
    // editing off must clear.
    bindings.editPosition();
    ASSERT_TRUE(view.islandState().islandPositionFocusRequest);

    bindings.isEditingLayouts.set(false);
    EXPECT_EQ(view.inspector(), nullptr);
    EXPECT_FALSE(view.islandState().islandPositionFocusRequest);

    // A configuration change other than the removal's own drops the undo offer.
    bindings.removedLayout.set(
        SnapIslandLayoutRemoval::removing(WindowAction::leftHalf, preferences.snapIslandConfiguration.value()));
    // Stores exactly the configuration the removal announced, so the page recognises the change as
    // the removal's own.
    preferences.snapIslandConfiguration = bindings.removedLayout.get()->configurationAfterRemoval;
    EXPECT_TRUE(view.islandState().removedIslandLayout);
    // Starts from the stored configuration and alters the scale alone, so that one difference is
    // what ends the offer.
    SnapIslandConfiguration bigger = preferences.snapIslandConfiguration.value();
    bigger.tileScale = 1.2;
    preferences.snapIslandConfiguration = bigger;
    EXPECT_FALSE(view.islandState().removedIslandLayout);
}

TEST_F(FeatureSettingsViewTest, TheInspectorFollowsTheTileChosenInTheEditor)
{
    FeatureSettingsView &view = open("snapIsland");
    // Editing comes first, since the inspector searched below exists only while it is on.
    view.islandBindings().isEditingLayouts.set(true);
    auto *editor =
        dynamic_cast<SnapIslandCustomizationView *>(view.entryView(FeaturePageEntryKind::islandCustomization));
    ASSERT_TRUE(editor);
    auto *controls = view.inspector()->findChild<SnapIslandSelectionControls *>();
    ASSERT_TRUE(controls);
    // leftHalf is selected from the start, before any tile has been chosen.
    EXPECT_EQ(controls->selectedTitle(), title(WindowAction::leftHalf));

    // Index 2 is the third tile; the checks below expect the inspector to report that same
    // position.
    SnapIslandLayoutTile *tile = editor->tiles().at(2);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent straight to the tile, so the test does not depend on which widget or window has the
    // focus.
    QCoreApplication::sendEvent(tile, &enter);
    EXPECT_EQ(controls->selectedTitle(), title(tile->action()));
    EXPECT_EQ(controls->positionButton()->currentIndex(), 2);
    ASSERT_TRUE(view.islandState().islandPositionFocusRequest);
    // The button must carry the very token the state holds, because an answer with a different one
    // would leave the request pending.
    EXPECT_EQ(controls->positionButton()->focusRequest(), view.islandState().islandPositionFocusRequest);

    controls->remove();
    // Removing the selected tile leaves 18. The selection stays at index 2, which now belongs to a
    // different tile, and the removal is kept for undo.
    EXPECT_EQ(editor->tiles().size(), 18);
    EXPECT_TRUE(view.islandState().removedIslandLayout);
    EXPECT_EQ(editor->tiles().at(2)->isSelectedTile(), true);
}

TEST_F(FeatureSettingsViewTest, InPracticeThePageLeavesOutWhatOnlyTheWindowNeeds)
{
    using Kind = FeaturePageEntryKind;
    // The callbacks do nothing; having a context at all is what puts the page in practice.
    practice = PracticeSettingsContext{[](WindowAction) {}, [](bool) {}};
    host.accessibility = false;
    // Reports the desktop's own tiling as on, one of the conditions for the hold-Alt warning, so
    // that practice has something to suppress.
    host.tilesOptionDrags = true;
    FeatureSettingsView &edge = open("edgeSnap");
    EXPECT_EQ(edge.scrollArea(), nullptr) << "the practice panel scrolls";
    EXPECT_EQ(edge.entryView(Kind::setup), nullptr);
    EXPECT_EQ(edge.entryView(Kind::practiceInvitation), nullptr);
    auto *hold = edge.findChild<EdgeSnapHoldOptionSetting *>();
    ASSERT_TRUE(hold);
    EXPECT_FALSE(hold->showsWarning());

    FeatureSettingsView &island = open("snapIsland");
    // In the window this write brings up the inspector; here it must have no visible effect.
    island.islandBindings().isEditingLayouts.set(true);
    EXPECT_EQ(island.inspector(), nullptr);
}

TEST_F(FeatureSettingsViewTest, EverySearchEntryOfTheSevenSectionsFindsItsAnchor)
{
    // Views that later work puts in the slots carry these.
    const QSet<QString> inSlots{QStringLiteral("Priority apps"),    QStringLiteral("Layouts"),
                                QStringLiteral("Tile size"),        QStringLiteral("Placement"),
                                QStringLiteral("Activation width"), QStringLiteral("Activation depth"),
                                QStringLiteral("Show layouts"),     QStringLiteral("Displays")};
    int found = 0;
    for (const FeatureDescriptor &feature : FeatureCatalog::allFeatures()) {
        FeatureSettingsView &view = open(feature);
        // A feature's id is also the raw value of its section, which links the catalog to the
        // search results. The lookup is dereferenced, so each id must name a section.
        const SettingsSection section = *settingsSectionFromRawValue(feature.id);
        for (const SettingsSearchResult &result : SettingsSearchCatalog::all({})) {
            if (result.section != section || inSlots.contains(result.anchor))
                continue;
            SCOPED_TRACE((feature.id + QStringLiteral(": ") + result.anchor).toStdString());
            // A search result leads to its row through the anchor, so a renamed or missing anchor
            // would leave the result pointing nowhere.
            EXPECT_NE(view.anchors().anchor(result.anchor), nullptr);
            ++found;
        }
    }
    // If the filter skipped everything, the loop would pass without checking an anchor. The lower
    // bound rules that out.
    EXPECT_GT(found, 20);
}

// Every text a person or an assistive tool meets on the page.
QString featurePageWording(const QWidget &view)
{
    QStringList texts;
    // Covers descendants whether they are visible or not, but not the view itself.
    for (QWidget *widget : view.findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        texts << widget->accessibleName() << widget->accessibleDescription() << widget->toolTip();
        // The accessible interface can supply a name that was not set on the widget, such as one
        // derived from its text, so it is asked separately. The query may return null.
        if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget))
            texts << accessible->text(QAccessible::Name) << accessible->text(QAccessible::Description);
    }
    return texts.join(QLatin1Char('\n'));
}

TEST_F(FeatureSettingsViewTest, TheDockPagesSayPanelAndFileManager)
{
    // A page id with phrases that must occur somewhere in its wording.
    struct Case {
        const char *page;
        QStringList texts;
    };
    const Case cases[] = {
        {"dockPreview",
         {"Disks on file manager hover",
          "Show external disks and disk images with eject buttons when hovering over the file manager in the panel.",
          "Show file manager window previews.", "Eject disks even when the file manager has no open windows.",
          "How long to rest on a panel button before previews open."}},
        {"missionControl",
         {"Add selectable windows that App Exposé leaves out. Screen Recording enables previews.",
          "Use the windows the system shows.", "Show a row of hidden and minimized windows above the panel."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        // The wording is copied into a string here, so it does not depend on the page once the
        // next case replaces it.
        const QString wording = featurePageWording(open(c.page));
        for (const QString &text : c.texts)
            EXPECT_TRUE(wording.contains(text)) << text.toStdString();
        // The other half of the check: these words may occur nowhere on either page. The match is
        // case-sensitive and also finds them inside longer words.
        for (const char *old : {"Finder", "Dock icon", "macOS"})
            EXPECT_FALSE(wording.contains(QString::fromLatin1(old))) << old;
    }
}

TEST_F(FeatureSettingsViewTest, TheOverlayExampleClosesTheSwitchersAppearanceAndOpensTheDockWalkthrough)
{
    FeatureSettingsView &switcher = open("commandTab");
    const auto switcherExamples = switcher.findChildren<WindowOverlayExample *>();
    ASSERT_EQ(switcherExamples.size(), 1);
    // Belongs to the open page and must not be used once dockPreview is opened below.
    WindowOverlayExample &example = *switcherExamples.front();
    EXPECT_FALSE(example.isDock());
    EXPECT_EQ(example.selectedTitle(), QStringLiteral("Project notes"));
    EXPECT_EQ(example.model().windows.value().size(), 3) << "shown with the page";
    // The last row of the box that holds the appearance options.
    auto *box = dynamic_cast<SettingsBox *>(example.parentWidget());
    ASSERT_NE(box, nullptr);
    QVBoxLayout &rows = box->rows();
    // The example has to be the last item, below the options whose effect it shows.
    EXPECT_EQ(rows.itemAt(rows.count() - 1)->widget(), &example);
    // Rows that are no picker, such as the dividers and the example, make the cast null and add 0
    // to the count.
    int pickers = 0;
    for (int i = 0; i < rows.count(); ++i)
        pickers += dynamic_cast<FeatureOptionPicker *>(rows.itemAt(i)->widget()) != nullptr;
    EXPECT_EQ(pickers, 3) << "icon size, card colour and label order";

    FeatureSettingsView &dock = open("dockPreview");
    const auto dockExamples = dock.findChildren<WindowOverlayExample *>();
    ASSERT_EQ(dockExamples.size(), 1);
    EXPECT_TRUE(dockExamples.front()->isDock());
    // The dock example starts with two windows where the switcher's has three, so the two pages do
    // not share one setup.
    EXPECT_EQ(dockExamples.front()->model().windows.value().size(), 2);
}

// --- The hold-Alt row ---

class HoldOptionWarningTest : public FeatureSettingsViewTest {
protected:
    // Puts an in-memory store behind the desktop's settings domain, so source reads what a test
    // writes and not the settings of the machine.
    HoldOptionWarningTest() { domains.provide(SystemOptionDragTiling::domain, windowManagerDefaults); }

    // Builds the row alone. Its callbacks capture the fixture and read source and edgeTiling when
    // called, so a test can change both after the row exists. The row must not outlive the
    // fixture.
    std::unique_ptr<EdgeSnapHoldOptionSetting> makeRow(bool inPractice)
    {
        auto row = std::make_unique<EdgeSnapHoldOptionSetting>(
            FeatureCatalog::edgeSnapAnywhereWithOption(),
            EdgeSnapHoldOptionSetting::Services{preferences,
                                                [this] { return source.isEnabled(); },
                                                {},
                                                notifications,
                                                featurePageActivated,
                                                [this] { return edgeTiling; },
                                                inPractice},
            settingsEnvironment);
        row->show();
        return row;
    }

    std::shared_ptr<InMemoryUserDefaults> windowManagerDefaults = std::make_shared<InMemoryUserDefaults>();
    // Has to be declared before source, which is constructed from it.
    InMemoryUserDefaultsDomains domains;
    DomainOptionDragTilingSource source{domains};
    // Empty stands for a window manager that reports no edge tiling.
    std::optional<Platform::WindowManagerEdgeTiling> edgeTiling;
};

TEST_F(HoldOptionWarningTest, ItWarnsOutsidePracticeWhileTheOptionAndTheDesktopsTilingAreOn)
{
    struct Case {
        bool inPractice;
        bool optionOn;
        bool desktopTiles;
        bool warns;
    };
    // The first case meets all the conditions and warns. Each of the others changes one of them,
    // so each condition is shown to be needed.
    const Case cases[] = {
        {false, true, true, true},
        {true, true, true, false},
        {false, false, true, false},
        {false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.inPractice << c.optionOn << c.desktopTiles);
        preferences.edgeSnapAnywhereWithOption = c.optionOn;
        EXPECT_TRUE(windowManagerDefaults->set(SystemOptionDragTiling::key, c.desktopTiles));
        // Built after both settings are in place, so this covers the row's first reading; later
        // changes are covered by the next test.
        const auto row = makeRow(c.inPractice);
        EXPECT_EQ(row->showsWarning(), c.warns);
        // Checks the widget itself in addition to the row's own answer, so the two cannot drift
        // apart.
        EXPECT_EQ(!row->warning().isHidden(), c.warns);
    }
}

TEST_F(HoldOptionWarningTest, TheWarningFollowsTheOptionAndAnActivation)
{
    EXPECT_TRUE(windowManagerDefaults->set(SystemOptionDragTiling::key, true));
    const auto row = makeRow(false);
    EXPECT_FALSE(row->warning().isHidden());
    EXPECT_EQ(buttonTexts(row->warning()), QStringList{QStringLiteral("Open the Desktop's Settings")});

    // Switched off in the desktop's settings: the row hears of it when the user comes back.
    EXPECT_TRUE(windowManagerDefaults->set(SystemOptionDragTiling::key, false));
    // Still visible, because the row does not notice a change in the desktop's settings until an
    // activation is posted.
    EXPECT_FALSE(row->warning().isHidden());
    notifications.post(featurePageActivated);
    EXPECT_TRUE(row->warning().isHidden());

    EXPECT_TRUE(windowManagerDefaults->set(SystemOptionDragTiling::key, true));
    notifications.post(featurePageActivated);
    EXPECT_FALSE(row->warning().isHidden());
    preferences.edgeSnapAnywhereWithOption = false;
    // The app's own option takes effect at once, with no activation, unlike the desktop's setting.
    EXPECT_TRUE(row->warning().isHidden());
}

// The window manager's own edge tiling is warned of whatever the hold-Alt option says, named with
// the setting that turns it off, outside practice only, and follows an activation.
TEST_F(HoldOptionWarningTest, TheWindowManagersEdgeTilingIsWarnedOfByName)
{
    const Platform::WindowManagerEdgeTiling marco{QStringLiteral("Metacity (Marco)"),
                                                  QStringLiteral("org.mate.Marco.general allow-tiling"), true};
    // With the option off the hold-Alt warning has no reason to show, so the two warnings are seen
    // to be independent.
    preferences.edgeSnapAnywhereWithOption = false;
    edgeTiling = marco;
    // This practice row is temporary and is gone at the end of the statement, before the window's
    // row is made.
    EXPECT_TRUE(makeRow(true)->edgeTilingWarning().isHidden()) << "never in practice";
    const auto row = makeRow(false);
    EXPECT_FALSE(row->edgeTilingWarning().isHidden());
    EXPECT_TRUE(row->warning().isHidden());
    QStringList texts;
    for (const QLabel *label : row->edgeTilingWarning().findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Metacity (Marco) also tiles at the screen edges")))
        << texts.join('|').toStdString();
    // The labels are joined because the setting may stand in the middle of a longer sentence. The
    // escapes are curly quotation marks around its name.
    EXPECT_TRUE(texts.join(' ').contains(QStringLiteral("\u201Corg.mate.Marco.general allow-tiling\u201D is on")))
        << texts.join('|').toStdString();

    // Turned off (or unreadable): the row hears of it when the user comes back.
    edgeTiling->enabled = false;
    // The row's callback returns the changed value, but the row asks for it only when the
    // activation arrives.
    notifications.post(featurePageActivated);
    EXPECT_TRUE(row->edgeTilingWarning().isHidden());
    // An empty value must hide the warning just as a disabled setting does.
    edgeTiling.reset();
    notifications.post(featurePageActivated);
    EXPECT_TRUE(row->edgeTilingWarning().isHidden());
    // Turned on again while the row is open, so the warning is shown to return and not just to
    // disappear.
    edgeTiling = marco;
    notifications.post(featurePageActivated);
    EXPECT_FALSE(row->edgeTilingWarning().isHidden());
}

} // namespace
} // namespace Vorazar
