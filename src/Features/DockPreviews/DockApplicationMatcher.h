#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

namespace Vorazar {

// A running regular application as a Dock item may name it.
struct DockApplicationMatchCandidate {
    std::int32_t processIdentifier = 0;
    QString localizedName;
    std::optional<QString> bundleIdentifier;
    std::optional<QUrl> bundleURL;

    bool operator==(const DockApplicationMatchCandidate &) const = default;
};

// Which running application a Dock item stands for, from the item's title and location.
// Pure apart from the file system (symbolic links) and the injected bundle reader.
namespace DockApplicationMatcher {

// The bundle identifier of the application at a location; none when there is no readable
// application there.
using BundleIdentifierReader = std::function<std::optional<QString>(const QUrl &location)>;

inline constexpr int exactTitleScore = 1000;
inline constexpr int commaPrefixScore = 500;

// By location (symbolic links resolved), else by the bundle identifier found at the item's
// location (local file locations only), else by title: an equal name (ignoring case) scores
// 1000 + its length, a title that starts with "name," 500 + its length; the highest score wins,
// the earlier candidate on a tie.
std::optional<DockApplicationMatchCandidate> bestMatch(const QString &title, const std::optional<QUrl> &itemURL,
                                                       const QList<DockApplicationMatchCandidate> &candidates,
                                                       const BundleIdentifierReader &bundleIdentifierAt = {});
// Dashes made hyphens, the first line only, trimmed.
QString normalizedLabel(const QString &label);
// A local file location made absolute and clean, symbolic links resolved where it exists; none
// for any other location.
std::optional<QString> normalizedFileURL(const QUrl &url);

} // namespace DockApplicationMatcher

} // namespace Vorazar
