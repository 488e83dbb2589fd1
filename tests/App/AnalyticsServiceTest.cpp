/*
 * Checks when AnalyticsService sends events, logs and errors, and when it erases local data, as
 * usage consent, diagnostics and configuration change. The PostHog clients run over an in-memory
 * SDK that records what reaches it, so the tests compare sent events, sent logs and the order of
 * lifecycle calls. Each service comes from makeService() and shares the fixture's SDK, scheduler
 * and preferences; a second service in one test therefore stands for another launch or another
 * setup. Tests call clearSent() to cut off earlier traffic before the step they check.
 */
#include "App/AnalyticsService.h"
#include "Features/Analytics/InMemoryProductAnalyticsSdk.h"
#include "Features/Analytics/PostHogAnalyticsClient.h"
#include "Features/Analytics/PostHogFeatureFlagClient.h"
#include "Features/Layouts/WindowAction.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/AppIdentity.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

using namespace Vorazar;

namespace {

// The real client whose erase can be made to fail.
class SwitchableDiscardClient final : public AnalyticsClient {
public:
    SwitchableDiscardClient(ProductAnalyticsSdk &sdk, const bool &failDiscard, QString dataFolder)
        : m_client(sdk, [dataFolder] { return std::optional(dataFolder); })
        , m_failDiscard(failDiscard)
    {
    }
    void start(const AnalyticsConfiguration &configuration, bool diagnostics) override
    {
        m_client.start(configuration, diagnostics);
    }
    void stop() override { m_client.stop(); }
    void flush() override { m_client.flush(); }
    std::expected<void, AnalyticsStorageError> discard(const AnalyticsConfiguration &configuration) override
    {
        // The real erase runs even when failure is switched on, so lifecycle calls and removed
        // files are the same in both cases and only the answer differs.
        const auto result = m_client.discard(configuration);
        if (m_failDiscard)
            return std::unexpected(AnalyticsStorageError{QStringLiteral("Could not remove /home/someone/queue")});
        return result;
    }
    void capture(AnalyticsEvent event, const QVariantMap &properties) override { m_client.capture(event, properties); }
    void captureLog(AnalyticsLog log, const QVariantMap &attributes) override { m_client.captureLog(log, attributes); }
    void captureException(AnalyticsFailure failure, const QVariantMap &properties) override
    {
        m_client.captureException(failure, properties);
    }

private:
    PostHogAnalyticsClient m_client;
    // Refers to the fixture's flag, so a test can change the outcome after the service has taken
    // ownership of the client. The flag must outlive the client.
    const bool &m_failDiscard;
};

class AnalyticsServiceTest : public testing::Test {
protected:
    // The values come back in expectations: the token is the last part of storageFolder(), the
    // build "42" is sent as app_build and the channel as release_channel.
    static std::optional<AnalyticsConfiguration> configuration(const QString &channel = QStringLiteral("release"))
    {
        return AnalyticsConfiguration::make(AppIdentity::bundleIdentifierString(), QStringLiteral("phc_token"),
                                            QStringLiteral("https://eu.i.posthog.com"), QStringLiteral("1.2"),
                                            QStringLiteral("42"), channel);
    }

    // Passing std::nullopt builds a service without a configuration. The service gets a plain
    // pointer to the preferences and a callback into the fixture, so it has to be destroyed before
    // either goes away.
    std::unique_ptr<AnalyticsService> makeService(std::optional<AnalyticsConfiguration> config = configuration())
    {
        AnalyticsService::Collaborators collaborators;
        collaborators.client = std::make_unique<SwitchableDiscardClient>(sdk, failDiscard, dataFolder.path());
        collaborators.featureFlagClient = std::make_unique<PostHogFeatureFlagClient>(sdk);
        collaborators.errorLog = [this](const QString &message) { errorMessages << message; };
        return std::make_unique<AnalyticsService>(std::move(config), sdk, scheduler, preferences.get(),
                                                  std::move(collaborators));
    }

    // Delivers posted events by hand, as the tests run no event loop. Call it after an SDK
    // callback and before reading what was sent.
    static void drainMainThread()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
    }

