/*
 * These tests follow version data from its source to its display. AppBundleInfo collects optional
 * raw strings and flags, either from JSON laid over a base or from the stamps compiled into the
 * binary, and AppVersion::fromBundle turns them into a version, build, channel, tag and commit
 * with defaults for what is absent or malformed. The tests check the parsing of each step, then
 * the texts built from the result. The last one reads a real file in a temporary folder, so its
 * steps depend on each other's order.
 */
#include "Shared/AppVersion.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// A null argument leaves the field unset while "" sets it to an empty string, so the cases can
// tell an absent entry from an empty one.
AppVersion version(const char *shortVersion, const char *build, const char *channel, const char *tag)
{
    AppBundleInfo info;
    if (shortVersion)
        info.shortVersion = QString::fromLatin1(shortVersion);
    if (build)
        info.bundleVersion = QString::fromLatin1(build);
    if (channel)
        info.releaseChannel = QString::fromLatin1(channel);
    if (tag)
        info.releaseTag = QString::fromLatin1(tag);
    return AppVersion::fromBundle(info);
}

} // namespace

TEST(AppVersion, EmptyBundleDefaults)
{
    const auto empty = AppVersion::fromBundle({});
    // Only an absent version becomes "Unknown"; an empty one stays empty, as the last case of the
    // display test shows.
    EXPECT_EQ(empty.version, u"Unknown");
    EXPECT_EQ(empty.build, u"");
    EXPECT_EQ(empty.channel, UpdateChannel::stable);
    EXPECT_EQ(empty.releaseTag, u"");
    EXPECT_EQ(empty.commit, std::nullopt);
    EXPECT_FALSE(empty.isDirty);
    EXPECT_EQ(empty.display(), u"Unknown");
}

