/*
 * Checks how a feature descriptor and a page state become an ordered plan of page entries, and how
 * the island page's state reacts to edits. The plan table flattens a plan into text lines and
 * compares them with hand-written lists, so order, titles, rows and dividers are covered by one
 * comparison. The tests after it look at single properties of a plan: shortcut order, enabled
 * entries, availability and the inspector. The last two use a fixture whose state already holds a
 * pending layout removal together with the configuration that removal leads to. No widget is
 * built; the tests work on values alone.
 */
#include "Features/Settings/FeaturePages/FeaturePageContent.h"
#include "Features/Settings/FeaturePages/SnapIslandPageState.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

// One line per entry: its kind, its title, and for groups its rows ("|" a divider, "~" a slider,
// "hold:" the hold-Alt row).
QStringList describePlan(const FeaturePagePlan &plan)
{
    // Parts are appended in a fixed order: kind, title, setup rows, practice, page rows, command
    // counts. A titled group with one slider becomes "behaviorGroup Behavior: ~Shake sensitivity".
    QStringList lines;
    for (const FeaturePageEntry &entry : plan.entries) {
        QString line = toString(entry.kind);
        // An untitled entry must print its bare kind, as in "windowSpacing", with no trailing
        // space that the expected lists would have to repeat.
        if (!entry.title.isEmpty())
            line += QStringLiteral(" ") + entry.title;
        // The setup entry holds its rows as two flags instead of in rows. Testing Accessibility
        // first fixes the text as "Accessibility, Screen Recording" when both are set.
        if (entry.kind == FeaturePageEntryKind::setup) {
            QStringList rows;
            if (entry.accessibilityRow)
                rows << QStringLiteral("Accessibility");
            if (entry.screenRecordingRow)
                rows << QStringLiteral("Screen Recording");
            line += QStringLiteral(": ") + rows.join(QStringLiteral(", "));
        }
        if (entry.practice)
            line += QStringLiteral(": ") + toString(*entry.practice);
        if (!entry.rows.isEmpty()) {
            QStringList rows;
            for (const FeaturePageRow &row : entry.rows) {
                // The kind decides which pointer may be read: option for the two option kinds,
                // control for a slider. A divider and the example print fixed text and touch
                // neither.
                switch (row.kind) {
                case FeaturePageRow::Kind::holdOption:
                    rows << QStringLiteral("hold:") + row.option->title;
                    break;
                case FeaturePageRow::Kind::option:
                    rows << row.option->title;
                    break;
                case FeaturePageRow::Kind::slider:
                    rows << QStringLiteral("~") + row.control->title;
                    break;
                case FeaturePageRow::Kind::divider:
                    rows << QStringLiteral("|");
                    break;
                case FeaturePageRow::Kind::exampleSwitcher:
                    rows << QStringLiteral("example");
                    break;
                }
            }
            line += QStringLiteral(": ") + rows.join(QStringLiteral(", "));
        }
        // Both counts are printed as soon as commands is not empty, so "3 + 0" states that the
        // page has no switcher commands. The order of the commands is not visible here and has its
        // own test below.
        if (!entry.commands.isEmpty())
            line += QStringLiteral(": %1 + %2").arg(entry.commands.size()).arg(entry.switcherCommands.size());
        lines << line;
    }
    return lines;
}

// Dereferences the lookup result directly, so the id has to exist in the catalog.
FeatureDescriptor catalogFeature(const char *id) { return *FeatureCatalog::feature(QString::fromLatin1(id)); }

// One page in one setting, with its expected describePlan lines from top to bottom.
struct SevenPagesCase {
    const char *id;
    bool inPractice;
    QStringList expected;
};

