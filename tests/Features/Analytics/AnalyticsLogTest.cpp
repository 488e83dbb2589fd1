/*
 * Checks that a log can carry only a fixed vocabulary. Enum cases map to exact strings and back,
 * attributes are cut down to recognised values plus the configuration's own, and the filter turns
 * a captured record into one built from its message or into nothing. The tests work on plain
 * values, with no client, queue or network, and share only the two constants and helpers in the
 * anonymous namespace, so they can run in any order.
 */
#include "Features/Analytics/AnalyticsConfiguration.h"
#include "Features/Analytics/AnalyticsLog.h"
#include "Features/Layouts/WindowAction.h"
#include "Shared/AppIdentity.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// The result of make is dereferenced unchecked, so these literals must stay ones it accepts. Only
// the identifier varies with the argument; the channel stays "release" in both forms.
AnalyticsConfiguration configuration(bool development = false)
{
    const QString identifier =
        development ? AnalyticsConfiguration::developmentBundleIdentifier() : AppIdentity::bundleIdentifierString();
    return *AnalyticsConfiguration::make(identifier, QStringLiteral("phc_token"),
                                         QStringLiteral("https://eu.i.posthog.com"), QStringLiteral("1.2"),
                                         QStringLiteral("42"), QStringLiteral("release"));
}

// The last group is in upper case on purpose: a filter that parsed the id and printed it again
// would change its letters.
const QString uuid = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305E82C3301");

} // namespace

TEST(AnalyticsLogTest, EveryCaseRoundTripsByItsMessageOnly)
{
    // Walks the enum by number, so the cases must run from 0 without gaps and testMessage must
    // stay the last one; a case placed after it would go unchecked.
    for (int index = 0; index <= static_cast<int>(AnalyticsLog::testMessage); ++index) {
        const auto log = static_cast<AnalyticsLog>(index);
        EXPECT_EQ(analyticsLogFromRawValue(rawValue(log)), log);
        // Lookup is exact, letter case included. This also means every message needs at least one
        // capital letter, or its lower-case form would still be found.
        EXPECT_EQ(analyticsLogFromRawValue(rawValue(log).toLower()), std::nullopt) << rawValue(log).toStdString();
    }
    EXPECT_EQ(code(AnalyticsLog::featureFlagRefreshFailed), "feature_flag_refresh_failed");
    EXPECT_EQ(severity(AnalyticsLog::operationTrace), ProductAnalyticsLogLevel::trace);
    EXPECT_EQ(severity(AnalyticsLog::fatalErrorReported), ProductAnalyticsLogLevel::fatal);
    EXPECT_EQ(category(AnalyticsLog::errorReported), "errors");
    EXPECT_EQ(analyticsLogOperationFromRawValue(u"feature_flags"), AnalyticsLogOperation::featureFlags);
    EXPECT_EQ(analyticsLogOutcomeFromRawValue(u"unavailable"), AnalyticsLogOutcome::unavailable);
}

TEST(AnalyticsLogTest, ContextAttributesHoldOnlyThePresentFields)
{
    EXPECT_TRUE(AnalyticsLogContext{}.attributes().isEmpty());
    // The first field is absent, so the map below has three keys and no empty entry for the
    // fourth.
    const AnalyticsLogContext context{std::nullopt, AnalyticsLogOutcome::failed, WindowAction::tileGrid,
                                      AnalyticsFailure::featureFlagRefresh};
    EXPECT_EQ(context.attributes(),
              (QVariantMap{{"outcome", "failed"}, {"action", "tileGrid"}, {"failure", "feature_flag_refresh"}}));
}

