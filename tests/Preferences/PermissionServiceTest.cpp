/*
 * Checks the service that publishes whether accessibility and screen recording are granted,
 * together with the texts shown for each. The service reads both flags from a permissions backend
 * when it is built, on refresh, after a request and when the application becomes active. In
 * between it keeps the last values. Most tests change the simulated desktop or backend, move a
 * virtual clock, and look at what was published and when. The last one uses the X11 backend
 * instead.
 */
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/X11/X11Permissions.h"
#include "Preferences/PermissionService.h"
#include "Shared/ApplicationNotifications.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Vorazar;

namespace {

using Requirements = QList<PermissionRequirement>;

// The order of the list matters as well as the texts: accessibility, the required permission,
// comes first.
TEST(PermissionRequirementTest, CasesCarryTheirTextsInOrder)
{
    ASSERT_EQ(allPermissionRequirements.size(), 2u);
    EXPECT_EQ(allPermissionRequirements[0], PermissionRequirement::accessibility);
    EXPECT_EQ(id(PermissionRequirement::accessibility), QStringLiteral("accessibility"));
    EXPECT_TRUE(isRequired(PermissionRequirement::accessibility));
    EXPECT_EQ(title(PermissionRequirement::accessibility), QStringLiteral("Accessibility"));
    EXPECT_EQ(systemImage(PermissionRequirement::accessibility), QStringLiteral("hand.tap"));
    EXPECT_EQ(purpose(PermissionRequirement::accessibility),
              QStringLiteral("Lets Vorazar move and resize windows, and read keyboard shortcuts."));
    EXPECT_EQ(consequence(PermissionRequirement::accessibility),
              QString::fromUtf8("Without it nothing works — no layouts, no shortcuts, no switcher."));

    EXPECT_EQ(id(PermissionRequirement::screenRecording), QStringLiteral("screenRecording"));
    EXPECT_FALSE(isRequired(PermissionRequirement::screenRecording));
    EXPECT_EQ(title(PermissionRequirement::screenRecording), QStringLiteral("Screen Recording"));
    EXPECT_EQ(systemImage(PermissionRequirement::screenRecording), QStringLiteral("rectangle.dashed.badge.record"));
    EXPECT_EQ(purpose(PermissionRequirement::screenRecording),
              QStringLiteral("Lets Vorazar show live window thumbnails and animate layout changes smoothly."));
    EXPECT_EQ(consequence(PermissionRequirement::screenRecording),
              QStringLiteral("Windows still snap without it. Thumbnails use app icons and animations use a simpler "
                             "fallback."));
}

TEST(PermissionSnapshotTest, MissingListsAndDerivedFlags)
{
    struct Case {
        PermissionSnapshot snapshot;
        Requirements missingRequired;
        Requirements missingOptional;
        bool canRunCore;
        bool fullyConfigured;
    };
    // The snapshot's fields are accessibility, then screen recording. Only accessibility decides
    // whether the core features run, so {true, false} can run them without being fully configured,
    // while {false, true} cannot.
    const Case cases[] = {
        {{true, true}, {}, {}, true, true},
        {{true, false}, {}, {PermissionRequirement::screenRecording}, true, false},
        {{false, true}, {PermissionRequirement::accessibility}, {}, false, false},
        {{false, false},
         {PermissionRequirement::accessibility},
         {PermissionRequirement::screenRecording},
         false,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.snapshot).toStdString());
        EXPECT_EQ(c.snapshot.missingRequired(), c.missingRequired);
        EXPECT_EQ(c.snapshot.missingOptional(), c.missingOptional);
        EXPECT_EQ(c.snapshot.canRunCoreFeatures(), c.canRunCore);
        EXPECT_EQ(c.snapshot.isFullyConfigured(), c.fullyConfigured);
        EXPECT_EQ(c.snapshot.isGranted(PermissionRequirement::accessibility), c.snapshot.accessibilityGranted);
        EXPECT_EQ(c.snapshot.isGranted(PermissionRequirement::screenRecording), c.snapshot.screenRecordingGranted);
    }
}

