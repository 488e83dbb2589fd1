/*
 * Exercises the practice desktop's settings panel together with the model, preferences and
 * permissions it works on, over simulated platform parts. A test calls open(), which builds a new
 * model and panel, then acts through a widget, a preference or a signal, and calls settle() before
 * it reads results that arrive by notification. Influence runs both ways: clicks end up in the
 * preferences or the model, and published values end up in the widgets. Whatever the panel must
 * find at construction, such as the trusted flag, has to be set before open().
 */
#include "Features/Onboarding/Views/PracticeConfigurationPanel.h"

#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsRestoreMenu.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Shortcuts/Views/ShortcutConflictBanner.h"
#include "Features/Updates/AppUpdateServiceInterface.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimModifierState.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimSounds.h"
#include "Preferences/PermissionService.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/Interface/SwitchToggle.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <memory>
#include <optional>

using namespace Vorazar;

namespace {

// A host with every feature available, for the stand-in pages.
class PracticePanelTestHost final : public SettingsPageHost {
public:
    // The fixed answers keep the host out of the results: it reports a running application, every
    // feature available and no capture under way, and it ignores requests. What a test sees change
    // therefore comes from the panel, the model or the preferences.
    SettingsOperationalStatus operationalStatus() const override { return SettingsOperationalStatus::running; }
    bool isFeatureAvailable(ProductFeature) const override { return true; }
    bool capturesShortcut() const override { return false; }
    void setShortcutCaptureActive(bool) override {}
    void presentConfiguration(PracticeConfigurationFeature) override {}
    Signal<> &settingsPageHostChanged() override { return changed; }

    // Handed out by reference from settingsPageHostChanged(), so the host has to outlive whoever
    // connects to it.
    Signal<> changed;
};

// Gives the restore menu's services an update service to refer to; starting and stopping it has no
// effect.
class PracticePanelTestUpdates final : public AppUpdateServiceInterface {
public:
    void start() override {}
    void stop() override {}
};

// A practice desktop model over settings and permissions of its own, with its panel. Each
// section's page is an empty page in the practice form the panel hands it.
class PracticeConfigurationPanelTest : public testing::Test {
protected:
    // The body runs before the members are destroyed, so panel and model are gone while the
    // preferences, signals and simulators they were built on still exist.
    ~PracticeConfigurationPanelTest() override
    {
        panel.reset(); // it observes the model
        model.reset();
    }

    // Wires a panel to the fixture's own members. The two lambdas that capture this write to or
    // read from the fixture, so a panel built from the result must not outlive it.
    PracticeConfigurationPanel::Services services()
    {
        return {.preferences = preferences,
                .permissions = permissions,
                .applicationWillChange = applicationWillChange,
                .featureSidebarVisibility = featureSidebarVisibility,
                .shortcutRecorderActive = shortcutRecorderActive,
                .makeSectionPage =
                    [this](SettingsSection section, const SettingsEnvironment &environment,
                           const SettingsPageServices *, PracticeSettingsContext practice) {
                        // The practice context is moved into the page, and tests later reach it
                        // through page->practice() to play the part of a page's controls. The page
                        // gets no parent here; that it ends up inside the panel's body is checked
                        // by a test of its own.
                        return new SettingsPage(
                            host, environment, {.title = title(section), .practice = std::move(practice)}, new QWidget);
                    },
                .restoreMenu = {.preferences = preferences,
                                .updates = updates,
                                .shortcutRecorderActive = shortcutRecorderActive,
                                .setLaunchAtLogin = [](bool) {}},
                .presentUserFacingError = [this](QWidget *window) { presentedOver << window; },
                .keyboardLayout = keyboardLayout};
    }