    // Adds the error code to exception events, for example "$exception:support_diagnostics", so
    // that one list comparison checks the order of events as well as which failure was reported.
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto &event : sdk.sentEvents())
            names << (event.name == "$exception" ? "$exception:" + event.properties.value("error_code").toString()
                                                 : event.name);
        return names;
    }
    QStringList logCodes() const
    {
        QStringList codes;
        for (const auto &record : sdk.sentLogs())
            codes << record.attributes.value("log_code").toString();
        return codes;
    }
    // Must match where the client keeps its data, the bundle identifier and then the token under
    // the data folder; otherwise the erase would leave the folder that a test creates here.
    QString storageFolder() const
    {
        return QDir(dataFolder.path()).filePath(AppIdentity::bundleIdentifierString() + "/phc_token");
    }

    QTemporaryDir dataFolder;
    VirtualScheduler scheduler;
    InMemoryProductAnalyticsSdk sdk;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    // Declared after the defaults and notifications it is built from, so it is also destroyed
    // before them. Being a pointer lets a test replace the store to imitate a new launch over the
    // same defaults.
    std::unique_ptr<PreferencesStore> preferences = std::make_unique<PreferencesStore>(defaults, notifications);
    bool failDiscard = false;
    QStringList errorMessages;
};

} // namespace

TEST_F(AnalyticsServiceTest, AppLaunchedIsSentOncePerProcess)
{
    auto service = makeService();
    service->start(true);
    // A repeated start and, below, a restart after stop must both leave the count at one.
    service->start(true);
    service->stop();
    service->start(true);
    EXPECT_EQ(eventNames().count("app_launched"), 1);
    EXPECT_TRUE(service->isEnabled.value());
    EXPECT_TRUE(sdk.filtersRanOffCallerThread());
}

TEST_F(AnalyticsServiceTest, NothingIsSentBeforeStartAfterStopWithoutConfigurationOrConsent)
{
    auto service = makeService();
    service->capture(AnalyticsEvent::settingsOpened);
    // The argument is the usage consent: without it, start sends nothing.
    service->start(false);
    service->capture(AnalyticsEvent::settingsOpened);
    EXPECT_TRUE(sdk.capturedEvents().isEmpty()) << "not even \"app_launched\" without consent";
    service->setEnabled(true);
    service->capture(AnalyticsEvent::onboardingCompleted);
    service->stop();
    service->capture(AnalyticsEvent::settingsOpened);
    // No "app_launched" here: consent given after the start does not send it belatedly. The events
    // captured before consent and after stop are dropped, not kept for later.
    EXPECT_EQ(eventNames(), QStringList({"onboarding_completed"}));

    // Also forgets the first service's lifecycle calls, so the empty list expected below speaks
    // for the unconfigured service alone.
    sdk.clearSent();
    auto unconfigured = makeService(std::nullopt);
    EXPECT_FALSE(unconfigured->isAvailable());
    unconfigured->start(true);
    unconfigured->setDiagnosticsEnabled(true);
    unconfigured->capture(AnalyticsEvent::settingsOpened);
    unconfigured->captureError(AnalyticsFailure::supportDiagnostics);
    EXPECT_FALSE(unconfigured->isEnabled.value());
    EXPECT_TRUE(sdk.lifecycleCalls().isEmpty());
    EXPECT_TRUE(sdk.capturedEvents().isEmpty());
}

TEST_F(AnalyticsServiceTest, DiagnosticsOffStillSendsEventsButNoLogsOrErrors)
{
    // The defaults are empty, so diagnostics start switched off.
    auto service = makeService();
    service->start(true);
    service->capture(AnalyticsEvent::settingsOpened);
    service->log(AnalyticsLog::testMessage, {AnalyticsLogOperation::validation, AnalyticsLogOutcome::succeeded});
    service->captureError(AnalyticsFailure::supportDiagnostics);
    EXPECT_EQ(eventNames(), QStringList({"app_launched", "settings_opened"}));
    EXPECT_TRUE(sdk.sentLogs().isEmpty());

    service->setDiagnosticsEnabled(true);
    // Drops whatever switching diagnostics on has sent, leaving only the two calls below to be
    // compared.
    sdk.clearSent();
    service->log(AnalyticsLog::testMessage, {AnalyticsLogOperation::validation, AnalyticsLogOutcome::succeeded});
    service->captureError(AnalyticsFailure::supportDiagnostics);
    // One captureError() shows up twice: as an "error_reported" log that names the failure, and as
    // an exception event. The test message is the other log.
    EXPECT_EQ(logCodes(), QStringList({"test_message", "error_reported"}));
    EXPECT_EQ(sdk.sentLogs().last().attributes.value("failure"), "support_diagnostics");
    EXPECT_EQ(eventNames(), QStringList({"$exception:support_diagnostics"}));
}

