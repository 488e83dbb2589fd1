#pragma once

#include <QMap>
#include <QString>

namespace Vorazar {

struct AppBundleInfo;

// The running copy as every animation log record describes it.
struct AnimationLogEnvironment {
    QString appVersion; // the marketing version, "unknown" when the build set none
    QString appBuild; // the build number, "unknown" when the build set none
    QString appCommit; // the source commit, "unknown" when there is none
    QString appDisplayVersion; // version, channel and build as people read them
    QString osVersion; // the operating system's own description, "unknown" when empty

    bool operator==(const AnimationLogEnvironment &) const = default;

    static AnimationLogEnvironment from(const AppBundleInfo &info, const QString &osVersion);
    // This process: the build's stamp and the system's product name (reads /etc/os-release).
    static AnimationLogEnvironment current();

    // "app_build", "app_commit", "app_display_version", "app_version", "os_version".
    QMap<QString, QString> entries() const;
};

} // namespace Vorazar
