/*
 * Drives the analytics testing panel against a real AnalyticsService whose PostHog clients share
 * one in-memory SDK. A test changes state through the service, the SDK or the panel's own fields,
 * and calls settle() after service or SDK changes so that queued Qt events reach the widgets
 * before their text and state are read. Sharing starts off, so a test that needs flags or live
 * buttons starts the service first. The refresh timeout is reached by advancing the virtual
 * scheduler, not by waiting.
 */
#include "App/AnalyticsService.h"
#include "Features/Analytics/Views/PostHogTestingView.h"
#include "Features/Analytics/InMemoryProductAnalyticsSdk.h"
#include "Features/Analytics/PostHogAnalyticsClient.h"
#include "Features/Analytics/PostHogFeatureFlagClient.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/AppIdentity.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace Vorazar;

namespace {

class PostHogTestingViewTest : public testing::Test {
protected:
    PostHogTestingViewTest()
    {
        AnalyticsService::Collaborators collaborators;
        // The lambda holds a copy of the folder's path, so it keeps no reference into the fixture.
        collaborators.client = std::make_unique<PostHogAnalyticsClient>(
            sdk, [folder = dataFolder.path()] { return std::optional(folder); });
        collaborators.featureFlagClient = std::make_unique<PostHogFeatureFlagClient>(sdk);
        collaborators.errorLog = [](const QString &) {};
        // The same sdk goes to the service and to both clients, so what the tests feed in or read
        // back concerns one instance.
        service = std::make_unique<AnalyticsService>(
            AnalyticsConfiguration::make(AppIdentity::bundleIdentifierString(), QStringLiteral("phc_token"),
                                         QStringLiteral("https://eu.i.posthog.com"), QStringLiteral("1.2"),
                                         QStringLiteral("42"), QStringLiteral("development")),
            sdk, scheduler, &preferences, std::move(collaborators));
        panel = std::make_unique<PostHogTestingView>(*service, environment);
    }

    ~PostHogTestingViewTest() override
    {
        // The panel was built on *service, so it goes first.
        panel.reset();
        service.reset();
    }

