/*
 * Checks when an analytics configuration may exist and what it holds. A bundle identifier, a
 * property map and a testing flag go into load(), which gives a configuration or nothing: a wrong
 * token, host or identifier gives nothing, while an unusable channel or version is replaced by a
 * default. The last test follows a build's stamped values through informationDictionary() into
 * load(), then looks at current() under a test runner's environment variable.
 */
#include "Features/Analytics/AnalyticsConfiguration.h"
#include "Shared/AppIdentity.h"
#include "Shared/AppVersion.h"

#include <gtest/gtest.h>

#include <QtGlobal>

using namespace Vorazar;

namespace {

const QString releaseIdentifier = AppIdentity::bundleIdentifierString();
// Built from the constant above. Within one source file such variables are initialized in order of
// definition, so this line has to stay below it.
const QString developmentIdentifier = releaseIdentifier + QStringLiteral(".Dev");
const QString validToken = QStringLiteral("phc_Token-123");
const QString validHost = QStringLiteral("https://eu.i.example.com");

// An invalid QVariant stands for a missing key. An empty QString still makes a valid QVariant, so
// info(QString(), ...) stores an empty token while info(QVariant(), ...) stores none; the table
// relies on this to tell the two apart.
QVariantMap info(const QVariant &token, const QVariant &host)
{
    QVariantMap map{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.2")},
                    {QStringLiteral("CFBundleVersion"), QStringLiteral("812")}};
    if (token.isValid())
        map.insert(QStringLiteral("VorazarPostHogProjectToken"), token);
    if (host.isValid())
        map.insert(QStringLiteral("VorazarPostHogHost"), host);
    return map;
}

} // namespace

