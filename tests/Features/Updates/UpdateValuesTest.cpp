/*
 * Pins down the value rules behind updates: which channel is restored and what it allows, how two
 * switches become one automation value, how versions are ordered, which feed item wins, and how
 * versions and refusals are worded. The tests call plain functions and small value types directly,
 * without an updater, a network or a window, and share no state, so they can run in any order.
 * Most are tables or short lists of input and expected result, so a new rule is usually one more
 * row. Tests about offered updates build their feed items through one helper and then change the
 * fields that matter to them.
 */
#include "Features/Updates/Appcast.h"
#include "Features/Updates/UpdateAutomation.h"
#include "Features/Updates/UpdatePolicies.h"
#include "Features/Updates/UpdateVersionDisplay.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// The title repeats the build, so items with different builds can be told apart by it. A test that
// compares equal builds must set its own titles. Channel and file address keep their defaults
// until a test fills them in.
AppcastItem offeredItem(const char *displayVersion, const char *build)
{
    AppcastItem item;
    item.displayVersion = QString::fromLatin1(displayVersion);
    item.buildVersion = QString::fromLatin1(build);
    item.title = QString::fromLatin1(build);
    return item;
}

} // namespace

TEST(UpdateChannelValues, RestoredPrefersTheSavedValueEvenWhenItNamesNoChannel)
{
    // Wrapping the text keeps a saved value that names no channel distinct from no saved value at
    // all, which is the difference this test turns on.
    const auto text = [](const char *value) { return std::optional<QString>(QString::fromLatin1(value)); };
    EXPECT_EQ(restoredUpdateChannel(text("beta"), text("nightly")), UpdateChannel::beta);
    // The saved value is present but differs in case, so it names no channel. The result is
    // stable, and the second argument, nightly, is not consulted; it counts only when the first is
    // absent, as in the next check.
    EXPECT_EQ(restoredUpdateChannel(text("Beta"), text("nightly")), UpdateChannel::stable);
    EXPECT_EQ(restoredUpdateChannel(std::nullopt, text("nightly")), UpdateChannel::nightly);
    EXPECT_EQ(restoredUpdateChannel(std::nullopt, text("stable")), UpdateChannel::stable);
    EXPECT_EQ(restoredUpdateChannel(text("release"), text("beta")), UpdateChannel::stable);
    EXPECT_EQ(restoredUpdateChannel(std::nullopt, std::nullopt), UpdateChannel::stable);
}

TEST(UpdateChannelValues, AllowedChannelsWidenFromStableToNightly)
{
    EXPECT_TRUE(allowedChannels(UpdateChannel::stable).isEmpty());
    EXPECT_EQ(allowedChannels(UpdateChannel::beta), QStringList{u"beta"_qs});
    // QStringList equality includes order, so beta has to come before nightly here.
    EXPECT_EQ(allowedChannels(UpdateChannel::nightly), (QStringList{u"beta"_qs, u"nightly"_qs}));
}

TEST(UpdateAutomationValues, ChecksOffIsManualWhateverTheInstallFlag)
{
    EXPECT_EQ(updateAutomation(false, true), UpdateAutomation::manual);
    EXPECT_EQ(updateAutomation(false, false), UpdateAutomation::manual);
    EXPECT_EQ(updateAutomation(true, false), UpdateAutomation::notify);
    EXPECT_EQ(updateAutomation(true, true), UpdateAutomation::install);
    // Each value must survive two round trips, one through its pair of switches and one through
    // its raw value. The switch trip works for manual whichever install flag it yields, because
    // checks off gives manual with either flag.
    for (const auto automation : {UpdateAutomation::manual, UpdateAutomation::notify, UpdateAutomation::install}) {
        EXPECT_EQ(updateAutomation(checksAutomatically(automation), installsAutomatically(automation)), automation);
        EXPECT_EQ(updateAutomationFromRawValue(rawValue(automation)), automation);
    }
    // Raw values are matched exactly. A capital letter gives an empty result rather than a default
    // automation.
    EXPECT_EQ(updateAutomationFromRawValue(u"Notify"), std::nullopt);
}

