#include "App/HotKeyLifecycleService.h"
#include "App/MenuTargetApplication.h"
#include "Core/Input/MouseInteractionServiceStandIn.h"
#include "Features/AppExpose/AppExposeControllerStandIn.h"
#include "Features/Shortcuts/HotKeyService.h"
#include "Platform/Sim/SimHotKeys.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Vorazar;

namespace {

constexpr std::uint16_t leftArrow = 123;
constexpr std::uint64_t controlOption = ModifierFlag::control | ModifierFlag::option;
// The same two modifiers in a second notation: the stored shortcut uses ModifierFlag bits, while a
// simulated press takes HotKeyModifier bits. Both constants have to name the same combination, or
// the press finds no registration.
constexpr std::uint32_t controlOptionMask = Platform::HotKeyModifier::control | Platform::HotKeyModifier::option;

class HotKeyLifecycleServiceTest : public ::testing::Test {
protected:
    HotKeyLifecycleServiceTest()
    {
        // One shortcut is stored, so exactly one registration is expected later. Width cycling is
        // off, so that the arrow stands for the plain left half action.
        preferences.masterEnabled = true;
        preferences.cycleSplitWidthsWithArrowShortcuts = false;
        preferences.shortcuts = WindowActionShortcuts{{WindowAction::leftHalf, {leftArrow, controlOption}}};
    }

    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SimHotKeys hotKeys;
    VirtualScheduler scheduler;
    std::vector<WindowAction> performed;
    // The callback writes to performed, which is declared above and so outlives the service. The
    // preferences, hot keys and scheduler come first for the same reason.
    HotKeyService service{preferences, notifications, hotKeys, scheduler,
                          [this](WindowAction action) { performed.push_back(action); }};
    HotKeyLifecycleService lifecycle{service};
    // Calls go through the base interface, the way a caller that knows nothing of hot keys would
    // make them.
    AppControllerLifecycleService &asLifecycle = lifecycle;
};

TEST_F(HotKeyLifecycleServiceTest, ControllerCallsReachTheHotKeyService)
{
    std::vector<ProductFeature> used;
    asLifecycle.setFeatureUsageHandler([&](ProductFeature feature) { used.push_back(feature); });
    asLifecycle.start();
    EXPECT_TRUE(service.isStarted());
    ASSERT_TRUE(hotKeys.press(leftArrow, controlOptionMask));
    scheduler.runDue();
    EXPECT_EQ(performed, std::vector{WindowAction::leftHalf});
    // One press gives two reports: the action for the window side, and the feature that the left
    // half action belongs to.
    EXPECT_EQ(used, std::vector{ProductFeature::layouts});

    // Capturing a shortcut withdraws the registrations and ending the capture restores them, so
    // the count goes from one to none and back to one without a new start.
    asLifecycle.setShortcutCaptureActive(true);
    EXPECT_TRUE(service.isSuspended());
    EXPECT_TRUE(hotKeys.registrations().empty());
    asLifecycle.setShortcutCaptureActive(false);
    EXPECT_EQ(hotKeys.registrations().size(), 1u);

    const ProductFeatureAvailability noLayouts{{ProductFeature::layouts}};
    asLifecycle.setFeatureAvailability(noLayouts);
    EXPECT_EQ(service.featureAvailability(), noLayouts);

    asLifecycle.stop();
    EXPECT_FALSE(service.isStarted());
    EXPECT_TRUE(hotKeys.registrations().empty());
}

// The stand-ins of services still to come take every call and claim nothing: no feature use
// and no diagnostic event ever comes out of them.
TEST(AppControllerStandInsTest, TakeEveryCallAndReportNothing)
{
    MouseInteractionServiceStandIn mouse;
    AppExposeControllerStandIn appExpose;
    // One counter serves both kinds of report, so a single check for zero at the end covers
    // feature uses and diagnostic events.
    int reports = 0;
    const auto count = [&](ProductFeature) { ++reports; };
    const auto countEvent = [&](const IssueDemoEvent &) { ++reports; };
    mouse.diagnosticEventHandler = countEvent;
    const ProductFeatureAvailability noTiling{{ProductFeature::tiling}};
    // The element type is spelled out because the two addresses have different types, and a bare
    // braced list could not deduce a common one.
    for (AppControllerLifecycleService *service :
         std::initializer_list<AppControllerLifecycleService *>{&mouse, &appExpose}) {
        // The handler is set before start, so a report made while starting would be counted too.
        service->setFeatureUsageHandler(count);
        service->setFeatureAvailability(noTiling);
        service->setShortcutCaptureActive(true);
        service->start();
    }
    mouse.setOwnProcessWindowInteractionEnabled(true);
    EXPECT_TRUE(mouse.isStarted() && appExpose.isStarted());
    EXPECT_EQ(appExpose.featureAvailability(), noTiling);
    mouse.stop();
    EXPECT_FALSE(mouse.isStarted());
    EXPECT_EQ(reports, 0);
}

TEST(MenuTargetApplicationTest, AnswersFromTheWorkspaceRecord)
{
    // Three fields are set and the rest keep their defaults, from which the answers about
    // termination and the icon follow.
    Platform::RunningApplication record;
    record.processIdentifier = 42;
    record.activationPolicy = Platform::ActivationPolicy::accessory;
    record.localizedName = QStringLiteral("Editor");
    const WorkspaceMenuTargetApplication app(record);
    EXPECT_EQ(app.processIdentifier(), 42);
    EXPECT_EQ(app.activationPolicy(), Platform::ActivationPolicy::accessory);
    EXPECT_FALSE(app.isTerminated());
    EXPECT_EQ(app.localizedName(), QStringLiteral("Editor"));
    EXPECT_FALSE(app.icon().has_value()); // a null image is no icon
}

} // namespace
