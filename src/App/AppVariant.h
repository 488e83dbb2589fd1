#pragma once

#include <QString>
#include <QStringView>

namespace Vorazar {

// Which copy of the application runs: the installed one, or the development copy, which has its
// own bundle identifier (the installed one followed by ".Dev"), its own settings and its own name.
struct AppVariant {
    bool isDevelopment = false;

    bool operator==(const AppVariant &) const = default;

    static AppVariant fromBundleIdentifier(QStringView bundleIdentifier);

    QString bundleIdentifier() const;
    // "Vorazar" or "Vorazar Dev": the settings window's title and the quit item's name.
    QString applicationSupportName() const;
};

} // namespace Vorazar