    // Replaces the current model and panel and returns the new panel, shown and settled.
    // References and widget pointers taken from an earlier call dangle afterwards, which is why
    // tests that loop fetch the panel again on each pass. A null feature leaves the model without
    // a configuration feature to start from.
    PracticeConfigurationPanel &open(std::optional<PracticeConfigurationFeature> feature)
    {
        // The old panel has to go first, because assigning model below destroys the model it
        // observes.
        panel.reset();
        // The trust is set on the simulated desktop and then read by refresh(), so the permission
        // service already holds the answer when the model and panel are built from it.
        desktop.setAccessibilityTrusted(trusted);
        permissions.refresh();
        // The switcher preview button is disabled while this is off, so each panel starts with it
        // on; a test that wants it off changes it after open().
        preferences.commandTabEnabled = true;
        QList<OnboardingDisplay> displays{OnboardingDisplay{{0, 0, 1440, 900}, 24}};
        displays.front().displayID = 1;
        // The application always counts as active here, so the outcome does not hang on whether
        // the test process really has the focus.
        model = std::make_unique<OnboardingStageModel>(
            OnboardingStageModel::Environment{
                .preferences = preferences,
                .permissions = permissions,
                .scheduler = scheduler,
                .sounds = sounds,
                .applicationIsActive = [] { return true; },
                .keyboard = {.modifierState = &modifierState},
            },
            OnboardingDragTargeting(displays, EdgeSnapConfiguration{}, SnapIslandConfiguration{}, true, true, false,
                                    true),
            OnboardingStep::welcome, feature, ProductFeatureAvailability{}, 2.6, [](bool) {}, [](bool) {});
        // The panel is built on a model that is already active, so its first contents come from
        // the running workspace, including the window in front.
        model->activate();
        panel = std::make_unique<PracticeConfigurationPanel>(*model, services());
        panel->resize(PracticeConfigurationPanel::panelWidth, 800);
        panel->show();
        settle();
        return *panel;
    }

    // The panel reads its sources a turn after they announce a change.
    void settle()
    {
        // Work that one turn starts can be left for the next, such as a timer with no delay, so a
        // single turn may not carry a change all the way to the widgets.
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
    }

    // isVisibleTo() asks whether the widget would be visible if the panel were, so only hiding
    // between the widget and the panel counts, not the state of the panel's own window. A null
    // widget counts as not shown.
    bool shows(QWidget *widget) const { return widget && widget->isVisibleTo(panel.get()); }

    // Members are constructed in the order they are declared, and several take earlier ones in
    // their initializers: the desktop takes the scheduler, the permission simulator the desktop,
    // the permission service that simulator, and the preferences the defaults. Reordering them
    // would hand out objects that do not exist yet.
    VirtualScheduler scheduler;
    NotificationCenter notifications;
    InMemoryUserDefaults defaults;
    SimDesktop desktop{&scheduler};
    SimPermissions simPermissions{desktop};
    PermissionService permissions{simPermissions, scheduler, notifications};
    PreferencesStore preferences{defaults, notifications};
    PracticePanelTestHost host;
    PracticePanelTestUpdates updates;
    SimKeyboardLayout keyboardLayout;
    // Declared ahead of the two published values below, which are given its address.
    Signal<> applicationWillChange;
    Published<ProductFeatureSidebarVisibility> featureSidebarVisibility{{}, &applicationWillChange};
    Published<bool> shortcutRecorderActive{false, &applicationWillChange};
    // The windows the panel showed the pending error over, in order.
    QList<QWidget *> presentedOver;
    SimSounds sounds;
    SimModifierState modifierState;
    // Read only by open(), so a test has to set it first; changing it later does not reach the
    // desktop.
    bool trusted = true;
    // Null until open() runs; tests that read the model directly do so after that call.
    std::unique_ptr<OnboardingStageModel> model;
    std::unique_ptr<PracticeConfigurationPanel> panel;
};

TEST_F(PracticeConfigurationPanelTest, WithoutAFeatureOrAPickItShowsGeneralWithoutPracticeBlock)
{
    auto &shown = open(std::nullopt);
    EXPECT_EQ(shown.section(), SettingsSection::general);
    EXPECT_EQ(shown.practiceBlock(), nullptr);
    EXPECT_EQ(shown.sectionPicker().currentText().trimmed(), title(SettingsSection::general));
    EXPECT_EQ(shown.accessibleName(), QStringLiteral("Practice desktop settings"));
    EXPECT_EQ(shown.width(), 480);
    // The picker lists the sidebar's groups, their titles as headers that cannot be picked.
    const auto groups = visibleSettingsSectionGroups(featureSidebarVisibility.value());
    // Entries that can be picked carry their section as an int under Qt::UserRole + 1. Headers
    // carry nothing there, so itemData() returns an invalid QVariant, and counting those gives the
    // number of groups. Later tests look sections up with findData() under the same role.
    int headers = 0;
    for (int index = 0; index < shown.sectionPicker().count(); ++index)
        if (!shown.sectionPicker().itemData(index, Qt::UserRole + 1).isValid())
            ++headers;
    EXPECT_EQ(headers, groups.size());
}

TEST_F(PracticeConfigurationPanelTest, OnlySectionsWithAPracticeFeatureSwitchTheDesktop)
{
    struct Case {
        SettingsSection picked;
        PracticeConfigurationFeature expected;
        bool hasBlock;
    };
    // Each case starts again from edgeSnap. Layouts and tiling have a practice feature, so the
    // model's feature changes to match; shortcuts and appearance have none, so the model keeps
    // edgeSnap while the panel shows the picked section without a practice block.
    for (const Case &c : {Case{SettingsSection::layouts, PracticeConfigurationFeature::layouts, true},
                          Case{SettingsSection::tiling, PracticeConfigurationFeature::tiling, true},
                          Case{SettingsSection::shortcuts, PracticeConfigurationFeature::edgeSnap, false},
                          Case{SettingsSection::appearance, PracticeConfigurationFeature::edgeSnap, false}}) {
        SCOPED_TRACE(toString(c.picked).toStdString());
        auto &shown = open(PracticeConfigurationFeature::edgeSnap);
        EXPECT_EQ(shown.section(), SettingsSection::edgeSnap) << "the model's feature first";
        const int row = shown.sectionPicker().findData(int(c.picked), Qt::UserRole + 1);
        // findData() returns -1 for a section the picker does not list, and an invalid row must
        // not go into the signal below.
        ASSERT_GE(row, 0);
        // QComboBox sends activated for a choice made by the user, not for setCurrentIndex(), so
        // the test sends it by hand. Sending it does not move the picker's own index, so the last
        // check in the loop shows that the panel brought the picker into line.
        emit shown.sectionPicker().activated(row);
        settle();
        EXPECT_EQ(shown.section(), c.picked);
        EXPECT_EQ(model->configurationFeature.value(), c.expected);
        EXPECT_EQ(shown.practiceBlock() != nullptr, c.hasBlock);
        EXPECT_EQ(shown.sectionPicker().currentIndex(), row);
    }
}

TEST_F(PracticeConfigurationPanelTest, EverySectionsPageTakesThePracticeFormAndThePanelScrollsIt)
{
    auto &shown = open(PracticeConfigurationFeature::layouts);
    for (const SettingsSection section :
         {SettingsSection::general, SettingsSection::appearance, SettingsSection::layouts, SettingsSection::edgeSnap,
          SettingsSection::diagnostics, SettingsSection::about}) {
        SCOPED_TRACE(toString(section).toStdString());
        // There is no settle() after this call: the new page must already be in place when
        // select() returns.
        shown.select(section);
        auto *page = qobject_cast<SettingsPage *>(shown.sectionContent());
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->practice());
        // A null scroll area shows that the page lays its content out directly, so that one scroll
        // view, the panel's, handles the whole height.
        EXPECT_EQ(page->scrollArea(), nullptr) << "no scroll view inside the panel's";
        EXPECT_TRUE(shown.body()->isAncestorOf(page));
    }
}

