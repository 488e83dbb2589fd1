#pragma once

#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <optional>

namespace Vorazar {

struct AppBundleInfo;

// Which copy of the application runs: the installed one, or the development copy, which has its
// own bundle identifier (the installed one followed by ".Dev"), its own settings and its own name.
struct AppVariant {
    bool isDevelopment = false;

    bool operator==(const AppVariant &) const = default;

    static AppVariant fromBundleIdentifier(QStringView bundleIdentifier);
    // True exactly for the development identifier; false for none and for any other.
    static bool isDevelopmentIdentifier(const std::optional<QString> &bundleIdentifier);
    // The running copy from its information dictionary; `forceDevelopment` (--development) makes
    // any copy the development one.
    static AppVariant running(const AppBundleInfo &info, bool forceDevelopment);

    static QString installedBundleIdentifier();
    static QString developmentBundleIdentifier();
    // Where the package installs its copy: the folder of its executable and Info.json.
    static QString installedURL();

    // The prefix of our updater's own settings keys.
    static constexpr char updaterKeyPrefix[] = "UF";
    // The installed copy's settings as the development copy takes them over: without the
    // updater's and the toolkit's keys and without the settings that belong to one copy.
    static QVariantMap developmentSettings(const QVariantMap &installedSettings);

    QString bundleIdentifier() const;
    // "Vorazar" or "Vorazar Dev": the settings window's title and the quit item's name.
    QString applicationSupportName() const;
};

} // namespace Vorazar
