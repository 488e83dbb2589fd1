/*
 * Decides which offered update to take, whether it may install at once, and whether a copy can
 * update at all. These are pure functions of their arguments and keep no state. Display versions
 * decide what is permitted, while build versions rank what remains.
 */
#include "Features/Updates/UpdatePolicies.h"

#include <QUrl>

namespace Vorazar {

bool UpdateVersionPolicy::permits(const QString &displayVersion, const QString &installedVersion)
{
    // Equal versions pass, so a new build of the same display version can be offered.
    return compareVersions(displayVersion, installedVersion) != std::strong_ordering::less;
}

bool AutomaticUpdateInstallPolicy::installsImmediately(bool isBusy, bool isRecording)
{
    return !isBusy && !isRecording;
}

std::optional<AppcastItem> bestValidUpdate(const QList<AppcastItem> &items, const QString &installedVersion)
{
    std::optional<AppcastItem> best;
    for (const auto &item : items) {
        if (!UpdateVersionPolicy::permits(item.displayVersion.value_or(QString()), installedVersion))
            continue;
        // Strictly less keeps the first of equals: with builds 12, 15 and 15, the first 15
        // replaces 12 and the second changes nothing. The installed build is not compared here.
        if (!best || compareVersions(best->buildVersion, item.buildVersion) == std::strong_ordering::less)
            best = item;
    }
    return best;
}

std::optional<QByteArray> decodedUpdatePublicKey(const std::optional<QString> &publicKey)
{
    if (!publicKey)
        return std::nullopt;
    // The default decoding skips invalid characters; this option makes them an error.
    const auto decoded = QByteArray::fromBase64Encoding(publicKey->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Latin-1 conversion turns other characters into '?', which the strict decoder refuses.
    if (!decoded || decoded.decoded.size() != 32)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<QString> updateUnavailableReason(bool isDevelopmentCopy, const std::optional<QString> &feedUrl,
                                               const std::optional<QString> &publicKey)
{
    if (isDevelopmentCopy)
        return QString::fromLatin1(updatesUnavailableText);
    const QString withoutFeed = QString::fromLatin1(updatesWithoutFeedText);
    if (!feedUrl)
        return withoutFeed;
    // The parser lower-cases schemes, so the written one is checked first.
    if (!feedUrl->startsWith(QStringLiteral("https:")))
        return withoutFeed;
    const QUrl url(*feedUrl, QUrl::StrictMode);
    // "https:feed.xml" passes the prefix test but has no host, so it is refused here.
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        return withoutFeed;
    if (!decodedUpdatePublicKey(publicKey))
        return withoutFeed;
    return std::nullopt;
}

} // namespace Vorazar
