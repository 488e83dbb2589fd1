/*
 * Checks a stage model built with a practice feature instead of the plain lessons, looking at how
 * it reacts to preferences, targeting and input. Most tests call configure(), which builds and
 * activates the model, then change one thing and read the published values. Preferences are
 * written first and applyConfigurationTargeting() is called after them, and the assertions look at
 * the state once that call returns. The tests about motion or change counts subscribe after the
 * setup, so that the setup itself is not observed.
 */
#include "Features/Onboarding/OnboardingStageModelFixture.h"

#include "Platform/ModifierFlags.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// Stands in for the views' artwork: one image per app, the thumbnail of `unrendered` failing.
class PracticeListArtwork final : public OnboardingSwitcherArtwork {
public:
    WindowDescriptor descriptor(OnboardingSampleApp app) override
    {
        WindowDescriptor window;
        // The raw value is the key that ties the parts together: the list's window ids and the
        // keys of its thumbnail map are both compared with rawValue(app) below.
        window.id = rawValue(app);
        window.appName = title(app);
        window.title = QStringLiteral("window of ") + title(app);
        return window;
    }
    std::optional<QImage> thumbnail(OnboardingSampleApp app) override
    {
        // An empty result stands for a picture that could not be made. The window must still be
        // listed, merely without a thumbnail.
        if (app == unrendered)
            return std::nullopt;
        QImage image(4, 3, QImage::Format_ARGB32);
        // A QImage built from a size starts with uninitialised pixels, so it is filled before use.
        image.fill(Qt::red);
        return image;
    }
    OnboardingSampleApp unrendered = OnboardingSampleApp::mail;
};

class OnboardingStageModelConfigurationTest : public OnboardingStageModelFixture {
protected:
    // Returns a reference to the model the fixture owns, which the next make() or configure()
    // destroys. The start step stays at its default, welcome.
    OnboardingStageModel &configure(PracticeConfigurationFeature feature = PracticeConfigurationFeature::layouts,
                                    int displays = 1)
    {
        // Set before the model is built, because previewing the switcher opens nothing while this
        // preference is off.
        preferences->commandTabEnabled = true;
        auto &stage = make(Options{.configuration = feature, .targeting = {.displays = displays}});
        stage.activate();
        return stage;
    }

    // Keeps the order of the list, so comparing the result checks the sequence as well as the
    // membership.
    static QStringList listedIDs(const OnboardingStageModel &stage)
    {
        QStringList ids;
        for (const auto &window : stage.switcherList.windows.value())
            ids.append(window.id);
        return ids;
    }
};

// One method both opens and closes the preview. It is called twice, with a modifier release in
// between that must leave the preview open.
TEST_F(OnboardingStageModelConfigurationTest, PreviewingTheSwitcherTwiceOpensAndClosesItsList)
{
    auto &stage = configure();
    // Read before the preview opens, so the expected ids come from the workspace and not from the
    // list under test.
    const auto order = stage.workspace.value().stackingOrder();
    stage.previewConfigurationSwitcher();
    ASSERT_TRUE(stage.switcher.value());
    EXPECT_TRUE(stage.isPreviewingSwitcher());
    // The selection starts on the second entry, index 1, not on the first app of the stacking
    // order.
    EXPECT_EQ(stage.switcherList.selectionIndex.value(), 1);
    QStringList expected;
    for (const auto app : order)
        expected.append(rawValue(app));
    EXPECT_EQ(listedIDs(stage), expected);
    // configure() supplies no artwork, so this also shows that the entries carry an app name
    // without it.
    EXPECT_EQ(stage.switcherList.windows.value().first().appName, title(order.first()));

    // A preview is not committed by the modifiers.
    stage.modifiersChanged(0);
    EXPECT_TRUE(stage.switcher.value());

    stage.previewConfigurationSwitcher();
    EXPECT_FALSE(stage.switcher.value());
    EXPECT_FALSE(stage.isPreviewingSwitcher());
    EXPECT_TRUE(stage.switcherList.windows.value().isEmpty());
}