TEST_F(PracticeConfigurationPanelTest, TheMasterSwitchPausesTheSampleButtons)
{
    auto &shown = open(PracticeConfigurationFeature::layouts);
    ASSERT_TRUE(preferences.masterEnabled.value());
    EXPECT_FALSE(shows(&shown.pausedNote()));

    // This direction starts at the widget: the click has to reach the preference, and the note and
    // sample buttons then follow from it.
    shown.masterSwitch().toggle().click();
    settle();
    EXPECT_FALSE(preferences.masterEnabled.value());
    EXPECT_TRUE(shows(&shown.pausedNote()));
    EXPECT_EQ(shown.pausedNote().text(), QStringLiteral("Vorazar is paused. Turn it on to try your settings."));
    for (const auto app : allOnboardingSampleApps)
        EXPECT_FALSE(shown.sampleButton(app)->isEnabled()) << rawValue(app).toStdString();

    // This time the preference changes and the switch is not touched, so the note and buttons must
    // follow the stored value and not the click.
    preferences.masterEnabled = true;
    settle();
    EXPECT_FALSE(shows(&shown.pausedNote()));
    for (const auto app : allOnboardingSampleApps)
        EXPECT_TRUE(shown.sampleButton(app)->isEnabled());
}

TEST_F(PracticeConfigurationPanelTest, TheFrontWindowsButtonIsTintedAndSelected)
{
    auto &shown = open(PracticeConfigurationFeature::layouts);
    const auto front = model->workspace.value().frontApp();
    ASSERT_TRUE(front);
    const QColor accent = SettingsColors::accent(shown.palette());
    // Both signs have to agree, the checked state and the accent colour on the button role. A
    // button that has only one of them counts as not tinted and fails for the front app.
    auto tinted = [&](OnboardingSampleApp app) {
        QPushButton *button = shown.sampleButton(app);
        return button->isChecked() && button->palette().color(QPalette::Button) == accent;
    };
    for (const auto app : allOnboardingSampleApps)
        EXPECT_EQ(tinted(app), app == *front) << rawValue(app).toStdString();
    EXPECT_EQ(shown.sampleButton(OnboardingSampleApp::notes)->accessibleName(),
              QStringLiteral("Focus sample Notes window"));

    // Picks an app that is not in front, so the click has something to change: with Notes in front
    // it is Mail, otherwise Notes.
    const auto other = *front == OnboardingSampleApp::notes ? OnboardingSampleApp::mail : OnboardingSampleApp::notes;
    shown.sampleButton(other)->click();
    settle();
    EXPECT_EQ(model->workspace.value().frontApp(), other);
    for (const auto app : allOnboardingSampleApps)
        EXPECT_EQ(tinted(app), app == other) << rawValue(app).toStdString();
}