// Starts each test with both permissions refused, so that a flag turning true can only come from
// what the test did.
class PermissionServiceTest : public ::testing::Test {
protected:
    PermissionServiceTest()
    {
        desktop.setAccessibilityTrusted(false);
        permissions.setScreenCaptureAllowed(false);
    }

    // Built on demand and not in the fixture's constructor, because the service reads its flags
    // while being constructed: a test may set the desktop first, and may destroy the service
    // early.
    std::unique_ptr<PermissionService> makeService()
    {
        return std::make_unique<PermissionService>(permissions, scheduler, notifications);
    }

    // Declaration order matters here: the desktop takes the scheduler's address and the
    // permissions take the desktop, so each must exist before the next. A test's own service is
    // destroyed before any of them.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimPermissions permissions{desktop};
    NotificationCenter notifications;
};

TEST_F(PermissionServiceTest, ConstructionPublishesTheReadersValuesAtOnce)
{
    desktop.setAccessibilityTrusted(true);
    auto service = makeService();
    EXPECT_EQ(service->snapshot(), (PermissionSnapshot{true, false}));
    // Reading must not prompt: a dialog may appear only when a request is made.
    EXPECT_EQ(permissions.accessibilityPromptCount() + permissions.screenCapturePromptCount(), 0);
}