TEST(VersionComparison, DigitRunsCompareAsNumbers)
{
    struct Case {
        const char *left;
        const char *right;
        std::strong_ordering order;
    };
    // Missing parts count as zero, so 2.0 equals 2.0.0 and an empty version equals 0. A letter or
    // a hyphenated suffix after the number sorts before the plain release. The twenty-digit case
    // exceeds what 64 bits can hold, so digit runs have to be compared without converting them to
    // a fixed-size integer that could overflow.
    const Case cases[] = {
        {"1.10", "1.9", std::strong_ordering::greater},
        {"2.0", "2.0.0", std::strong_ordering::equal},
        {"2.0.1", "2.0", std::strong_ordering::greater},
        {"2.0b1", "2.0", std::strong_ordering::less},
        {"3.0.0-beta.12", "3.0.0-beta.9", std::strong_ordering::greater},
        {"3.0.0-beta.12", "3.0.0", std::strong_ordering::less},
        {"2.0.1", "2.0b1", std::strong_ordering::greater},
        {"007", "7", std::strong_ordering::equal},
        {"2000000110", "99999999999999999999", std::strong_ordering::less},
        {"", "0", std::strong_ordering::equal},
        {"1.0", "", std::strong_ordering::greater},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.left), QString::fromLatin1(c.right)), c.order)
            << c.left << " vs " << c.right;
        // Swapping the arguments must mirror the result. Putting 0 on the left of the comparison
        // reverses an ordering: greater becomes less, and equal stays equal.
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.right), QString::fromLatin1(c.left)), 0 <=> (c.order <=> 0))
            << c.right << " vs " << c.left;
    }
}

TEST(BestValidUpdate, DropsOlderVersionsAndTakesTheGreatestBuild)
{
    // The 1.9 item has the greatest build, 50, but lies below the minimum 2.0 and is dropped
    // before builds are compared. An item equal to the minimum stays, so 40 and 41 remain and 41
    // wins.
    const QList<AppcastItem> items{offeredItem("1.9", "50"), offeredItem("2.0", "40"), offeredItem("2.0", "41")};
    const auto best = bestValidUpdate(items, u"2.0"_qs);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->buildVersion, u"41");
}

TEST(BestValidUpdate, FirstOfEqualBuildsWinsAndAllOlderGiveNone)
{
    // Both builds are 41 while the display versions differ, so the later 2.2 gains nothing from
    // its display version: the build decides, and on a tie the earlier item in the list is kept.
    auto first = offeredItem("2.1", "41");
    first.title = u"first"_qs;
    auto second = offeredItem("2.2", "41");
    second.title = u"second"_qs;
    EXPECT_EQ(bestValidUpdate({first, second}, u"2.0"_qs)->title, u"first");
    // A high build does not rescue an item whose display version is older than the minimum; with
    // both dropped the result is empty, just as for an empty list.
    EXPECT_EQ(bestValidUpdate({offeredItem("1.0", "9"), offeredItem("1.9", "99")}, u"2.0"_qs), std::nullopt);
    EXPECT_EQ(bestValidUpdate({}, u"2.0"_qs), std::nullopt);
}

TEST(AutomaticInstall, OnlyWhenNeitherBusyNorRecording)
{
    EXPECT_TRUE(AutomaticUpdateInstallPolicy::installsImmediately(false, false));
    EXPECT_FALSE(AutomaticUpdateInstallPolicy::installsImmediately(true, false));
    EXPECT_FALSE(AutomaticUpdateInstallPolicy::installsImmediately(false, true));
    EXPECT_FALSE(AutomaticUpdateInstallPolicy::installsImmediately(true, true));
}