// Builds its model by hand because make() has no option for artwork. The callbacks do nothing, as
// this test reads just the switcher's list.
TEST_F(OnboardingStageModelConfigurationTest, TheListTakesTheArtworkAndFollowsTheSelection)
{
    PracticeListArtwork artwork;
    preferences->commandTabEnabled = true;
    model.reset();
    model = std::make_unique<OnboardingStageModel>(
        OnboardingStageModel::Environment{.preferences = *preferences,
                                          .permissions = *permissions,
                                          .scheduler = scheduler,
                                          .sounds = sounds,
                                          .artwork = &artwork,
                                          .keyboard = {.modifierState = &modifierState}},
        stageTargeting(), OnboardingStep::welcome, PracticeConfigurationFeature::layouts, ProductFeatureAvailability{},
        2.6, [](bool) {}, [](bool) {});
    auto &stage = *model;
    stage.activate();
    stage.previewConfigurationSwitcher();
    ASSERT_TRUE(stage.switcher.value());
    // Four windows are listed but three thumbnails exist, so a failed picture removes the picture
    // and not its entry.
    EXPECT_EQ(stage.switcherList.windows.value().size(), 4);
    EXPECT_TRUE(stage.switcherList.windows.value().at(0).title.startsWith(QStringLiteral("window of")));
    EXPECT_EQ(stage.switcherList.thumbnails.value().size(), 3); // the mail thumbnail failed
    EXPECT_FALSE(stage.switcherList.thumbnails.value().contains(rawValue(OnboardingSampleApp::mail)));
    EXPECT_EQ(stage.switcherList.switcherShortcuts.value().at(ShortcutCommand::switchWindows),
              preferences->commandShortcuts.value().at(ShortcutCommand::switchWindows));

    // The selection opens on index 1. The first left arrow gives 0, and the second wraps round to
    // the last of the four entries, index 3.
    stage.receive({OnboardingKeyboardMonitor::leftArrowKeyCode, 0});
    EXPECT_EQ(stage.switcherList.selectionIndex.value(), 0);
    stage.receive({OnboardingKeyboardMonitor::leftArrowKeyCode, 0});
    EXPECT_EQ(stage.switcherList.selectionIndex.value(), 3);
}

// Tries the two preferences one at a time, each with a freshly built model, so that either one
// alone is shown to keep the switcher closed.
TEST_F(OnboardingStageModelConfigurationTest, NothingOpensWithTheSwitcherOrTheMasterSwitchOff)
{
    preferences->commandTabEnabled = false;
    {
        // Scoped to this block because the next make() destroys the model the reference points to.
        auto &stage = make(Options{.configuration = PracticeConfigurationFeature::layouts});
        stage.activate();
        stage.previewConfigurationSwitcher();
        EXPECT_FALSE(stage.switcher.value());
    }
    // Turned back on so that the master switch is the one thing left that can prevent the preview.
    preferences->commandTabEnabled = true;
    preferences->masterEnabled = false;
    auto &stage = make(Options{.configuration = PracticeConfigurationFeature::layouts});
    stage.activate();
    stage.previewConfigurationSwitcher();
    EXPECT_FALSE(stage.switcher.value());
}

TEST_F(OnboardingStageModelConfigurationTest, TheSameTargetingTwiceChangesNothingTheSecondTime)
{
    auto &stage = configure();
    const auto before = stage.workspace.value();
    int changes = 0;
    // Connected after configure(), so the changes made while building and activating are not
    // counted.
    const auto counting = stage.objectWillChange.connect([&] { ++changes; });
    // Default options give one display with edge snapping and the island on, the same values
    // configure() used, so this targeting equals the one in force.
    stage.applyConfigurationTargeting(stageTargeting());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(stage.workspace.value(), before);
}

TEST_F(OnboardingStageModelConfigurationTest, AGapChangeResizesWithoutCancellingTheDrag)
{
    auto &stage = configure();
    // The drag is put straight into the model, without pointer events, since the test asks just
    // whether it survives.
    stage.drag = OnboardingStageModel::Drag{.app = OnboardingSampleApp::browser};
    // Derived from the current value, so the gap differs from the one in force whatever the
    // default is.
    preferences->snapGap = preferences->snapGap.value() + 10;
    stage.applyConfigurationTargeting(stageTargeting());
    EXPECT_EQ(stage.workspace.value().gap, preferences->snapGap.value());
    EXPECT_TRUE(stage.drag.value());

    // A targeting change does cancel it.
    stage.applyConfigurationTargeting(stageTargeting({.edgeSnap = false}));
    EXPECT_FALSE(stage.drag.value());
    EXPECT_FALSE(stage.targeting.value().edgeSnapEnabled);
}