// Both permissions missing, available, not paused.
TEST(FeaturePageContent, TheSevenPagesInTheWindowAndInPractice)
{
    // Pairs with the same id show what practice removes: the invitation and the Accessibility row.
    // For edgeSnap the whole setup entry goes with that row, while commandTab keeps a setup entry
    // because Screen Recording is still asked for.
    const SevenPagesCase cases[] = {
        {"edgeSnap",
         false,
         {"setup Setup: Accessibility", "snapZones Snap zones", "practiceInvitation: edgeSnap", "windowSpacing",
          "behaviorGroup Detection: hold:Hold Alt, |, Drag out of a layout, |, ~Edge trigger distance, |, "
          "~Corner zone size"}},
        {"edgeSnap",
         true,
         {"snapZones Snap zones", "windowSpacing",
          "behaviorGroup Detection: hold:Hold Alt, |, Drag out of a layout, |, ~Edge trigger distance, |, "
          "~Corner zone size"}},
        {"snapIsland",
         false,
         {"setup Setup: Accessibility", "practiceInvitation: snapIsland", "islandCustomization", "windowSpacing",
          "howItWorks How it works"}},
        {"snapIsland", true, {"islandCustomization", "windowSpacing", "howItWorks How it works"}},
        {"commandTab",
         false,
         {"setup Setup: Accessibility, Screen Recording", "practiceInvitation: switcher",
          "behaviorGroup Behavior: Windows to show, |, Full window preview", "priorityApps",
          "appearanceGroup Appearance: Icon size, |, Card color, |, Label order, |, example",
          "keyboardShortcuts Keyboard shortcuts: 4 + 18", "howItWorks How it works"}},
        {"commandTab",
         true,
         {"setup Setup: Screen Recording", "behaviorGroup Behavior: Windows to show, |, Full window preview",
          "priorityApps", "appearanceGroup Appearance: Icon size, |, Card color, |, Label order, |, example",
          "keyboardShortcuts Keyboard shortcuts: 4 + 18", "howItWorks How it works"}},
        {"dockPreview",
         false,
         {"setup Setup: Accessibility, Screen Recording",
          "behaviorGroup Behavior: Windows to show, |, Left-click restores, |, Full window preview, |, Disks on "
          "file manager hover, |, ~Hover delay",
          "howItWorks How it works"}},
        {"flickDock", false, {"setup Setup: Accessibility", "howItWorks How it works"}},
        {"flickDock", true, {"howItWorks How it works"}},
        {"aeroShake",
         false,
         {"setup Setup: Accessibility", "behaviorGroup Behavior: ~Shake sensitivity", "howItWorks How it works"}},
        {"missionControl",
         false,
         {"setup Setup: Accessibility", "behaviorGroup Behavior: Hidden and minimized windows",
          "keyboardShortcuts Keyboard shortcuts: 3 + 0", "howItWorks How it works"}},
    };
    for (const SevenPagesCase &c : cases) {
        // Names the failing page and setting, since the cases share the same assertions.
        SCOPED_TRACE(std::string(c.id) + (c.inPractice ? " in practice" : " in the window"));
        FeaturePageState state;
        state.accessibilityGranted = false;
        state.screenRecordingGranted = false;
        state.inPractice = c.inPractice;
        const FeaturePagePlan plan = FeaturePageContent::entries(catalogFeature(c.id), state);
        // Joining the lines first turns the comparison into one of multi-line strings, for which
        // GoogleTest prints a diff that points at the missing or moved entry.
        EXPECT_EQ(describePlan(plan).join(QLatin1Char('\n')).toStdString(),
                  c.expected.join(QLatin1Char('\n')).toStdString());
        // Layout editing is left at its default in this state, so the snapIsland cases get no
        // inspector either.
        EXPECT_FALSE(plan.showsInspector);
    }
}

TEST(FeaturePageContent, TheSwitcherDisclosureListsTheSwitcherScopeInDeclarationOrder)
{
    const FeaturePagePlan plan = FeaturePageContent::entries(catalogFeature("commandTab"), {});
    // A reference into plan.entries, which is why the plan is kept in a local. The index comes
    // from kinds(), which runs parallel to entries; indexOf gives -1 for an absent kind, so the
    // page must have a shortcuts entry.
    const FeaturePageEntry &shortcuts = plan.entries[plan.kinds().indexOf(FeaturePageEntryKind::keyboardShortcuts)];
    EXPECT_EQ(shortcuts.commands, QList<ShortcutCommand>(launchCommands.begin(), launchCommands.end()));
    // With an empty list the loop below would pass without having checked anything.
    ASSERT_FALSE(shortcuts.switcherCommands.isEmpty());
    for (qsizetype index = 0; index < shortcuts.switcherCommands.size(); ++index) {
        EXPECT_EQ(scope(shortcuts.switcherCommands[index]), ShortcutCommandScope::switcher);
        if (index > 0) {
            // Strictly less between neighbours gives ascending order and rules out duplicates at
            // once. Index 0 has no predecessor and is skipped.
            EXPECT_LT(shortcuts.switcherCommands[index - 1], shortcuts.switcherCommands[index]);
        }
    }
}