TEST_F(PermissionServiceTest, RefreshPublishesBothFlagsEvenWhenUnchanged)
{
    auto service = makeService();
    // Each list begins with the value delivered on subscribing. The first refresh adds an
    // unchanged false to both, and the second adds false for accessibility and true for screen
    // recording, which makes three entries each.
    std::vector<bool> accessibility;
    std::vector<bool> screen;
    const auto a = service->accessibilityGranted.subscribe([&](bool v) { accessibility.push_back(v); });
    const auto s = service->screenRecordingGranted.subscribe([&](bool v) { screen.push_back(v); });
    int willChange = 0;
    const auto w = service->objectWillChange.connect([&] { ++willChange; });
    service->refresh();
    // One refresh announces two changes, one for each flag, even though neither value differs.
    EXPECT_EQ(willChange, 2);
    permissions.setScreenCaptureAllowed(true);
    service->refresh();
    EXPECT_EQ(accessibility, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(screen, (std::vector<bool>{false, false, true}));
}

TEST_F(PermissionServiceTest, FlagsKeepTheirLastValueBetweenReads)
{
    auto service = makeService();
    desktop.setAccessibilityTrusted(true);
    // A minute passes without a request or an activation, so nothing triggers a read and the grant
    // stays unseen: the service does not poll.
    scheduler.advance(60);
    EXPECT_FALSE(service->accessibilityGranted.value());
}

TEST_F(PermissionServiceTest, GrantAfterARequestIsSeenByTheTwoSecondReRead)
{
    auto service = makeService();
    service->requestAccessibility();
    EXPECT_EQ(permissions.accessibilityPromptCount(), 1);
    EXPECT_FALSE(service->accessibilityGranted.value());

    scheduler.advance(1.0); // the 0.5 s re-read saw nothing yet
    EXPECT_FALSE(service->accessibilityGranted.value());
    desktop.setAccessibilityTrusted(true);
    // The clock now stands at 1.99 s after the request, just short of the second re-read; the next
    // 0.01 s reaches 2.0 s and the grant appears.
    scheduler.advance(0.99);
    EXPECT_FALSE(service->accessibilityGranted.value());
    scheduler.advance(0.01);
    EXPECT_TRUE(service->accessibilityGranted.value());
}

TEST_F(PermissionServiceTest, RequestsPublishThePromptsAnswerAndReReadAtHalfTwoAndFiveSeconds)
{
    permissions.setGrantsOnPrompt(true);
    auto service = makeService();
    service->requestScreenRecording();
    // The clock has not moved yet, so this value is the prompt's own answer and not that of a
    // re-read.
    EXPECT_TRUE(service->screenRecordingGranted.value());

    std::vector<double> reads;
    const auto sub = service->screenRecordingGranted.subscribe([&](bool) { reads.push_back(scheduler.now()); });
    // Drops the value delivered on subscribing, so that only the timed re-reads are counted. They
    // are published although the flag stays true.
    reads.clear();
    const double start = scheduler.now();
    scheduler.advance(10);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_DOUBLE_EQ(reads[0] - start, 0.5);
    EXPECT_DOUBLE_EQ(reads[1] - start, 2.0);
    EXPECT_DOUBLE_EQ(reads[2] - start, 5.0);
}

// A second request does not replace the re-reads of the first. The first request's fall at 0.5, 2
// and 5 s, the second's at 0.6, 2.1 and 5.1 s. Counting starts at 0.1 s, before any of them, so
// all six are seen.
TEST_F(PermissionServiceTest, TwoRequestsScheduleSixReReads)
{
    auto service = makeService();
    service->requestAccessibility();
    scheduler.advance(0.1);
    service->requestAccessibility();
    int reads = 0;
    const auto sub = service->accessibilityGranted.subscribe([&](bool) { ++reads; });
    reads = 0;
    scheduler.advance(10);
    EXPECT_EQ(reads, 6);
}

TEST_F(PermissionServiceTest, ActivationReReadsOnALaterTurn)
{
    auto service = makeService();
    desktop.setAccessibilityTrusted(true);
    notifications.post(ApplicationNotifications::didBecomeActive);
    EXPECT_FALSE(service->accessibilityGranted.value()); // not inside the post
    // Runs what is already due without moving the clock: the re-read is queued by the post with no
    // delay, but never runs inside it.
    scheduler.runDue();
    EXPECT_TRUE(service->accessibilityGranted.value());
}

// Covers three ways a destroyed service could still be reached: the timed re-reads of the request,
// the read queued by the first activation, and the notification subscription itself, which the
// second post tries. None of them may touch the backend, so its read count stays put.
TEST_F(PermissionServiceTest, PendingWorkDoesNothingAfterTheServiceIsGone)
{
    auto service = makeService();
    service->requestAccessibility();
    notifications.post(ApplicationNotifications::didBecomeActive);
    service.reset();
    const int readsBefore = permissions.readCount();
    notifications.post(ApplicationNotifications::didBecomeActive);
    scheduler.advance(10);
    EXPECT_EQ(permissions.readCount(), readsBefore);
}

TEST_F(PermissionServiceTest, SettingsOpenAtTheirPanesWithoutAReRead)
{
    auto service = makeService();
    service->openAccessibilitySettings();
    service->openScreenRecordingSettings();
    EXPECT_EQ(permissions.openedSettingsAnchors(),
              (QStringList{QStringLiteral("Privacy_Accessibility"), QStringLiteral("Privacy_ScreenCapture")}));
    // Unlike a request, opening a settings pane queues no timed re-reads.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(X11PermissionsTest, BothCountAsGranted)
{
    VirtualScheduler scheduler;
    NotificationCenter notifications;
    X11Permissions permissions;
    // Declared last so that it is destroyed first, while the backend, scheduler and notification
    // center it refers to still exist.
    PermissionService service(permissions, scheduler, notifications);
    EXPECT_TRUE(service.snapshot().isFullyConfigured());
    service.requestAccessibility();
    EXPECT_TRUE(service.accessibilityGranted.value());

    X11Permissions withoutComposite(false); // screen capture follows the Composite extension
    EXPECT_TRUE(withoutComposite.isAccessibilityTrusted());
    EXPECT_FALSE(withoutComposite.isScreenCaptureAllowed());
    // Asking cannot grant it either: without the extension a request returns the same refusal as
    // the plain check.
    EXPECT_FALSE(withoutComposite.requestScreenCapture());
}

} // namespace
