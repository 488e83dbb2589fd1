/*
 * Checks the value types behind feature flags, from identifiers and payloads to snapshots,
 * exposures and experiments. One identifier rule applies to flag keys, variants and experiment
 * keys, and the factories give nothing when it is broken. Client results pass through
 * PostHogFeatureFlagClient::snapshot() into a snapshot, which drops bad entries and limits their
 * number, while a bad payload is dropped without its flag. Exposures can be compared and hashed,
 * so a repeated one is recognized.
 */
#include "Features/Analytics/AnalyticsBooleanFlag.h"
#include "Features/Analytics/AnalyticsExperiment.h"
#include "Features/Analytics/AnalyticsFeatureFlagPayload.h"
#include "Features/Analytics/AnalyticsFeatureFlagSnapshot.h"
#include "Features/Analytics/AnalyticsFlagExposure.h"
#include "Features/Analytics/PostHogFeatureFlagClient.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QSize>
#include <QVariantList>

#include <limits>

using namespace Vorazar;

namespace {

AnalyticsFeatureFlagRecord on() { return {AnalyticsFeatureFlagValue::boolean(true), std::nullopt}; }

} // namespace

TEST(AnalyticsFlagIdentifier, Rule)
{
    struct Case {
        QString identifier;
        bool valid;
    };
    // Letters, digits, hyphen, underscore and dot pass, up to 128 characters. The accented letter
    // shows that letters outside ASCII do not count.
    const Case cases[] = {
        {QStringLiteral("a"), true},
        {QStringLiteral("Vorazar-feature_2.beta"), true},
        {QString(128, QLatin1Char('x')), true},
        {QString(129, QLatin1Char('x')), false},
        {QString(), false},
        {QStringLiteral("has space"), false},
        {QStringLiteral("caf\u00E9"), false},
        {QStringLiteral("slash/key"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_EQ(AnalyticsFlagIdentifier::isValid(c.identifier), c.valid);
        // The factory must agree with the rule, so that make() cannot produce a flag with a bad
        // key.
        EXPECT_EQ(AnalyticsBooleanFlag::make(c.identifier, true).has_value(), c.valid);
    }
}

TEST(AnalyticsFeatureFlagPayload, AcceptsFiniteJsonUpToTheLimit)
{
    // A bare string serializes with its two quotes.
    const QString fits(AnalyticsFeatureFlagPayload::maximumSize - 2, QLatin1Char('a'));
    // One character more gives 65,535 characters plus 2 quotes, 65,537 bytes, one over the limit.
    const QString tooLong(AnalyticsFeatureFlagPayload::maximumSize - 1, QLatin1Char('a'));
    struct Case {
        const char *name;
        QVariant value;
        std::optional<QByteArray> data;
    };
    // A Boolean is refused at the top level but accepted inside the object. NaN and types without
    // a JSON form are refused both at the top and nested. An invalid QVariant counts as JSON null,
    // so it gives a payload and not nullopt. Object keys come out sorted, n before on.
    const Case cases[] = {
        {"65,536 bytes", fits, '"' + fits.toLatin1() + '"'},
        {"65,537 bytes", tooLong, std::nullopt},
        {"bare string", QStringLiteral("blue"), QByteArray("\"blue\"")},
        {"null", QVariant::fromValue(nullptr), QByteArray("null")},
        {"no value", QVariant(), QByteArray("null")},
        {"number", 2.5, QByteArray("2.5")},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"infinity", std::numeric_limits<double>::infinity(), std::nullopt},
        {"top-level Boolean", true, std::nullopt},
        {"object", QVariantMap{{QStringLiteral("on"), true}, {QStringLiteral("n"), 1}},
         QByteArray("{\"n\":1,\"on\":true}")},
        {"array", QVariantList{1, QStringLiteral("x"), QVariant::fromValue(nullptr)}, QByteArray("[1,\"x\",null]")},
        {"NaN inside an array", QVariantList{std::numeric_limits<double>::quiet_NaN()}, std::nullopt},
        {"not JSON", QVariant(QSize(1, 2)), std::nullopt},
        {"not JSON inside an object", QVariantMap{{QStringLiteral("size"), QSize(1, 2)}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto payload = AnalyticsFeatureFlagPayload::fromJsonObject(c.value);
        ASSERT_EQ(payload.has_value(), c.data.has_value());
        if (payload) {
            EXPECT_EQ(payload->data(), *c.data);
        }
    }
}

TEST(AnalyticsFeatureFlagSnapshot, DropsInvalidEntriesAndKeepsTheSmallest256Keys)
{
    QMap<QString, AnalyticsFeatureFlagRecord> flags;
    // Three digits with leading zeros make byte order equal numeric order, so the last key kept
    // can be worked out below.
    for (int i = 0; i < 300; ++i)
        flags.insert(QStringLiteral("flag-%1").arg(i, 3, 10, QLatin1Char('0')), on());
    flags.insert(QStringLiteral("bad key"), on());
    // The key is valid here; the space in the variant is enough to drop the entry.
    flags.insert(QStringLiteral("a-variant"), {AnalyticsFeatureFlagValue::variant(QStringLiteral("two words")), {}});
    flags.insert(QStringLiteral("Zebra"), on());
    flags.insert(QStringLiteral("-dash"), {AnalyticsFeatureFlagValue::boolean(false), {}});

    const AnalyticsFeatureFlagSnapshot snapshot(flags, AnalyticsFeatureFlagSource::postHog);
    // 300 numbered flags plus Zebra and -dash make 302 valid entries. Those two sort first and
    // leave 254 places, filled by flag-000 to flag-253. If a-variant took a place before being
    // dropped, the last key would be flag-252.
    ASSERT_EQ(snapshot.count(), 256);
    const QStringList keys = snapshot.flags().keys();
    // Byte order: hyphen, then upper case before lower case.
    EXPECT_EQ(keys[0], QStringLiteral("-dash"));
    EXPECT_EQ(keys[1], QStringLiteral("Zebra"));
    EXPECT_EQ(keys[2], QStringLiteral("flag-000"));
    EXPECT_EQ(keys.last(), QStringLiteral("flag-253"));
    EXPECT_FALSE(snapshot.record(QStringLiteral("bad key")));
    EXPECT_FALSE(snapshot.record(QStringLiteral("a-variant")));
    EXPECT_EQ(snapshot.source(), AnalyticsFeatureFlagSource::postHog);
}

TEST(AnalyticsFeatureFlagSnapshot, FromClientResults)
{
    // Four results share three keys, since spaced comes twice and the later result wins. An
    // enabled result with a variant takes the variant as its value, and one without takes a
    // Boolean. The infinite payload of split is lost, but its variant stays.
    const QList<ProductAnalyticsFlagResult> results{
        {QStringLiteral("plain"), true, std::nullopt, QVariant(QStringLiteral("blue"))},
        {QStringLiteral("spaced"), true, QStringLiteral("two words"), std::nullopt},
        {QStringLiteral("spaced"), false, std::nullopt, QVariant(true)}, // replaces; payload rejected
        {QStringLiteral("split"), true, QStringLiteral("treatment"), QVariant(std::numeric_limits<double>::infinity())},
    };
    const auto snapshot = PostHogFeatureFlagClient::snapshot(results, AnalyticsFeatureFlagSource::cached);
    ASSERT_EQ(snapshot.count(), 3);
    EXPECT_EQ(snapshot.record(QStringLiteral("plain"))->value, AnalyticsFeatureFlagValue::boolean(true));
    EXPECT_EQ(snapshot.record(QStringLiteral("plain"))->payload->data(), QByteArray("\"blue\""));
    EXPECT_EQ(*snapshot.record(QStringLiteral("spaced")),
              (AnalyticsFeatureFlagRecord{AnalyticsFeatureFlagValue::boolean(false), std::nullopt}));
    EXPECT_EQ(
        *snapshot.record(QStringLiteral("split")),
        (AnalyticsFeatureFlagRecord{AnalyticsFeatureFlagValue::variant(QStringLiteral("treatment")), std::nullopt}));

    // A variant with a space is dropped with its key when no later result replaces it.
    const auto dropped = PostHogFeatureFlagClient::snapshot(
        {{QStringLiteral("spaced"), true, QStringLiteral("two words"), std::nullopt}},
        AnalyticsFeatureFlagSource::postHog);
    EXPECT_EQ(dropped.count(), 0);
}

TEST(AnalyticsFeatureFlagValue, EqualityHashingAndExposureProperties)
{
    const auto yes = AnalyticsFeatureFlagValue::boolean(true);
    // The text true and the Boolean true must stay different values, or an exposure of one would
    // hide the other.
    const auto variant = AnalyticsFeatureFlagValue::variant(QStringLiteral("true"));
    EXPECT_NE(yes, variant);
    QSet<AnalyticsFlagExposure> reported{{QStringLiteral("k"), yes}, {QStringLiteral("k"), variant}};
    // Equal to an element already there, so the set stays at two. This needs equal hashes for
    // equal exposures as well as equality.
    reported.insert({QStringLiteral("k"), AnalyticsFeatureFlagValue::boolean(true)});
    EXPECT_EQ(reported.size(), 2);

    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ((AnalyticsFlagExposure{QStringLiteral("k"), yes}.properties()),
              QVariantMap({{QStringLiteral("$feature_flag"), QStringLiteral("k")},
                           {QStringLiteral("$feature_flag_response"), true}}));
    EXPECT_EQ(
        (AnalyticsFlagExposure{QStringLiteral("k"), variant}.properties()[QStringLiteral("$feature_flag_response")]),
        QVariant(QStringLiteral("true")));
    EXPECT_EQ((AnalyticsFlagEvaluationContext{QStringLiteral("1.0"), QStringLiteral("7"), QStringLiteral("beta")}
                   .properties()),
              QVariantMap({{QStringLiteral("app_version"), QStringLiteral("1.0")},
                           {QStringLiteral("app_build"), QStringLiteral("7")},
                           {QStringLiteral("release_channel"), QStringLiteral("beta")}}));
}

TEST(AnalyticsExperiment, BuildsOnlyFromValidKeysAndVariantsHoldingTheFallback)
{
    const QString key = QStringLiteral("onboarding-copy");
    const QSet<QString> variants{QStringLiteral("control"), QStringLiteral("test")};
    EXPECT_TRUE(AnalyticsExperiment::make(key, variants, QStringLiteral("control")));
    // The fallback has to be one of the variants, so an empty set can never satisfy the check.
    EXPECT_FALSE(AnalyticsExperiment::make(key, variants, QStringLiteral("other")));
    EXPECT_FALSE(AnalyticsExperiment::make(key, {}, QStringLiteral("control")));
    // One bad variant refuses the whole experiment, even though the fallback itself is valid.
    EXPECT_FALSE(AnalyticsExperiment::make(key, {QStringLiteral("control"), QStringLiteral("two words")},
                                           QStringLiteral("control")));
    EXPECT_FALSE(AnalyticsExperiment::make(QStringLiteral("bad key"), variants, QStringLiteral("control")));
}