TEST_F(AnalyticsServiceTest, WithdrawingUsageConsentErasesLocalDataAndClearsTheMark)
{
    auto service = makeService();
    service->start(true);
    ASSERT_TRUE(service->featureFlagService()->isActivated());
    // Created by hand so that the later check on its absence proves the erase and does not pass
    // merely because nothing was ever stored.
    ASSERT_TRUE(QDir().mkpath(storageFolder()));
    sdk.clearSent();

    service->setEnabled(false);
    EXPECT_FALSE(service->isEnabled.value());
    EXPECT_FALSE(service->featureFlagService()->isActivated());
    EXPECT_EQ(sdk.lifecycleCalls(), QStringList({"optOut", "close"}));
    EXPECT_FALSE(QFileInfo::exists(storageFolder()));
    // A mark still set would make the next service erase again, as the following test shows.
    EXPECT_FALSE(preferences->analyticsDiscardRequired());
    service->capture(AnalyticsEvent::settingsOpened);
    EXPECT_TRUE(sdk.capturedEvents().isEmpty());
}

TEST_F(AnalyticsServiceTest, AFailedEraseIsLoggedAndRetriedByTheNextService)
{
    auto service = makeService();
    service->start(true);
    // Switched on only now, after a normal start, so that it affects the erase which withdrawing
    // consent triggers.
    failDiscard = true;
    service->setEnabled(false);
    EXPECT_EQ(errorMessages, QStringList({"Could not clear local analytics data: <private>"}));
    EXPECT_TRUE(preferences->analyticsDiscardRequired());
    service->setEnabled(true);
    EXPECT_FALSE(service->isEnabled.value()) << "the client stays off while the erase fails";
    service->stop();
    // The service must go before the store is replaced below, since it holds a plain pointer to
    // it.
    service.reset();

    // The next launch, over the same defaults.
    failDiscard = false;
    // A new store over the same defaults sees the mark only if it was written there, not just kept
    // in memory.
    preferences = std::make_unique<PreferencesStore>(defaults, notifications);
    sdk.clearSent();
    service = makeService();
    service->start(true);
    // "optOut" and "close" belong to the retried erase, "setup" and "optIn" to the start. The
    // erase has to come first, or the client would start over the data that was to be removed.
    EXPECT_EQ(sdk.lifecycleCalls(), QStringList({"optOut", "close", "setup", "optIn"}));
    EXPECT_TRUE(service->isEnabled.value());
    EXPECT_FALSE(preferences->analyticsDiscardRequired());
}

TEST_F(AnalyticsServiceTest, TurningDiagnosticsOffRestartsTheClientWithoutTheStartedLog)
{
    // Set before makeService(), because the service takes the value over when it is built.
    preferences->analyticsDiagnosticsEnabled = true;
    auto service = makeService();
    EXPECT_TRUE(service->diagnosticsEnabled.value()) << "read from the consent store";
    service->start(true);
    EXPECT_EQ(logCodes().count("service_started"), 1);
    sdk.clearSent();

    service->setDiagnosticsEnabled(false);
    // The first "close" stops the running client, "optOut" and "close" are the erase, and "setup"
    // and "optIn" start it again without diagnostics.
    EXPECT_EQ(sdk.lifecycleCalls(), QStringList({"close", "optOut", "close", "setup", "optIn"}));
    EXPECT_TRUE(service->isEnabled.value());
    EXPECT_TRUE(service->featureFlagService()->isActivated());
    EXPECT_TRUE(sdk.sentLogs().isEmpty());
    EXPECT_FALSE(preferences->analyticsDiscardRequired());

    service->setDiagnosticsEnabled(false);
    // Still the five calls from above, so setting the same value again caused no restart.
    EXPECT_EQ(sdk.lifecycleCalls().size(), 5) << "the current value changes nothing";
}