    void settle()
    {
        // Repeated so that an update which queues another one also lands before the checks;
        // processEvents() then handles whatever else is pending.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Sharing on with these flags loaded.
    void loadFlags(QList<ProductAnalyticsFlagResult> results)
    {
        // Order matters: the results are in place before the reload completes, and work queued by
        // the reload runs before the load is delivered.
        service->start(true);
        sdk.setFlagResults(std::move(results));
        sdk.completeReload();
        settle();
        sdk.deliverLoad({false});
        settle();
    }

    // Dereferences without a check, so flagTesting() must not be null; the first test asserts that
    // it is there.
    PostHogFlagTestingView &flags() const { return *panel->flagTesting(); }
    // Asks about the widget's own hidden state. The panel is not shown in these tests, so
    // isVisible() would be false for its children whatever their state.
    static bool shown(const QWidget &widget) { return !widget.isHidden(); }

    // Members down to environment are declared before the service and the panel, so they are
    // destroyed after the objects that were given them.
    QTemporaryDir dataFolder;
    InMemoryProductAnalyticsSdk sdk;
    VirtualScheduler scheduler;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    // Built from defaults and notifications, which must therefore stay declared above it.
    PreferencesStore preferences{defaults, notifications};
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    std::unique_ptr<AnalyticsService> service;
    std::unique_ptr<PostHogTestingView> panel;
};

TEST_F(PostHogTestingViewTest, WithSharingOffEverythingWaits)
{
    // The service has not been started, so this is the state the panel was constructed in and no
    // settle() is needed.
    ASSERT_TRUE(panel->flagTesting());
    EXPECT_EQ(flags().status().text(), QStringLiteral("Flags disabled until usage sharing is enabled."));
    EXPECT_FALSE(flags().refreshButton().isEnabled());
    EXPECT_FALSE(panel->sendLogButton().isEnabled());
    EXPECT_FALSE(panel->sendErrorButton().isEnabled());
    EXPECT_FALSE(panel->flushButton().isEnabled());
    EXPECT_FALSE(shown(panel->result()));
}

// The two kinds of sharing are separate: usage sharing alone enables the flush button, while the
// log and error buttons also wait for diagnostics sharing.
TEST_F(PostHogTestingViewTest, ButtonsNeedTheirSharingAndReportWhatTheyQueued)
{
    service->start(true);
    settle();
    EXPECT_TRUE(panel->flushButton().isEnabled());
    EXPECT_FALSE(panel->sendLogButton().isEnabled()) << "diagnostics sharing is off";
    EXPECT_FALSE(panel->sendErrorButton().isEnabled());
    panel->flushButton().click();
    EXPECT_EQ(panel->result().text(), QStringLiteral("Delivery requested. Offline events remain queued for retry."));
    EXPECT_TRUE(shown(panel->result()));

    service->setDiagnosticsEnabled(true);
    settle();
    // Asserted because click() does nothing on a disabled button, and the checks below would then
    // fail for a misleading reason.
    ASSERT_TRUE(panel->sendLogButton().isEnabled());
    // Clears what was sent so far, so that the log and the event found below come from the clicks
    // that follow.
    sdk.clearSent();
    panel->sendLogButton().click();
    EXPECT_EQ(panel->result().text(), QStringLiteral("Test log queued. Check the Vorazar project in PostHog Logs."));
    ASSERT_FALSE(sdk.sentLogs().isEmpty());
    panel->sendErrorButton().click();
    EXPECT_EQ(panel->result().text(), QStringLiteral("Handled test error queued. Check PostHog Error Tracking."));
    // Name and error code must match on the same event; other events sent alongside it are
    // tolerated.
    bool errorSent = false;
    for (const auto &event : sdk.sentEvents())
        errorSent = errorSent
            || (event.name == QStringLiteral("$exception")
                && event.properties.value("error_code") == QStringLiteral("development_test"));
    EXPECT_TRUE(errorSent);
}

TEST_F(PostHogTestingViewTest, AFlagIsLookedUpAndItsExposureRecordedOnce)
{
    loadFlags({{"checkout-flow", true, std::nullopt, std::nullopt}});
    EXPECT_EQ(flags().status().text(), QStringLiteral("1 flags loaded."));
    EXPECT_TRUE(flags().refreshButton().isEnabled());

    flags().key().setText(QStringLiteral("missing-flag"));
    EXPECT_EQ(flags().noValue().text(),
              QStringLiteral("No evaluated value. Use a valid key configured in this PostHog project."));
    // A key without a value has nothing to expose, so the button is hidden, not merely disabled.
    EXPECT_FALSE(shown(flags().flagExposureButton()));

    flags().key().setText(QStringLiteral("checkout-flow"));
    // The flag was loaded without a variant, so its value reads as plain true.
    EXPECT_EQ(flags().inspection().text(), QStringLiteral("Value: true \u2022 Source: postHog \u2022 Payload: none"));
    EXPECT_FALSE(shown(flags().noValue()));
    flags().flagExposureButton().click();
    EXPECT_EQ(flags().exposureResult().text(), QStringLiteral("Flag exposure recorded."));
    // The second click on the same key is refused; the answer's wording also covers a key without
    // a remote assignment.
    flags().flagExposureButton().click();
    EXPECT_EQ(flags().exposureResult().text(),
              QStringLiteral("Exposure already recorded or no remote assignment is available."));
}

TEST_F(PostHogTestingViewTest, ExperimentVariantsAreTrimmedAndNeedControl)
{
    loadFlags({{"pricing-test", true, QStringLiteral("treatment"), std::nullopt}});
    flags().key().setText(QStringLiteral("pricing-test"));

    struct Case {
        const char *variants;
        const char *row; // empty: no experiment row
        bool canExpose;
    };
    // The flag assigns "treatment". Names are split at commas, trimmed, and blanks dropped, so
    // "control,\ttreatment,," gives control and treatment, and the assignment holds.
    // "treatment,other" has no control and gets no row. "control,other" lacks the assigned
    // variant, so it falls back to control, which is shown but cannot be exposed.
    const Case cases[] = {
        {" control , treatment ", "Experiment variant: treatment \u2022 assigned", true},
        {"control,\ttreatment,,", "Experiment variant: treatment \u2022 assigned", true},
        {"", "", false},
        {"treatment,other", "", false},
        {"control,other", "Experiment variant: control \u2022 local fallback", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variants);
        flags().variants().setText(QString::fromUtf8(c.variants));
        EXPECT_EQ(flags().experiment().text(), QString::fromUtf8(c.row));
        // *c.row is the first character, zero for an empty string: the row and its button appear
        // or hide together.
        EXPECT_EQ(shown(flags().experiment()), *c.row != 0);
        EXPECT_EQ(shown(flags().experimentExposureButton()), *c.row != 0);
        // The enabled state matters only where the button is shown.
        if (*c.row) {
            EXPECT_EQ(flags().experimentExposureButton().isEnabled(), c.canExpose);
        }
    }
    EXPECT_EQ(postHogExperimentVariants(QStringLiteral(" control , treatment ")),
              QSet<QString>({QStringLiteral("control"), QStringLiteral("treatment")}));

    // The last case left the local fallback in place with its button disabled, so an assigned
    // variant is entered again before the click.
    flags().variants().setText(QStringLiteral("control,treatment"));
    flags().experimentExposureButton().click();
    EXPECT_EQ(flags().exposureResult().text(),
              QStringLiteral("Experiment exposure recorded. Later usage events carry this assignment."));
}

TEST_F(PostHogTestingViewTest, StatusNamesEachState)
{
    service->start(true);
    settle();
    // No flags are delivered after the start, so the status stays at loading until the timeout.
    EXPECT_EQ(flags().status().text(), QStringLiteral("Loading feature flags\u2026"));
    EXPECT_FALSE(flags().refreshButton().isEnabled());
    scheduler.advance(AnalyticsService::featureFlagRefreshTimeout);
    settle();
    EXPECT_EQ(flags().status().text(),
              QStringLiteral("Refresh failed: timeout. Cached values or local fallbacks remain available."));
    // Refreshing is blocked while a load is under way and offered again once it has failed.
    EXPECT_TRUE(flags().refreshButton().isEnabled());
    EXPECT_EQ(postHogFlagStatusText(AnalyticsFeatureFlagState::ready(), 12), QStringLiteral("12 flags loaded."));
}

} // namespace
