/*
 * Builds small feeds from text pieces and checks what parseAppcast makes of them. Two kinds of
 * failure are kept apart: an item that does not qualify is left out of a feed that still parses,
 * while a feed that is broken or too large gives an error. The last test filters parsed items by
 * channel.
 */
#include "Features/Updates/Appcast.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// 64 bytes is the length of an Ed25519 signature, so this passes the parser's form check without
// being a real signature.
QByteArray appcastSignature() { return QByteArray(64, 's').toBase64(); }

// The arguments go in unescaped, so they must already be valid text for an XML attribute.
QByteArray appcastEnclosure(const QByteArray &url, const QByteArray &length, const QByteArray &signature)
{
    return "<enclosure url=\"" + url + "\" length=\"" + length
        + "\" type=\"application/vnd.debian.binary-package\" "
          "vz:edSignature=\""
        + signature + "\"/>";
}

// Build "41" gives the short version "2.41". The extra text is placed before the enclosure and
// must be whole elements, such as a vz:channel.
QByteArray appcastItemXml(const QByteArray &build, const QByteArray &extra, const QByteArray &enclosure)
{
    return "<item><title>Vorazar <b>" + build + "</b></title><vz:version>" + build
        + "</vz:version><vz:shortVersionString>2." + build + "</vz:shortVersionString>" + extra + enclosure + "</item>";
}

// Declares the vz prefix, without which the elements of the items would not be well-formed with
// namespaces.
QByteArray appcastFeed(const QByteArray &items)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:vz=\"https://vorazar.app/xml/appcast\"><channel>"
           "<title>Vorazar</title>"
        + items + "</channel></rss>";
}

} // namespace

TEST(Appcast, ReadsItemsWithTheirEnclosure)
{
    const auto good = appcastEnclosure("https://dl.example.org/3.0.0-beta.2/vorazar.deb", "1234", appcastSignature());
    const auto items = parseAppcast(
        appcastFeed(appcastItemXml("41", "<vz:channel>beta</vz:channel>", good) + appcastItemXml("40", "", good)));
    ASSERT_TRUE(items) << items.error().description().toStdString();
    ASSERT_EQ(items->size(), 2);
    const auto &beta = items->at(0);
    EXPECT_EQ(beta.buildVersion, u"41");
    EXPECT_EQ(beta.displayVersion, u"2.41"_qs);
    EXPECT_EQ(beta.channel, u"beta"_qs);
    EXPECT_EQ(beta.title, u"Vorazar 41"); // markup in a feed text is dropped, never shown
    EXPECT_EQ(beta.fileUrl, QUrl(u"https://dl.example.org/3.0.0-beta.2/vorazar.deb"_qs));
    EXPECT_EQ(beta.length, 1234);
    EXPECT_EQ(beta.edSignature, QByteArray(64, 's'));
    // An item without a channel element has no channel, which is different from an empty name.
    EXPECT_EQ(items->at(1).channel, std::nullopt);
}

TEST(Appcast, LeavesOutItemsThatCannotBeInstalledSafely)
{
    const auto signature = appcastSignature();
    const QByteArray https = "https://dl.example.org/v/vorazar.deb";
    // Each row has one thing wrong: plain http, one byte over the 1 GiB limit, a negative length,
    // a character outside base64, a signature of 63 bytes, no enclosure, and no vz:version.
    const QByteArray rejected[] = {
        appcastItemXml("1", "", appcastEnclosure("http://dl.example.org/v/vorazar.deb", "10", signature)),
        appcastItemXml("2", "", appcastEnclosure(https, "1073741825", signature)),
        appcastItemXml("3", "", appcastEnclosure(https, "-5", signature)),
        appcastItemXml("4", "", appcastEnclosure(https, "10", "not*base64")),
        appcastItemXml("5", "", appcastEnclosure(https, "10", QByteArray(63, 's').toBase64())),
        appcastItemXml("6", "", ""),
        "<item><vz:shortVersionString>2.0</vz:shortVersionString>" + appcastEnclosure(https, "10", signature)
            + "</item>",
    };
    for (const auto &item : rejected) {
        const auto items = parseAppcast(appcastFeed(item));
        ASSERT_TRUE(items);
        EXPECT_TRUE(items->isEmpty()) << item.toStdString();
    }
    // 1073741824 is 1024 x 1024 x 1024, the largest length still taken.
    const auto largest =
        parseAppcast(appcastFeed(appcastItemXml("7", "", appcastEnclosure(https, "1073741824", signature))));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->size(), 1);
}

TEST(Appcast, RefusesFeedsThatAreNotAppcasts)
{
    EXPECT_FALSE(parseAppcast("not xml at all"));
    EXPECT_FALSE(parseAppcast("<feed/>"));
    EXPECT_FALSE(parseAppcast("<rss><channel><item>"));
    EXPECT_FALSE(parseAppcast("<rss version=\"2.0\"/>"));
    // The padding alone fills the limit, so the surrounding tags push the feed over it.
    const auto oversized = parseAppcast(appcastFeed(QByteArray(maximumAppcastBytes, ' ')));
    ASSERT_FALSE(oversized);
    EXPECT_EQ(oversized.error().description(), u"the update feed is larger than 1 MiB");
    // A channel with no items is a valid feed that offers nothing.
    EXPECT_TRUE(parseAppcast(appcastFeed("")));
}

TEST(Appcast, ChannelsFilterTheOffer)
{
    // Stable has no channel set and is therefore offered whatever channels are allowed. The result
    // keeps the order of the input.
    AppcastItem stable, beta, nightly;
    beta.channel = u"beta"_qs;
    nightly.channel = u"nightly"_qs;
    stable.title = u"stable"_qs;
    const QList<AppcastItem> all{stable, beta, nightly};
    EXPECT_EQ(itemsOnChannels(all, {}), QList<AppcastItem>{stable});
    EXPECT_EQ(itemsOnChannels(all, {u"beta"_qs}), (QList<AppcastItem>{stable, beta}));
    EXPECT_EQ(itemsOnChannels(all, {u"beta"_qs, u"nightly"_qs}), all);
}