TEST(FeaturePageContent, AvailabilityDecidesTheNoticeSetupAndWhatTakesInput)
{
    using Kind = FeaturePageEntryKind;
    const FeatureDescriptor switcher = catalogFeature("commandTab");

    // Off remotely with the master switch off too: the availability notice alone, no pause.
    FeaturePageState off;
    off.isAvailable = false;
    off.masterEnabled = false;
    off.accessibilityGranted = false;
    off.screenRecordingGranted = false;
    const FeaturePagePlan plan = FeaturePageContent::entries(switcher, off);
    ASSERT_EQ(plan.kinds().first(), Kind::availabilityNotice);
    EXPECT_FALSE(plan.kinds().contains(Kind::pausedNotice));
    // The Accessibility row goes; Screen Recording does not depend on the remote switch.
    const FeaturePageEntry &setup = plan.entries[plan.kinds().indexOf(Kind::setup)];
    // Accessibility is missing in this state as well, so the row is absent because of the
    // availability and not because the permission was granted.
    EXPECT_FALSE(setup.accessibilityRow);
    EXPECT_TRUE(setup.screenRecordingRow);
    for (const FeaturePageEntry &entry : plan.entries) {
        SCOPED_TRACE(toString(entry.kind).toStdString());
        // Comparing with equality tests both directions: these three kinds must stay enabled, and
        // the behavior, priority apps, appearance and shortcut entries must be disabled.
        const bool staysUsable =
            entry.kind == Kind::availabilityNotice || entry.kind == Kind::setup || entry.kind == Kind::howItWorks;
        EXPECT_EQ(entry.enabled, staysUsable);
    }

    // Available but paused: the pause label leads.
    FeaturePageState paused;
    paused.masterEnabled = false;
    EXPECT_EQ(FeaturePageContent::entries(switcher, paused).kinds().first(), Kind::pausedNotice);
    // The counterpart with a default state, so a pause label that showed up regardless would fail
    // here.
    EXPECT_NE(FeaturePageContent::entries(switcher, {}).kinds().first(), Kind::pausedNotice);
}

TEST(FeaturePageContent, AnIdWithoutSectionOrProductFeatureIsAlwaysAvailable)
{
    // Refuses whatever feature it is asked about, so a true result below can come only from an id
    // that has no product feature to ask about.
    const auto nothingAvailable = [](ProductFeature) { return false; };
    EXPECT_TRUE(FeaturePageContent::isAvailable(u"noSuchFeature", nothingAvailable));
    EXPECT_TRUE(FeaturePageContent::isAvailable(u"general", nothingAvailable));
    EXPECT_FALSE(FeaturePageContent::isAvailable(u"aeroShake", nothingAvailable));
    // Confirms that aeroShake does map to a feature, which explains why the refusal above reaches
    // it.
    EXPECT_EQ(FeaturePageContent::productFeature(u"aeroShake"), ProductFeature::aeroShake);
}

TEST(FeaturePageContent, TheIslandInspectorShowsOnlyWhileEditingInTheWindow)
{
    const FeatureDescriptor island = catalogFeature("snapIsland");
    // One state is carried through the steps below, so a flag stays set once it is turned on.
    FeaturePageState state;
    EXPECT_FALSE(FeaturePageContent::entries(island, state).showsInspector);
    state.editingIslandLayouts = true;
    EXPECT_TRUE(FeaturePageContent::entries(island, state).showsInspector);
    state.isAvailable = false;
    // Losing availability is checked through inspectorEnabled, a separate flag from the
    // showsInspector used in the other steps.
    EXPECT_FALSE(FeaturePageContent::entries(island, state).inspectorEnabled);
    state.inPractice = true;
    // Editing is still on here, so practice alone is enough to hide the inspector.
    EXPECT_FALSE(FeaturePageContent::entries(island, state).showsInspector);
    // Editing means nothing on another page.
    FeaturePageState editing;
    // A fresh state is needed: the one above is in practice, which would hide the inspector on its
    // own and prove nothing about the page.
    editing.editingIslandLayouts = true;
    EXPECT_FALSE(FeaturePageContent::entries(catalogFeature("edgeSnap"), editing).showsInspector);
}