TEST_F(AnalyticsServiceTest, AFailedFlagRefreshIsReportedAgainOnlyWhenTheReasonChanges)
{
    preferences->analyticsDiagnosticsEnabled = true;
    auto service = makeService();
    service->start(true);
    // Settles and then discards the traffic of the start, so that the lists below hold only the
    // refresh failures.
    drainMainThread();
    sdk.clearSent();

    // No flags have been delivered, so letting the whole timeout pass makes the refresh fail. The
    // failure is both logged and captured as an exception.
    scheduler.advance(AnalyticsService::featureFlagRefreshTimeout);
    EXPECT_EQ(logCodes(), QStringList({"feature_flag_refresh_failed", "error_reported"}));
    EXPECT_EQ(eventNames(), QStringList({"$exception:feature_flag_refresh"}));

    sdk.clearSent();
    // Here true marks a load with errors; FlagExposuresAreSentAndLaterEventsCarryThem passes false
    // for a good one. The reason changes from timeout to network, so a second report is due.
    sdk.deliverLoad({true});
    sdk.completeReload();
    drainMainThread();
    EXPECT_EQ(eventNames(), QStringList({"$exception:feature_flag_refresh"})) << "timeout, then network";

    sdk.clearSent();
    // The reason is network once more, so neither an event nor a log may follow.
    sdk.deliverLoad({true});
    drainMainThread();
    EXPECT_TRUE(sdk.sentEvents().isEmpty()) << "the same failure again";
    EXPECT_TRUE(sdk.sentLogs().isEmpty());
}

TEST_F(AnalyticsServiceTest, TheDevelopmentTestErrorIsSentOnlyOnTheDevelopmentChannel)
{
    // With diagnostics off no error would be sent on any channel, and the missing exception on
    // "release" and "beta" would prove nothing.
    preferences->analyticsDiagnosticsEnabled = true;
    for (const auto *channel : {"release", "beta", "development"}) {
        SCOPED_TRACE(channel);
        // The SDK is shared by the three rounds; without this an exception from one channel could
        // be counted for the next.
        sdk.clearSent();
        auto service = makeService(configuration(QString::fromLatin1(channel)));
        service->start(true);
        service->captureError(AnalyticsFailure::developmentTest);
        EXPECT_EQ(eventNames().contains("$exception:development_test"), QLatin1String(channel) == "development");
        service->stop();
    }
}

TEST_F(AnalyticsServiceTest, WindowActionsCarryTheirKind)
{
    auto service = makeService();
    service->start(true);
    struct Case {
        WindowAction action;
        const char *kind;
    };
    // Covers the three kinds, including less obvious ones: cycling a split counts as "layout",
    // while hiding other applications counts as "workspace".
    const Case cases[] = {{WindowAction::tileColumns, "tiling"},
                          {WindowAction::leftHalf, "layout"},
                          {WindowAction::cycleLeftSplit, "layout"},
                          {WindowAction::nextDisplay, "workspace"},
                          {WindowAction::hideOthers, "workspace"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.action).toStdString());
        service->capture(AnalyticsEvent::windowActionRequested, c.action);
        // The last event is the one just captured; "app_launched" and the earlier cases come
        // before it.
        const auto sent = sdk.sentEvents().last();
        EXPECT_EQ(sent.name, "window_action_requested");
        EXPECT_EQ(sent.properties.value("action"), toString(c.action));
        EXPECT_EQ(sent.properties.value("action_kind"), c.kind);
        EXPECT_EQ(sent.properties.value("release_channel"), "release");
    }
    // An action passed with an event that is not about window actions must be left out of its
    // properties.
    service->capture(AnalyticsEvent::settingsOpened, WindowAction::leftHalf);
    EXPECT_FALSE(sdk.sentEvents().last().properties.contains("action"));
}

TEST_F(AnalyticsServiceTest, FlagExposuresAreSentAndLaterEventsCarryThem)
{
    auto service = makeService();
    service->start(true);
    // The results have to be in place before the reload completes, as that is when the service can
    // pick them up.
    sdk.setFlagResults(QList<ProductAnalyticsFlagResult>{{"vorazar-feature-tiling", true, std::nullopt, std::nullopt}});
    sdk.completeReload();
    drainMainThread();
    sdk.deliverLoad({false});
    drainMainThread();
    sdk.clearSent();

    // Exposing comes before the capture on purpose: the exposure sends its own event, and only
    // what is captured afterwards carries the flag's value.
    ASSERT_TRUE(service->featureFlagService()->expose(QStringLiteral("vorazar-feature-tiling")));
    service->capture(AnalyticsEvent::settingsOpened);
    const auto sent = sdk.sentEvents();
    ASSERT_EQ(eventNames(), QStringList({"$feature_flag_called", "settings_opened"}));
    EXPECT_EQ(sent[0].properties.value("$feature_flag"), "vorazar-feature-tiling");
    EXPECT_EQ(sent[0].properties.value("$feature_flag_response"), true);
    EXPECT_EQ(sent[0].properties.value("app_build"), "42");
    // The flag's key becomes part of the property name, "$feature/" followed by the key, with the
    // flag's response as its value.
    EXPECT_EQ(sent[1].properties.value("$feature/vorazar-feature-tiling"), true);
}