TEST(AnalyticsLogTest, AttributesReduceToKnownValuesAndTheActionKind)
{
    const auto config = configuration();
    // Every result starts from these entries, whatever the input, so a case's added map lists just
    // what its attributes contribute; an empty one means all of them were dropped.
    QVariantMap base = config.properties();
    base.insert("log_code", "test_message");
    base.insert("category", "validation");

    struct Case {
        const char *name;
        QVariantMap attributes;
        QVariantMap added;
    };
    // One bad value costs only its own key: "done" goes while the operation beside it stays.
    // "LeftHalf" fails on letter case, and the action_kind passed with it goes too, because the
    // kind is worked out from a recognised action and not taken from the input.
    const Case cases[] = {
        {"unknown outcome and key",
         {{"operation", "feature_flags"}, {"outcome", "done"}, {"path", "/home/a"}},
         {{"operation", "feature_flags"}}},
        {"numeric operation", {{"operation", 3}}, {}},
        {"failure code",
         {{"failure", "support_diagnostics"}, {"outcome", "failed"}},
         {{"failure", "support_diagnostics"}, {"outcome", "failed"}}},
        {"leftHalf", {{"action", "leftHalf"}}, {{"action", "leftHalf"}, {"action_kind", "layout"}}},
        {"cycleLeftSplit", {{"action", "cycleLeftSplit"}}, {{"action", "cycleLeftSplit"}, {"action_kind", "layout"}}},
        {"tileColumns", {{"action", "tileColumns"}}, {{"action", "tileColumns"}, {"action_kind", "tiling"}}},
        {"nextDisplay", {{"action", "nextDisplay"}}, {{"action", "nextDisplay"}, {"action_kind", "workspace"}}},
        {"hideOthers", {{"action", "hideOthers"}}, {{"action", "hideOthers"}, {"action_kind", "workspace"}}},
        {"no action", {{"action", "LeftHalf"}, {"action_kind", "tiling"}}, {}},
        {"base properties are the configuration's", {{"app_build", "forged"}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap expected = base;
        expected.insert(c.added);
        const auto once = sanitizedAttributes(AnalyticsLog::testMessage, c.attributes, config);
        EXPECT_EQ(once, expected);
        // The second pass gets log_code, category and action_kind as input and must give them back
        // unchanged.
        EXPECT_EQ(sanitizedAttributes(AnalyticsLog::testMessage, once, config), once) << "idempotent";
    }
}

TEST(AnalyticsLogTest, ConfigureSetsTheLimitsAndOneFilterPerCopy)
{
    ProductAnalyticsLogSettings release;
    AnalyticsLogs::configure(release, configuration(), true);
    EXPECT_EQ(release.serviceName, "vorazar");
    EXPECT_EQ(release.serviceVersion, "1.2");
    EXPECT_EQ(release.environment, "release");
    EXPECT_EQ(release.resourceAttributes, (QVariantMap{{"app_build", "42"}}));
    EXPECT_EQ(release.flushInterval, 30.0);
    EXPECT_EQ(release.flushAt, 20);
    EXPECT_EQ(release.maximumBatchSize, 50);
    EXPECT_EQ(release.maximumBufferSize, 200);
    EXPECT_EQ(release.rateCapRecords, 60);
    EXPECT_EQ(release.rateCapWindow, 60.0);
    EXPECT_EQ(release.beforeSend.size(), 1);

    ProductAnalyticsLogSettings development;
    // Only the bundle identifier differs from the first configuration, so the development names
    // come from it and not from the channel.
    AnalyticsLogs::configure(development, configuration(true), true);
    EXPECT_EQ(development.serviceName, "vorazar-development");
    EXPECT_EQ(development.environment, "development");
}

TEST(AnalyticsLogTest, TheFilterRebuildsKnownRecordsAndDropsTheRest)
{
    const auto config = configuration();
    ProductAnalyticsLogRecord record;
    record.message = "Vorazar telemetry test log";
    // The level contradicts the message on purpose: the result is debug, the level that belongs to
    // the message.
    record.level = ProductAnalyticsLogLevel::fatal;
    record.attributes = {{"operation", "validation"}, {"secret", "x"}};
    record.distinctId = uuid;
    record.sessionId = QStringLiteral("session-1");
    record.flagKeys = {"a"};
    record.screenName = "Settings";
    record.traceId = "t";
    record.spanId = "s";
    record.traceFlags = 1;

    const auto sent = AnalyticsLogs::filter(record, true, config);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->level, ProductAnalyticsLogLevel::debug);
    EXPECT_EQ(sent->attributes.value("log_code"), "test_message");
    EXPECT_EQ(sent->attributes.value("category"), "validation");
    EXPECT_FALSE(sent->attributes.contains("secret"));
    EXPECT_EQ(sent->distinctId, uuid) << "kept unchanged, letter case too";
    EXPECT_EQ(sent->sessionId, std::nullopt);
    EXPECT_TRUE(sent->flagKeys.isEmpty());
    EXPECT_EQ(sent->screenName, std::nullopt);
    EXPECT_EQ(sent->traceId, std::nullopt);
    EXPECT_EQ(sent->spanId, std::nullopt);
    EXPECT_EQ(sent->traceFlags, std::nullopt);

    EXPECT_EQ(AnalyticsLogs::filter(record, false, config), std::nullopt) << "diagnostics off at set-up";
    // Text that matches no known log drops the whole record, even with diagnostics on, so a path
    // in a message cannot get out in a stripped copy.
    record.message = "Could not open /home/someone/file";
    EXPECT_EQ(AnalyticsLogs::filter(record, true, config), std::nullopt);
}
