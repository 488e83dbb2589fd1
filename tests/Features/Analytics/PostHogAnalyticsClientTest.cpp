#include "Features/Analytics/AnalyticsConfiguration.h"
#include "Features/Analytics/AnalyticsEvent.h"
#include "Features/Analytics/InMemoryProductAnalyticsSdk.h"
#include "Features/Analytics/PostHogAnalyticsClient.h"
#include "Shared/AppIdentity.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Vorazar;

namespace {

// A well-formed UUID, so it passes the check that the plain text "session" fails further down.
const QString sessionId = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");

// The result of make() is dereferenced unchecked, so these values must stay ones that it accepts.
AnalyticsConfiguration postHogConfiguration()
{
    return *AnalyticsConfiguration::make(AppIdentity::bundleIdentifierString(), QStringLiteral("phc_token"),
                                         QStringLiteral("https://eu.i.posthog.com:8443/ingest"), QStringLiteral("1.2"),
                                         QStringLiteral("42"), QStringLiteral("release"));
}

// The client over the in-memory product-analytics client, which runs the filters on a second thread.
class PostHogAnalyticsClientTest : public testing::Test {
protected:
    void start(bool diagnostics)
    {
        client.start(config, diagnostics);
        // Stands for what the library adds by itself: the first two may leave, while the flag
        // value is bait that must be dropped.
        sdk.setClientProperties({{"$lib", "posthog"}, {"$session_id", sessionId}, {"$feature/sdk-own", true}});
    }

    // The last sent event's properties, or an empty map when nothing was sent, so a failed
    // expectation does not become a crash.
    QVariantMap sentProperties()
    {
        const auto sent = sdk.sentEvents();
        return sent.isEmpty() ? QVariantMap{} : sent.last().properties;
    }

    // The folder and the in-memory client stand before the client that uses them: members are
    // built in this order and destroyed in reverse.
    QTemporaryDir dataFolder;
    InMemoryProductAnalyticsSdk sdk;
    PostHogAnalyticsClient client{sdk, [this] { return std::optional(dataFolder.path()); }};
    const AnalyticsConfiguration config = postHogConfiguration();
};

} // namespace

TEST_F(PostHogAnalyticsClientTest, SettingsTurnOffEverythingAutomatic)
{
    const auto settings = PostHogAnalyticsClient::sdkConfiguration(config, false);
    EXPECT_EQ(settings.projectToken, "phc_token");
    EXPECT_EQ(settings.host, "https://eu.i.posthog.com:8443/ingest");
    EXPECT_FALSE(settings.captureApplicationLifecycleEvents);
    EXPECT_FALSE(settings.captureScreenViews);
    EXPECT_FALSE(settings.replacesSystemMethods);
    EXPECT_FALSE(settings.preloadFeatureFlags);
    EXPECT_FALSE(settings.sendFeatureFlagEvents);
    EXPECT_EQ(settings.personProfiles, ProductAnalyticsPersonProfiles::never);
    EXPECT_FALSE(settings.setDefaultPersonProperties);
    EXPECT_TRUE(settings.disableGeoIP);
    EXPECT_FALSE(settings.errorTracking.autoCapture);
    // One filter each for logs and events; without them nothing would check what is sent.
    EXPECT_EQ(settings.logs.beforeSend.size(), 1);
    EXPECT_EQ(settings.beforeSend.size(), 1);
}

TEST_F(PostHogAnalyticsClientTest, OnlyUsageEventsWithAllowListedPropertiesLeave)
{
    start(false);
    // Captured directly, past our client, as automatic events would be. The property itself is
    // allowed, so only the name can be the reason for dropping them.
    for (const auto *name : {"$identify", "$screen", "Application Opened"})
        sdk.capture(QString::fromLatin1(name), {{"app_version", "1.2"}});
    EXPECT_TRUE(sdk.sentEvents().isEmpty());

    client.capture(AnalyticsEvent::settingsOpened,
                   {{"app_version", "1.2"}, {"app_build", 42}, {"$feature_flag", "key"}, {"path", "/home/a"}});
    // The three direct captures above plus this one; captured events are counted before filtering.
    ASSERT_EQ(sdk.capturedEvents().size(), 4);
    EXPECT_EQ(sdk.capturedEvents().last().properties.value("vorazar_exposed_flags"), QVariantMap{})
        << "an empty map also without flags";
    // Compares the whole map, so an extra key fails too. The numeric app_build, the flag key, the
    // path, the exposed-flags map and the planted flag must all be gone.
    EXPECT_EQ(sentProperties(), (QVariantMap{{"app_version", "1.2"}, {"$lib", "posthog"}, {"$session_id", sessionId}}));
    EXPECT_TRUE(sdk.filtersRanOffCallerThread());
}