// --- The Snap Island page state ---

class SnapIslandPageStateTest : public ::testing::Test {
protected:
    // Starts from a default configuration and removes leftHalf. The result is dereferenced, so
    // that layout has to be part of the defaults. The state then offers the removal for undo, and
    // afterRemoval is the configuration it should recognise as its own.
    SnapIslandPageStateTest()
    {
        const auto removal = SnapIslandLayoutRemoval::removing(WindowAction::leftHalf, configuration);
        state.removedIslandLayout = removal;
        afterRemoval = removal->configurationAfterRemoval;
    }

    SnapIslandConfiguration configuration;
    SnapIslandConfiguration afterRemoval;
    SnapIslandPageState state;
};

TEST_F(SnapIslandPageStateTest, AnUnchangedConfigurationKeepsTheRemovalAnyOtherChangeDropsIt)
{
    ASSERT_TRUE(state.removedIslandLayout);
    // A removal comes back as a configuration change too. As it equals configurationAfterRemoval,
    // the offer has to survive.
    state.configurationChanged(afterRemoval);
    EXPECT_TRUE(state.removedIslandLayout);

    struct Change {
        const char *name;
        std::function<void(SnapIslandConfiguration &)> apply;
    };
    // One field per change, so a field left out of the comparison fails under its own name. The
    // notch flag is inverted instead of set, which makes it differ whatever its default is.
    const Change changes[] = {
        {"scale", [](SnapIslandConfiguration &c) { c.tileScale = 1.2; }},
        {"trigger width", [](SnapIslandConfiguration &c) { c.triggerWidth = 300; }},
        {"trigger depth", [](SnapIslandConfiguration &c) { c.triggerDepth = 40; }},
        {"notch", [](SnapIslandConfiguration &c) { c.attachesToNotch = !c.attachesToNotch; }},
        {"layouts", [](SnapIslandConfiguration &c) { c.layoutNames.removeLast(); }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        // Both copies are fresh for each change. Reusing the state would leave the removal dropped
        // after the first round, and the later rounds would pass without testing their field.
        SnapIslandPageState changed = state;
        SnapIslandConfiguration next = afterRemoval;
        change.apply(next);
        changed.configurationChanged(next);
        EXPECT_FALSE(changed.removedIslandLayout);
    }
}

TEST_F(SnapIslandPageStateTest, EditingOffClearsTheFocusRequestAndAStaleTokenStays)
{
    state.setEditingIslandLayouts(true);
    // A request returns a new token and replaces the pending one, so the caller can later say
    // which request it answered.
    const QUuid first = state.requestIslandPositionFocus();
    const QUuid second = state.requestIslandPositionFocus();
    EXPECT_NE(first, second);
    // The first request was answered late: the second stays pending.
    state.handleIslandPositionFocus(first);
    EXPECT_EQ(state.islandPositionFocusRequest, second);
    // Switching editing on while it is already on is no reset: the pending token stays. Clearing
    // is tied to switching off.
    state.setEditingIslandLayouts(true);
    EXPECT_EQ(state.islandPositionFocusRequest, second);
    state.setEditingIslandLayouts(false);
    EXPECT_FALSE(state.islandPositionFocusRequest);
    EXPECT_FALSE(state.editingIslandLayouts);

    state.setEditingIslandLayouts(true);
    const QUuid third = state.requestIslandPositionFocus();
    // Answering with the current token clears the request, in contrast to the outdated token
    // above.
    state.handleIslandPositionFocus(third);
    EXPECT_FALSE(state.islandPositionFocusRequest);
}

} // namespace
} // namespace Vorazar
