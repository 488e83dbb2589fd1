/*
 * Provides the stage model tests with simulated platform services, a virtual clock and a model
 * they can rebuild at will. SetUp() grants Accessibility and creates the permission service; after
 * that make() builds a model, makeActive() also activates it, and practise() goes on into a lesson
 * past its introduction. The fixture owns one model at a time, so a reference returned earlier
 * dies with the next build. The model's callbacks write to fixture members, where the tests can
 * read them.
 */
#pragma once

#include "Features/Onboarding/OnboardingStageModel.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimModifierState.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimSounds.h"
#include "Platform/Sim/SimSymbolicHotKeys.h"
#include "Preferences/PermissionService.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/UserDefaultsDomains.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QList>

#include <memory>
#include <optional>

namespace Vorazar::Testing {

// Practice displays: the main one 1440 × 900, a second one 1280 × 800 on its right, a third
// 1280 × 800 below the main one. Each has a 24-point menu bar.
inline OnboardingDisplay stageDisplay(int index)
{
    // The index must be 0, 1 or 2, the entries of this table.
    static const Rect frames[] = {{0, 0, 1440, 900}, {1440, 0, 1280, 800}, {0, 900, 1280, 800}};
    OnboardingDisplay display{frames[index], 24};
    // Display ids start at 1, so index 0 has id 1.
    display.displayID = std::uint32_t(index + 1);
    return display;
}

struct StageTargetingOptions {
    int displays = 1;
    bool edgeSnap = true;
    bool island = true;
};

inline OnboardingDragTargeting stageTargeting(const StageTargetingOptions &options = {})
{
    QList<OnboardingDisplay> displays;
    for (int index = 0; index < options.displays; ++index)
        displays.append(stageDisplay(index));
    // Both configurations are default-built, so two calls with equal options describe the same
    // targeting.
    return OnboardingDragTargeting(displays, EdgeSnapConfiguration{}, SnapIslandConfiguration{}, options.edgeSnap,
                                   options.island, false, true);
}

// A stage model on the Sim desktop and the virtual clock, with Accessibility trusted.
class OnboardingStageModelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        desktop.setAccessibilityTrusted(true);
        // Created after the trust is set, so the service has no chance to see the untrusted state.
        permissions = std::make_unique<PermissionService>(simPermissions, scheduler, notifications);
    }

    struct Options {
        OnboardingStep start = OnboardingStep::welcome;
        // Empty for the ordinary guide; a feature puts the model into configuration practice.
        std::optional<PracticeConfigurationFeature> configuration;
        StageTargetingOptions targeting;
        ProductFeatureAvailability availability;
    };

    // Whatever observes the model goes before it does.
    virtual void modelWillReset() {}

    OnboardingStageModel &make(const Options &options)
    {
        // Called while the old model still exists, so a subclass can release its observers in
        // time.
        modelWillReset();
        // Destroys the old model first. Assignment alone would build the new one while the old one
        // was still alive on the same services.
        model.reset();
        // The lambdas read the fixture's flags when called, so a test can change a flag after the
        // model is built.
        model = std::make_unique<OnboardingStageModel>(
            OnboardingStageModel::Environment{
                .preferences = *preferences,
                .permissions = *permissions,
                .scheduler = scheduler,
                .sounds = sounds,
                .applicationIsActive = [this] { return applicationActive; },
                .reduceMotion = [this] { return reduceMotion; },
                .configurationInputBlocked = [this] { return configurationInputBlocked; },
                .keyboard = {.modifierState = &modifierState, .hotKeysInForce = &hotKeysInForce},
            },
            stageTargeting(options.targeting), options.start, options.configuration, options.availability, 2.6,
            [this](bool active) { practiceActiveCalls.append(active); },
            [this](bool openSettings) { finishCalls.append(openSettings); });
        model->reclaimFocus = [this] { ++reclaimFocusCount; };
        return *model;
    }
    OnboardingStageModel &make(OnboardingStep start = OnboardingStep::welcome, int displays = 1)
    {
        return make(Options{.start = start, .targeting = {.displays = displays}});
    }
    OnboardingStageModel &makeActive(OnboardingStep start, int displays = 1)
    {
        auto &made = make(start, displays);
        made.activate();
        return made;
    }

    // A lesson entered from the welcome, its introduction gone.
    OnboardingStageModel &practise(OnboardingStep lessonStep, int displays = 1)
    {
        auto &stage = makeActive(OnboardingStep::welcome, displays);
        stage.jump(lessonStep);
        passIntroduction();
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and so cannot
        // stand in a function that returns one.
        EXPECT_EQ(stage.step(), lessonStep);
        EXPECT_FALSE(stage.introducing.value());
        return stage;
    }

    // Revokes or grants Accessibility as the next read of the permission service sees it.
    void setTrusted(bool trusted)
    {
        // The desktop changes first and refresh() then makes the service read it; in the other
        // order it would read the old state.
        desktop.setAccessibilityTrusted(trusted);
        permissions->refresh();
    }

    // Introduction shown and then dismissed.
    void passIntroduction() { scheduler.advance(2.6); }

    // Members are built in this order and destroyed in reverse, so the clock, notifications and
    // defaults come before the objects that hold references to them.
    VirtualScheduler scheduler;
    NotificationCenter notifications;
    InMemoryUserDefaults defaults;
    SimDesktop desktop{&scheduler};
    SimPermissions simPermissions{desktop};
    std::unique_ptr<PreferencesStore> preferences = std::make_unique<PreferencesStore>(defaults, notifications);
    std::unique_ptr<PermissionService> permissions;
    SimSounds sounds;
    SimModifierState modifierState;
    InMemoryUserDefaultsDomains hotKeyDomains;
    // The desktop's hot keys in force: combinations other programs hold.
    SimSymbolicHotKeys hotKeysInForce{hotKeyDomains, QStringLiteral("vorazar")};
    bool applicationActive = true;
    bool configurationInputBlocked = false;
    bool reduceMotion = false;
    // Collects the argument of each call in order, so tests can check both the number of calls and
    // their values.
    QList<bool> practiceActiveCalls;
    QList<bool> finishCalls;
    int reclaimFocusCount = 0;
    std::unique_ptr<OnboardingStageModel> model; // last: it goes first
};

} // namespace Vorazar::Testing