TEST_F(PracticeConfigurationPanelTest, TheInstructionFollowsSnapFromAnywhere)
{
    for (const bool anywhere : {false, true}) {
        // Set before open(), so each pass checks the text a new panel starts with, not an update
        // of one already shown.
        preferences.edgeSnapAnywhereWithOption = anywhere;
        auto &shown = open(PracticeConfigurationFeature::edgeSnap);
        ASSERT_TRUE(shown.instructionLabel());
        EXPECT_EQ(shown.instructionLabel()->text(), instruction(PracticeConfigurationFeature::edgeSnap, anywhere));
    }
}

TEST_F(PracticeConfigurationPanelTest, TheSwitcherNoticeShowsOnlyWithoutAccessibility)
{
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted ? "granted" : "missing");
        // The notice itself exists in both passes; only its visibility depends on the permission.
        trusted = granted;
        auto &shown = open(PracticeConfigurationFeature::switcher);
        ASSERT_TRUE(shown.accessibilityNotice());
        EXPECT_EQ(shows(shown.accessibilityNotice()), !granted);
        if (!granted) {
            // The message is taken as the first label found, so a label placed before it in the
            // notice would break this check.
            const auto labels = shown.accessibilityNotice()->findChildren<QLabel *>();
            ASSERT_FALSE(labels.isEmpty());
            EXPECT_EQ(labels.front()->text(),
                      QStringLiteral("Grant Accessibility to capture the switcher shortcut before the system. You can "
                                     "still try the sample windows with the controls here."));
            EXPECT_EQ(shown.accessibilityNotice()->grantButton().text(), QStringLiteral("Grant Accessibility"));
            // Above the preview button.
            EXPECT_LT(shown.accessibilityNotice()->geometry().top(), shown.switcherPreviewButton()->geometry().top());
        }
    }
}

TEST_F(PracticeConfigurationPanelTest, ThePreviewButtonSaysHideExactlyWhileTheSwitcherShows)
{
    auto &shown = open(PracticeConfigurationFeature::switcher);
    // The same pointer is used through the whole test, so the panel has to update this button in
    // place and not replace it when the switcher opens or closes.
    QPushButton *preview = shown.switcherPreviewButton();
    ASSERT_TRUE(preview);
    ASSERT_TRUE(model->canPreviewConfigurationSwitcher());
    EXPECT_TRUE(preview->isEnabled());
    EXPECT_EQ(preview->text(), QStringLiteral("Show sample switcher"));
    preview->click();
    settle();
    ASSERT_TRUE(model->switcher.value());
    EXPECT_EQ(preview->text(), QStringLiteral("Hide sample switcher"));
    preview->click();
    settle();
    EXPECT_FALSE(model->switcher.value());
    EXPECT_EQ(preview->text(), QStringLiteral("Show sample switcher"));

    // The switcher is already closed here, so what disables the button is the preference alone.
    preferences.commandTabEnabled = false;
    settle();
    EXPECT_FALSE(preview->isEnabled()) << "the switcher is off";
}

TEST_F(PracticeConfigurationPanelTest, ThePagesRecorderStopsCaptureAndAnActiveRecorderLocksThePicker)
{
    auto &shown = open(PracticeConfigurationFeature::layouts);
    auto *page = qobject_cast<SettingsPage *>(shown.sectionContent());
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->practice()) << "the page is in practice form";
    // Two separate routes are tested. The page's callback acts on the model at once, without a
    // settle(), while the shared shortcutRecorderActive value further down reaches the picker only
    // after the event loop has turned.
    page->practice()->recordingChanged(true);
    EXPECT_TRUE(model->isRecordingShortcut()) << "practice capture stops";
    page->practice()->recordingChanged(false);
    EXPECT_FALSE(model->isRecordingShortcut()) << "practice capture resumes";

    // A shortcut tried from the page moves the sample window.
    const auto front = *model->workspace.value().frontApp();
    page->practice()->perform(WindowAction::leftHalf);
    EXPECT_EQ(model->workspace.value().window(front)->layout, WindowAction::leftHalf);

    EXPECT_TRUE(shown.sectionPicker().isEnabled());
    // The picker stays locked for as long as the flag is set, so the section, and with it the page
    // holding the recorder, cannot be switched from there during a recording.
    shortcutRecorderActive = true;
    settle();
    EXPECT_FALSE(shown.sectionPicker().isEnabled());
    shortcutRecorderActive = false;
    settle();
    EXPECT_TRUE(shown.sectionPicker().isEnabled());
}

