#pragma once

#include "Features/Updates/Appcast.h"

#include <QList>
#include <QString>

#include <optional>

namespace Vorazar {

// Why updates cannot be used: in the development copy, and in an installed copy whose build holds
// no update feed it can use.
inline constexpr char updatesUnavailableText[] = "Updates are unavailable in this development build.";
inline constexpr char updatesWithoutFeedText[] =
    "This copy was built without an update feed; install a newer package to update.";

struct UpdateVersionPolicy {
    // An offered version passes unless it is older than the installed one.
    static bool permits(const QString &displayVersion, const QString &installedVersion);
};

struct AutomaticUpdateInstallPolicy {
    // A downloaded update installs at once only while no issue demonstration is recorded or
    // being prepared or finalised.
    static bool installsImmediately(bool isBusy, bool isRecording);
};

// The offered item with the greatest build among those the version policy permits; the first
// of equal builds; none when nothing passes.
std::optional<AppcastItem> bestValidUpdate(const QList<AppcastItem> &items, const QString &installedVersion);

// Why updates cannot run in a copy: the development copy's text for the development copy; for an
// installed copy without a feed, with a feed URL that is not https with a host, or with a key that
// is not strict Base64 of 32 bytes, the text of a build without an update feed. None when updates
// can run.
std::optional<QString> updateUnavailableReason(bool isDevelopmentCopy, const std::optional<QString> &feedUrl,
                                               const std::optional<QString> &publicKey);

// The decoded key when it is strict Base64 of exactly 32 bytes.
std::optional<QByteArray> decodedUpdatePublicKey(const std::optional<QString> &publicKey);

} // namespace Vorazar