TEST(AnalyticsConfiguration, ValidationAndReading)
{
    struct Case {
        const char *name;
        std::optional<QString> bundleIdentifier;
        QVariantMap info;
        bool isTesting = false;
        // An empty string still expects a configuration, which keeps the empty channel case apart
        // from the refused ones.
        std::optional<QString> expectedChannel; // none: no configuration
    };
    // Takes the map by value and returns the changed copy, so valid stays without a channel for
    // the cases that expect the release default.
    auto withChannel = [](QVariantMap map, const QVariant &channel) {
        map.insert(QStringLiteral("VorazarReleaseChannel"), channel);
        return map;
    };
    const QVariantMap valid = info(validToken, validHost);
    const Case cases[] = {
        {"release identifier, channel given", releaseIdentifier, withChannel(valid, QStringLiteral("beta")), false,
         QStringLiteral("beta")},
        {"channel missing gives release", releaseIdentifier, valid, false, QStringLiteral("release")},
        {"numeric channel gives release", releaseIdentifier, withChannel(valid, 7), false, QStringLiteral("release")},
        {"empty channel is kept", releaseIdentifier, withChannel(valid, QString()), false, QString()},
        {"development copy forces its channel", developmentIdentifier, withChannel(valid, QStringLiteral("beta")),
         false, QStringLiteral("development")},
        {"foreign identifier", QStringLiteral("com.example.host"), valid, false, std::nullopt},
        {"identifier compared case-sensitively", releaseIdentifier.toLower(), valid, false, std::nullopt},
        {"no identifier", std::nullopt, valid, false, std::nullopt},
        {"test run", releaseIdentifier, valid, true, std::nullopt},
        {"token of the whole alphabet", releaseIdentifier, info(QStringLiteral("abcxyzABCXYZ0189_-"), validHost), false,
         QStringLiteral("release")},
        {"token with a dot", releaseIdentifier, info(QStringLiteral("phc.token"), validHost), false, std::nullopt},
        {"token with a space", releaseIdentifier, info(QStringLiteral("phc token"), validHost), false, std::nullopt},
        {"token with an accent", releaseIdentifier, info(QStringLiteral("phc_tok\u00E9n"), validHost), false,
         std::nullopt},
        {"empty token", releaseIdentifier, info(QString(), validHost), false, std::nullopt},
        {"token missing", releaseIdentifier, info(QVariant(), validHost), false, std::nullopt},
        {"token not a string", releaseIdentifier, info(42, validHost), false, std::nullopt},
        {"http scheme", releaseIdentifier, info(validToken, QStringLiteral("http://eu.i.example.com")), false,
         std::nullopt},
        {"upper-case scheme", releaseIdentifier, info(validToken, QStringLiteral("HTTPS://eu.i.example.com")), false,
         std::nullopt},
        {"no host part", releaseIdentifier, info(validToken, QStringLiteral("https:///ingest")), false, std::nullopt},
        {"no authority", releaseIdentifier, info(validToken, QStringLiteral("https:eu.i.example.com")), false,
         std::nullopt},
        {"user", releaseIdentifier, info(validToken, QStringLiteral("https://me@eu.i.example.com")), false,
         std::nullopt},
        {"user and password", releaseIdentifier, info(validToken, QStringLiteral("https://me:pw@eu.i.example.com")),
         false, std::nullopt},
        {"empty query", releaseIdentifier, info(validToken, QStringLiteral("https://eu.i.example.com/?")), false,
         std::nullopt},
        {"query", releaseIdentifier, info(validToken, QStringLiteral("https://eu.i.example.com/?a=1")), false,
         std::nullopt},
        {"empty fragment", releaseIdentifier, info(validToken, QStringLiteral("https://eu.i.example.com#")), false,
         std::nullopt},
        {"fragment", releaseIdentifier, info(validToken, QStringLiteral("https://eu.i.example.com#top")), false,
         std::nullopt},
        {"not a URL", releaseIdentifier, info(validToken, QStringLiteral("https://exa mple.com")), false, std::nullopt},
        {"host missing", releaseIdentifier, info(validToken, QVariant()), false, std::nullopt},
        {"host not a string", releaseIdentifier, info(validToken, QUrl(validHost)), false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto configuration = AnalyticsConfiguration::load(c.bundleIdentifier, c.info, c.isTesting);
        // ASSERT leaves the whole test, so after a mismatch the remaining cases do not run. It
        // also guarantees that expectedChannel holds a value when it is dereferenced below.
        ASSERT_EQ(configuration.has_value(), c.expectedChannel.has_value());
        if (configuration) {
            EXPECT_EQ(configuration->releaseChannel(), *c.expectedChannel);
        }
    }
}

TEST(AnalyticsConfiguration, KeepsPortAndPathAndReadsVersionsAsStringsOnly)
{
    // A port and a path are allowed in the host, unlike user info, a query or a fragment, and both
    // must come through unchanged.
    QVariantMap map = info(validToken, QStringLiteral("https://eu.i.example.com:8443/ingest"));
    auto configuration = AnalyticsConfiguration::load(releaseIdentifier, map, false);
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->bundleIdentifier(), releaseIdentifier);
    EXPECT_EQ(configuration->projectToken(), validToken);
    EXPECT_EQ(configuration->host().port(), 8443);
    EXPECT_EQ(configuration->host().path(), QStringLiteral("/ingest"));
    EXPECT_EQ(configuration->host().host(), QStringLiteral("eu.i.example.com"));
    EXPECT_EQ(configuration->appVersion(), QStringLiteral("1.4.2"));
    EXPECT_EQ(configuration->appBuild(), QStringLiteral("812"));
    EXPECT_EQ(configuration->properties(),
              QVariantMap({{QStringLiteral("app_version"), QStringLiteral("1.4.2")},
                           {QStringLiteral("app_build"), QStringLiteral("812")},
                           {QStringLiteral("release_channel"), QStringLiteral("release")}}));

    // The map now has a number for the version and no build at all. Neither makes load() fail;
    // both read as unknown, since a number is not converted to text.
    map.insert(QStringLiteral("CFBundleShortVersionString"), 14);
    map.remove(QStringLiteral("CFBundleVersion"));
    configuration = AnalyticsConfiguration::load(releaseIdentifier, map, false);
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->appVersion(), QStringLiteral("unknown"));
    EXPECT_EQ(configuration->appBuild(), QStringLiteral("unknown"));
}

TEST(AnalyticsConfiguration, CurrentReadsTheBuildStampsAndIsAbsentUnderATestRunner)
{
    // The build number is left unset, and the expected dictionary has no CFBundleVersion: an unset
    // stamp gives no key rather than an empty value.
    AppBundleInfo bundle;
    bundle.shortVersion = QStringLiteral("2.0");
    bundle.postHogProjectToken = validToken;
    bundle.postHogHost = validHost;
    const QVariantMap dictionary = AnalyticsConfiguration::informationDictionary(bundle);
    EXPECT_EQ(dictionary,
              QVariantMap({{QStringLiteral("VorazarPostHogProjectToken"), validToken},
                           {QStringLiteral("VorazarPostHogHost"), validHost},
                           {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.0")}}));
    // A dictionary without a build number or channel is enough to load, as long as token, host and
    // identifier are valid.
    EXPECT_TRUE(AnalyticsConfiguration::load(releaseIdentifier, dictionary, false));

    // A test runner's variable, even empty, rules a configuration out whatever the build carries.
    qputenv("XCTestConfigurationFilePath", QByteArray());
    EXPECT_FALSE(AnalyticsConfiguration::current(releaseIdentifier));
    // The environment belongs to the whole process, so the variable has to go before other tests
    // run.
    qunsetenv("XCTestConfigurationFilePath");
}