TEST_F(PracticeConfigurationPanelTest, ASectionHiddenRemotelyGivesWayToGeneral)
{
    auto &shown = open(PracticeConfigurationFeature::edgeSnap);
    ASSERT_EQ(shown.section(), SettingsSection::edgeSnap);
    ProductFeatureSidebarVisibility hidden;
    hidden.hiddenFeatures.insert(ProductFeature::edgeSnap);
    // Assigning the published value announces the change. The panel then has to leave the section
    // it is showing, and the picker has to drop the entry, so findData() gives -1 at the end.
    featureSidebarVisibility = hidden;
    settle();
    EXPECT_EQ(shown.section(), SettingsSection::general);
    EXPECT_EQ(shown.practiceBlock(), nullptr);
    EXPECT_EQ(model->configurationFeature.value(), PracticeConfigurationFeature::edgeSnap)
        << "General has no practice feature";
    EXPECT_EQ(shown.sectionPicker().findData(int(SettingsSection::edgeSnap), Qt::UserRole + 1), -1);
}

// The application's alert itself is tested with the application's practice desktop.
TEST_F(PracticeConfigurationPanelTest, AChangeWhileShownAsksForThePendingErrorOverThePanel)
{
    auto &shown = open(PracticeConfigurationFeature::layouts);
    // Opening the panel may already have asked for the error, so earlier entries are cleared to
    // leave only those caused by the signal.
    presentedOver.clear();
    applicationWillChange.send();
    settle();
    // One change may lead to several requests, so the test asks for at least one and looks at the
    // last.
    ASSERT_FALSE(presentedOver.isEmpty());
    EXPECT_EQ(presentedOver.back(), &shown);

    shown.hide();
    presentedOver.clear();
    applicationWillChange.send();
    settle();
    EXPECT_TRUE(presentedOver.isEmpty()) << "hidden, it shows nothing";
}

TEST_F(PracticeConfigurationPanelTest, TheBannerShowsAPendingChangeThatNeedsAttention)
{
    auto &shown = open(PracticeConfigurationFeature::layouts);
    EXPECT_FALSE(shown.shortcutConflictBanner());
    // A change that carries only an id gives the user nothing to act on, so it brings up no
    // banner. The next one has a preset, and that is enough even though it displaced nothing.
    preferences.lastShortcutChange = ShortcutChange{QUuid::createUuid()};
    settle();
    EXPECT_FALSE(shown.shortcutConflictBanner()) << "nothing displaced, no preset";
    ShortcutChange preset{QUuid::createUuid()};
    preset.preset = ShortcutPreset::magnet;
    preferences.lastShortcutChange = preset;
    settle();
    ASSERT_TRUE(shown.shortcutConflictBanner());
    // The whole change is compared, its random id included, so a banner built from the earlier
    // change would not pass.
    EXPECT_EQ(shown.shortcutConflictBanner()->change(), preset);
    EXPECT_TRUE(shows(shown.shortcutConflictBanner()));
    preferences.lastShortcutChange = std::nullopt;
    settle();
    EXPECT_FALSE(shown.shortcutConflictBanner());
}

TEST_F(PracticeConfigurationPanelTest, ResetWindowsAndTheRestoreMenuFollowTheSection)
{
    auto &shown = open(PracticeConfigurationFeature::layouts);
    const auto front = *model->workspace.value().frontApp();
    // Moves the front window away from its starting layout first, since a reset of untouched
    // windows would show no difference. The reset is read without settle(), so it has to take
    // effect within the click.
    model->tryConfigurationAction(WindowAction::leftHalf);
    ASSERT_EQ(model->workspace.value().window(front)->layout, WindowAction::leftHalf);
    shown.resetButton().click();
    EXPECT_EQ(model->configurationActivity.value(), QStringLiteral("Sample windows reset"));
    EXPECT_NE(model->workspace.value().window(front)->layout, WindowAction::leftHalf);
    EXPECT_TRUE(shown.restoreMenu().pageAction());
}

} // namespace