TEST_F(PostHogAnalyticsClientTest, ExposedFlagsAreCheckedAndTheFirst64ByKeyAreSent)
{
    start(false);
    // The key with a space sorts before "flag-00", so if it were let through it would come first
    // and take one of the 64 places.
    QVariantMap properties{
        {"$feature/bad key", true},          {"$feature/" + QString(129, 'k'), true}, {"$feature/number", 3},
        {"$feature/slash", "a/b"},           {"$feature/variant", "test-b"},          {"$feature_flag", "variant"},
        {"$feature_flag_response", "test-b"}};
    // Two-digit padding makes text order equal number order. Of flag-00 to flag-69 the first 64
    // end at flag-63; unpadded, "flag-10" would sort before "flag-2". The values alternate, so
    // false flags must be sent as well.
    for (int index = 0; index < 70; ++index)
        properties.insert(QStringLiteral("$feature/flag-%1").arg(index, 2, 10, QLatin1Char('0')), index % 2 == 0);
    client.capture(AnalyticsEvent::featureFlagCalled, properties);

    const auto sent = sentProperties();
    QStringList flags;
    // The map iterates in key order, so the list's first and last entries are the lowest and
    // highest keys. The slash keeps "$feature_flag" out of the count.
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        if (it.key().startsWith("$feature/"))
            flags << it.key();
    }
    // Must stop the test on failure, because first() and last() need a list that is not empty.
    ASSERT_EQ(flags.size(), 64);
    EXPECT_EQ(flags.first(), "$feature/flag-00");
    EXPECT_EQ(flags.last(), "$feature/flag-63") << "\"variant\" sorts after every \"flag-\" key";
    EXPECT_FALSE(sent.contains("$feature/sdk-own")) << "the client's own flag values are dropped";
    EXPECT_FALSE(sent.contains("vorazar_exposed_flags"));
    EXPECT_EQ(sent.value("$feature_flag"), "variant");
    EXPECT_EQ(sent.value("$feature_flag_response"), "test-b");
}

TEST_F(PostHogAnalyticsClientTest, ExceptionsLeaveOnlyWithDiagnosticsAndAKnownCode)
{
    sdk.setExceptionStack({QVariantMap{{"instruction_addr", "0x10"}, {"module", "vorazar"}}}, {});
    sdk.setIdentifiers(std::nullopt, QStringLiteral("session"));
    start(false);
    client.captureException(AnalyticsFailure::supportDiagnostics, {{"error_code", "support_diagnostics"}});
    EXPECT_TRUE(sdk.sentEvents().isEmpty()) << "diagnostics off at set-up";

    // Starts the same client again, now with diagnostics on, so that only the missing error code
    // can hold back the next exception.
    start(true);
    client.captureException(AnalyticsFailure::supportDiagnostics, {{"app_version", "1.2"}});
    EXPECT_TRUE(sdk.sentEvents().isEmpty()) << "no error code";

    // The forged build must lose to the configuration's value, and the flag, though well formed,
    // must not travel with an exception.
    client.captureException(AnalyticsFailure::supportDiagnostics,
                            {{"error_code", "support_diagnostics"}, {"app_build", "forged"}, {"$feature/x", true}});
    // Exactly one also confirms that the two earlier attempts left nothing behind.
    ASSERT_EQ(sdk.sentEvents().size(), 1);
    auto sent = sentProperties();
    EXPECT_EQ(sent.value("app_build"), "42") << "the configuration's base properties win";
    // The error code with "vorazar." in front.
    EXPECT_EQ(sent.value("$exception_fingerprint"), "vorazar.support_diagnostics");
    EXPECT_EQ(sent.value("$process_person_profile"), false);
    EXPECT_EQ(sent.value("$geoip_disable"), true);
    EXPECT_FALSE(sent.contains("$session_id")) << "the client's session is no UUID";
    EXPECT_FALSE(sent.contains("$feature/x"));

    // Changed without a new start: the session is read for each exception, not remembered from
    // set-up.
    sdk.setIdentifiers(std::nullopt, sessionId);
    client.captureException(AnalyticsFailure::supportDiagnostics, {{"error_code", "support_diagnostics"}});
    EXPECT_EQ(sentProperties().value("$session_id"), sessionId);
}

TEST_F(PostHogAnalyticsClientTest, DiscardOptsOutClosesAndErasesTheQueueFolder)
{
    // The folder is named after the bundle identifier and then the project token, so it must match
    // the token in postHogConfiguration().
    const QString queue = QDir(dataFolder.path()).filePath(config.bundleIdentifier() + "/phc_token");
    ASSERT_TRUE(QDir().mkpath(queue + "/batch"));
    // A file inside a subfolder, so erasing has to be recursive to succeed.
    QFile file(queue + "/batch/events.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Another token's folder under the same bundle identifier, which must survive.
    const QString neighbour = QDir(dataFolder.path()).filePath(config.bundleIdentifier() + "/other_token");
    ASSERT_TRUE(QDir().mkpath(neighbour));

    start(true);
    EXPECT_TRUE(client.discard(config));
    // The order counts: opting out comes before closing. The first two calls come from start(),
    // the last two from discard().
    EXPECT_EQ(sdk.lifecycleCalls(), QStringList({"setup", "optIn", "optOut", "close"}));
    EXPECT_FALSE(QFileInfo::exists(queue));
    EXPECT_TRUE(QFileInfo::exists(neighbour));

    EXPECT_TRUE(PostHogAnalyticsClient::discardStorage(config, dataFolder.path())) << "nothing left is no error";
}