// The development copy says it is one, whatever its feed; an installed copy whose build holds no
// feed it can use says so, and names no development build.
TEST(UpdateAvailability, DevelopmentCopyAndBadFeedOrKeyAreUnavailable)
{
    const QString goodFeed = u"https://updates.example.org/appcast.xml"_qs;
    const QString goodKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    // An empty reason means that updates are available.
    const std::optional<QString> available;
    const std::optional<QString> development = u"Updates are unavailable in this development build."_qs;
    const std::optional<QString> withoutFeed =
        u"This copy was built without an update feed; install a newer package to update."_qs;
    struct Case {
        const char *what;
        bool development;
        std::optional<QString> feed;
        std::optional<QString> key;
        std::optional<QString> reason;
    };
    // The development reason wins over a missing feed or a bad key. Otherwise one flaw in either
    // value gives the feed reason. QUrl lower-cases a scheme, so the capital HTTPS row holds only
    // if the text itself is examined. The key must decode to exactly 32 bytes, hence the rows with
    // 31 and 33, and the trailing space needs strict decoding because Qt's default Base64 decoding
    // skips foreign characters.
    const Case cases[] = {
        {"good", false, goodFeed, goodKey, available},
        {"development copy", true, goodFeed, goodKey, development},
        {"development copy without a feed", true, std::nullopt, std::nullopt, development},
        {"development copy with a bad key", true, goodFeed, u"k"_qs, development},
        {"no feed", false, std::nullopt, goodKey, withoutFeed},
        {"no feed and no key", false, std::nullopt, std::nullopt, withoutFeed},
        {"http", false, u"http://updates.example.org/appcast.xml"_qs, goodKey, withoutFeed},
        {"capital HTTPS", false, u"HTTPS://updates.example.org/appcast.xml"_qs, goodKey, withoutFeed},
        {"no host", false, u"https:///appcast.xml"_qs, goodKey, withoutFeed},
        {"no scheme", false, u"updates.example.org/appcast.xml"_qs, goodKey, withoutFeed},
        {"empty feed", false, u""_qs, goodKey, withoutFeed},
        {"no key", false, goodFeed, std::nullopt, withoutFeed},
        {"31 bytes", false, goodFeed, QString::fromLatin1(QByteArray(31, 'k').toBase64()), withoutFeed},
        {"33 bytes", false, goodFeed, QString::fromLatin1(QByteArray(33, 'k').toBase64()), withoutFeed},
        {"loose Base64", false, goodFeed, goodKey + u" "_qs, withoutFeed},
    };
    for (const auto &c : cases)
        EXPECT_EQ(updateUnavailableReason(c.development, c.feed, c.key), c.reason) << c.what;
}

TEST(UpdateVersionDisplayFormat, OfferTakesItsTagFromTheFileFolder)
{
    AppVersion installed;
    installed.version = u"2.9.0"_qs;
    installed.build = u"2000000100"_qs;
    const UpdateVersionDisplay display(installed);

    AppcastItem beta = offeredItem("3.0.0", "2000000110");
    beta.channel = u"beta"_qs;
    // The item's own version is just 3.0.0; the 12 in "Beta 12" can come only from the folder name
    // 3.0.0-beta.12. Build 2000000110 is shown as 110 and the installed 2000000100 as 100, while
    // the small build 7 further down is shown unchanged.
    beta.fileUrl = QUrl(u"https://updates.example.org/3.0.0-beta.12/vorazar.deb"_qs);
    QString installedText;
    EXPECT_EQ(display.formatUpdateVersion(beta, installedText), u"3.0.0 \u00B7 Beta 12 \u00B7 Build 110"_qs);
    EXPECT_EQ(installedText, u"2.9.0 \u00B7 Build 100"_qs);
    EXPECT_EQ(display.formatInstalledVersion(), installedText);

    AppcastItem unknownChannel = offeredItem("3.0.0", "7");
    // A channel the app does not know, with no file address to read a tag from, leaves the middle
    // part out instead of showing the raw channel name.
    unknownChannel.channel = u"canary"_qs;
    EXPECT_EQ(display.formatUpdateVersion(unknownChannel, installedText), u"3.0.0 \u00B7 Build 7"_qs);
}
