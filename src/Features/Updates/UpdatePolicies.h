#pragma once

#include "Features/Updates/Appcast.h"

#include <QList>
#include <QString>

#include <optional>

namespace Vorazar {

// The one text for every reason updates cannot be used in this copy.
inline constexpr char updatesUnavailableText[] = "Updates are unavailable in this development build.";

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

// Why updates cannot run in a copy: the development copy, a feed URL that is not https with a
// host, or a key that is not strict Base64 of 32 bytes. None when updates can run.
std::optional<QString> updateUnavailableReason(bool isDevelopmentCopy, const std::optional<QString> &feedUrl,
                                               const std::optional<QString> &publicKey);

// The decoded key when it is strict Base64 of exactly 32 bytes.
std::optional<QByteArray> decodedUpdatePublicKey(const std::optional<QString> &publicKey);

} // namespace Vorazar
