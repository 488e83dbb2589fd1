#pragma once

#include "Features/Updates/UpdateError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <compare>
#include <expected>
#include <optional>

namespace Vorazar {

// The XML namespace of our appcast elements (vz:version, vz:shortVersionString, …).
inline constexpr char appcastNamespace[] = "https://vorazar.app/xml/appcast";
// A feed larger than this is refused before it is parsed.
inline constexpr qint64 maximumAppcastBytes = 1024 * 1024;
// A package whose stated length is larger than this is refused.
inline constexpr qint64 maximumPackageBytes = 1024LL * 1024 * 1024;

// One offered update of the feed.
struct AppcastItem {
    QString title; // plain text, never markup
    std::optional<QString> displayVersion; // vz:shortVersionString
    QString buildVersion; // vz:version
    std::optional<QString> channel; // vz:channel; none for a stable release
    QUrl fileUrl; // the enclosure, https
    qint64 length = 0; // the enclosure's stated length in bytes
    QByteArray edSignature; // the enclosure's Base64 Ed25519 signature, decoded

    bool operator==(const AppcastItem &) const = default;
};

// Compares two version texts: runs of digits as numbers, runs of other characters as text,
// separators (. - _ + space) apart; missing trailing zeros count as zero, text after a common
// prefix sorts first (2.0b1 before 2.0), a number sorts after text.
std::strong_ordering compareVersions(QStringView left, QStringView right);

// The items of an RSS appcast. Items without a build version, or whose enclosure is missing, not
// https, without a length, over maximumPackageBytes or without a valid signature are left out.
// An error for a feed that is too large, no XML, or not an RSS channel.
std::expected<QList<AppcastItem>, UpdateError> parseAppcast(const QByteArray &xml);

// The items a copy may be offered: those without a channel, and those on an allowed channel.
QList<AppcastItem> itemsOnChannels(const QList<AppcastItem> &items, const QStringList &allowedChannels);

} // namespace Vorazar