TEST(AppVersion, DisplayJoinsVersionChannelAndBuild)
{
    struct Case {
        AppVersion version;
        const char *display;
    };
    // The beta number comes from the tag's "-beta.3" ending and is shown only on the beta channel,
    // so nightly ignores the same kind of tag. The stable channel and an empty build add no part.
    // A build above 2000000000 has that amount taken off, so 2000000042 shows as 42 and
    // "+2000000005" as 5, while 2000000000 itself stays. Text that isn't such a number is shown
    // unchanged; the leading space in " 2000000042" is why two spaces follow "Build".
    const Case cases[] = {
        {version("2.1.0", "57", "beta", "2.1.0-beta.3"), "2.1.0 \u00B7 Beta 3 \u00B7 Build 57"},
        {version("2.1.0", "57", "beta", "2.1.0"), "2.1.0 \u00B7 Beta \u00B7 Build 57"},
        {version("2.1.0", "", "release", ""), "2.1.0"},
        {version("2.1.0", nullptr, "stable", nullptr), "2.1.0"}, // "stable" is no raw value
        {version("3.0", "1", "nightly", "3.0-beta.4"), "3.0 \u00B7 Nightly \u00B7 Build 1"},
        {version("1", "2000000042", nullptr, nullptr), "1 \u00B7 Build 42"},
        {version("1", "2000000000", nullptr, nullptr), "1 \u00B7 Build 2000000000"},
        {version("1", "+2000000005", nullptr, nullptr), "1 \u00B7 Build 5"},
        {version("1", "1.2", nullptr, nullptr), "1 \u00B7 Build 1.2"},
        {version("1", "-7", nullptr, nullptr), "1 \u00B7 Build -7"},
        {version("1", " 2000000042", nullptr, nullptr), "1 \u00B7 Build  2000000042"},
        {version("", nullptr, nullptr, nullptr), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(c.version.display(), QString::fromUtf8(c.display));
    }
}

TEST(AppVersion, CommitAndDirtyFlag)
{
    AppBundleInfo info;
    // An accepted commit is exactly 40 lowercase hexadecimal digits.
    info.sourceCommit = QString(40, u'f');
    info.sourceDirty = QStringLiteral("true");
    auto parsed = AppVersion::fromBundle(info);
    EXPECT_EQ(parsed.commit, QString(40, u'f'));
    EXPECT_TRUE(parsed.isDirty);
    // Each value breaks one rule: upper case, one digit short, one too many, and a letter beyond
    // f.
    for (const QString &bad : {QString(40, u'F'), QString(39, u'a'), QString(41, u'a'), QString(40, u'g')}) {
        info.sourceCommit = bad;
        EXPECT_EQ(AppVersion::fromBundle(info).commit, std::nullopt) << bad.toStdString();
    }
    // Only the exact text "true" marks the build as dirty. The info still holds the last rejected
    // commit, which doesn't affect how the flag is read.
    info.sourceDirty = QStringLiteral("TRUE");
    EXPECT_FALSE(AppVersion::fromBundle(info).isDirty);
}

TEST(AppVersion, ShortCommitAndDiagnosticDescription)
{
    const QString commit = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    struct Case {
        std::optional<QString> commit;
        bool dirty;
        const char *shortCommit;
        const char *secondLine;
    };
    // The short form is the first seven digits. Without a commit it stays "Unavailable" even when
    // dirty, so only the diagnostic line still tells that the tree was modified.
    const Case cases[] = {
        {commit, false, "0123456", "Commit: 0123456789abcdef0123456789abcdef01234567"},
        {commit, true, "0123456 (modified)",
         "Commit: 0123456789abcdef0123456789abcdef01234567 (modified working tree)"},
        {std::nullopt, false, "Unavailable", "Commit: Unavailable"},
        {std::nullopt, true, "Unavailable", "Commit: Unavailable (modified working tree)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shortCommit);
        // The commit and flag are set directly on the parsed value, so the two texts are tested
        // apart from the checks in fromBundle.
        AppVersion stamped = version("1.4.2", "7", nullptr, nullptr);
        stamped.commit = c.commit;
        stamped.isDirty = c.dirty;
        EXPECT_EQ(stamped.shortCommit(), QString::fromUtf8(c.shortCommit));
        // The first line carries the same text as display(), without a channel because the version
        // is stable.
        EXPECT_EQ(stamped.diagnosticDescription(),
                  QStringLiteral("Version: 1.4.2 \u00B7 Build 7\n") + QString::fromUtf8(c.secondLine));
    }
}

// The build stamps what fromBundle accepts: the full commit of the checkout it was built from.
TEST(AppVersion, TheBuildStampsAnAcceptedCommit)
{
    // This reads the stamps of the running test binary, so the result depends on where it was
    // built; without a stamped commit there is nothing to check.
    const auto info = AppBundleInfo::current();
    if (!info.sourceCommit)
        GTEST_SKIP() << "built outside a git checkout";
    EXPECT_TRUE(AppVersion::fromBundle(info).commit.has_value()) << info.sourceCommit->toStdString();
    // Cutting to seven characters drops the " (modified)" that a dirty checkout adds to the short
    // commit.
    EXPECT_EQ(AppVersion::fromBundle(info).shortCommit().left(7), info.sourceCommit->left(7));
    // fromBundle takes anything but "true" as unmodified, so another spelling from the build would
    // silently hide a dirty tree.
    EXPECT_TRUE(info.sourceDirty == QStringLiteral("true") || info.sourceDirty == QStringLiteral("false"));
}

TEST(UpdateChannel, RawValues)
{
    // The stable channel is written "release", and matching is exact: neither the enumerator's own
    // name nor a different case is accepted.
    EXPECT_EQ(rawValue(UpdateChannel::stable), u"release");
    EXPECT_EQ(updateChannelFromRawValue(u"release"), UpdateChannel::stable);
    EXPECT_EQ(updateChannelFromRawValue(u"nightly"), UpdateChannel::nightly);
    EXPECT_EQ(updateChannelFromRawValue(u"Beta"), std::nullopt);
    EXPECT_EQ(updateChannelFromRawValue(u"stable"), std::nullopt);
}

namespace {
// The expected identifier, version and hand-off flag after merging; an identifier of nullopt means
// that it stayed unset, since the base has none.
struct InfoJsonCase {
    const char *name;
    const char *json;
    std::optional<QString> identifier;
    std::optional<QString> version;
    bool handoff;
};
} // namespace

// A copy's Info.json: string entries over the base, wrong types ignored, the hand-off flag only
// as a Boolean.
TEST(AppBundleInfo, InfoJsonEntries)
{
    // The base carries a version so that an ignored entry shows as "0.0.9" rather than as unset.
    AppBundleInfo base;
    base.shortVersion = QStringLiteral("0.0.9");
    const InfoJsonCase cases[] = {
        {"empty object keeps the base", "{}", std::nullopt, QStringLiteral("0.0.9"), false},
        {"development copy",
         R"({"CFBundleIdentifier":"app.vorazar.Vorazar.Dev","CFBundleShortVersionString":"0.1.0",)"
         R"("VorazarSupportsAppHandoff":true})",
         QStringLiteral("app.vorazar.Vorazar.Dev"), QStringLiteral("0.1.0"), true},
        {"wrong types are ignored",
         R"({"CFBundleIdentifier":7,"CFBundleShortVersionString":null,)"
         R"("VorazarSupportsAppHandoff":"true"})",
         std::nullopt, QStringLiteral("0.0.9"), false},
        {"hand-off false", R"({"VorazarSupportsAppHandoff":false})", std::nullopt, QStringLiteral("0.0.9"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = AppBundleInfo::fromJson(QByteArray(c.json), base);
        // On failure the expected holds an error text instead of an info, so the checks below may
        // only dereference it after this assertion.
        ASSERT_TRUE(info.has_value()) << info.error().toStdString();
        EXPECT_EQ(info->bundleIdentifier, c.identifier);
        EXPECT_EQ(info->shortVersion, c.version);
        EXPECT_EQ(info->supportsAppHandoff, c.handoff);
    }
    // An unusable document, whether empty, cut short or with something other than an object at the
    // top, fails as a whole with a message instead of falling back to the base.
    for (const char *bad : {"", "[1]", "{\"CFBundleIdentifier\":", "\"app\""}) {
        SCOPED_TRACE(bad);
        const auto info = AppBundleInfo::fromJson(QByteArray(bad), base);
        ASSERT_FALSE(info.has_value());
        EXPECT_FALSE(info.error().isEmpty());
    }
}

TEST(AppBundleInfo, UpdateEntries)
{
    // Both update switches are optional, so an explicit false stays distinct from an entry that is
    // absent or of the wrong type.
    const auto info = AppBundleInfo::fromJson(
        R"({"VorazarUpdateFeedURL":"https://u.example.org/a.xml","VorazarUpdatePublicEDKey":"a2V5",)"
        R"("VorazarUpdateEnableAutomaticChecks":false,"VorazarUpdateAutomaticallyUpdate":"true"})",
        {});
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->updateFeedUrl, QStringLiteral("https://u.example.org/a.xml"));
    EXPECT_EQ(info->updatePublicKey, QStringLiteral("a2V5"));
    EXPECT_EQ(info->updateChecksAutomatically, false);
    EXPECT_EQ(info->updateInstallsAutomatically, std::nullopt); // a string is no Boolean
}

// read(): the folder's file over the compiled stamps; no file or a broken one leaves the process
// without an identifier, as a test host is.
TEST(AppBundleInfo, ReadsTheFileBesideTheExecutable)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The folder is still empty here, so read() has only the compiled stamps to return.
    EXPECT_EQ(AppBundleInfo::read(folder.path()), AppBundleInfo::compiled());
    EXPECT_EQ(AppBundleInfo::read(folder.path()).bundleIdentifier, std::nullopt);

    QFile file(folder.filePath(QLatin1String(AppBundleInfo::fileName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"CFBundleIdentifier":"app.vorazar.Vorazar","CFBundleDisplayName":"Vorazar"})");
    // QFile buffers what is written, so the file is closed before read() opens it by path.
    file.close();
    const auto info = AppBundleInfo::read(folder.path());
    EXPECT_EQ(info.bundleIdentifier, QStringLiteral("app.vorazar.Vorazar"));
    EXPECT_EQ(info.displayName, QStringLiteral("Vorazar"));
    // A key that the file doesn't name keeps its compiled value.
    EXPECT_EQ(info.sourceCommit, AppBundleInfo::compiled().sourceCommit);

    // The earlier content is discarded first, so read() meets only broken text, and the identifier
    // it returned a moment ago must be gone again.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not json");
    file.close();
    EXPECT_EQ(AppBundleInfo::read(folder.path()), AppBundleInfo::compiled());
}