TEST_F(OnboardingStageModelConfigurationTest, ARaisedTilingLimitRetilesWithMotion)
{
    // Set before the model is built, so the tiling starts from a limit of 4 and the later 6 is a
    // real increase.
    preferences->maximumTiledWindows = 4;
    auto &stage = configure(PracticeConfigurationFeature::tiling);
    stage.tryConfigurationAction(WindowAction::tileColumns);
    ASSERT_EQ(stage.workspace.value().tilingLimit, 4);
    std::optional<OnboardingTransaction> retiled;
    // The handler reads the transaction while the change is being published, which is how the test
    // learns what motion belongs to it.
    const auto watching = stage.workspace.onWillChange([&] { retiled = stage.transaction(); });
    preferences->maximumTiledWindows = 6;
    stage.applyConfigurationTargeting(stageTargeting());
    EXPECT_EQ(stage.workspace.value().tilingLimit, 6);
    // A value here proves that the workspace was published again. The test then takes a
    // transaction other than the default one as the sign of motion.
    ASSERT_TRUE(retiled);
    EXPECT_NE(*retiled, OnboardingTransaction{});
}

TEST_F(OnboardingStageModelConfigurationTest, AShortcutChangeRearmsCapture)
{
    auto &stage = configure();
    const ShortcutDefinition fresh{122, ModifierFlag::control | ModifierFlag::shift | ModifierFlag::command};
    // Checked first, since finding the combination captured later would prove nothing if it had
    // been captured from the start.
    EXPECT_FALSE(stage.keyboard().capturedShortcuts.contains(fresh));
    // Edits a copy and assigns the whole map back, so the preference changes in one assignment.
    auto shortcuts = preferences->shortcuts.value();
    shortcuts[WindowAction::leftHalf] = fresh;
    preferences->shortcuts = shortcuts;
    stage.applyConfigurationTargeting(stageTargeting());
    EXPECT_TRUE(stage.keyboard().capturedShortcuts.contains(fresh));
    // Compares the whole map, so the untouched shortcuts must have been kept as well.
    EXPECT_EQ(stage.appliedShortcuts()->layouts, shortcuts);
}

TEST_F(OnboardingStageModelConfigurationTest, UnpluggingOnTheDisplaysStepTurnsItIntoTheFinale)
{
    auto &stage = configure(PracticeConfigurationFeature::layouts, 2);
    // Places the flow directly on the displays step instead of working through the lessons before
    // it.
    stage.flow = OnboardingFlowState(OnboardingStep::displays, true);
    // The model was built with two displays. Passing one leaves the current step without its
    // subject, so it becomes the finale and its progress is dropped.
    stage.applyConfigurationTargeting(stageTargeting({.displays = 1}));
    EXPECT_EQ(stage.step(), OnboardingStep::finale);
    EXPECT_FALSE(stage.flow.value().hasMultipleDisplays);
    EXPECT_FALSE(stage.progress.value());
    EXPECT_EQ(stage.workspace.value().displays.size(), 1);
}

// The same reset is requested twice, during a recording and after it. The first must leave the
// moved window alone, the second must change the workspace.
TEST_F(OnboardingStageModelConfigurationTest, ResettingWindowsWaitsForARecording)
{
    auto &stage = configure();
    stage.tryConfigurationAction(WindowAction::leftHalf);
    // Taken after the window has moved, so that an ignored reset can be told from one that was
    // carried out.
    const auto moved = stage.workspace.value();
    stage.setShortcutRecording(true);
    stage.resetConfigurationWindows();
    EXPECT_EQ(stage.workspace.value(), moved);
    stage.setShortcutRecording(false);
    stage.resetConfigurationWindows();
    EXPECT_NE(stage.workspace.value(), moved);
    EXPECT_EQ(stage.configurationActivity.value(), QStringLiteral("Sample windows reset"));
}

TEST_F(OnboardingStageModelConfigurationTest, ShowingAnotherFeatureClearsTheActivity)
{
    auto &stage = configure();
    stage.tryConfigurationAction(WindowAction::maximize);
    // Makes sure there is an activity to clear, without which the last check would pass for no
    // reason.
    ASSERT_TRUE(stage.configurationActivity.value());
    stage.showConfigurationFeature(PracticeConfigurationFeature::tiling);
    EXPECT_EQ(stage.configurationFeature.value(), PracticeConfigurationFeature::tiling);
    EXPECT_FALSE(stage.configurationActivity.value());
}

} // namespace
