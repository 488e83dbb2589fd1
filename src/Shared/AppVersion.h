#pragma once

#include <QString>
#include <QStringView>

#include <iosfwd>
#include <optional>

namespace Vorazar {

// The release channel a copy was built for. The stable channel is stored as "release".
enum class UpdateChannel {
    stable,
    beta,
    nightly,
};

QString rawValue(UpdateChannel channel);
QString toString(UpdateChannel channel); // the case name
std::optional<UpdateChannel> updateChannelFromRawValue(QStringView rawValue);

// What the build stamped into this copy; each entry absent when the build did not set it.
struct AppBundleInfo {
    std::optional<QString> shortVersion;   // marketing version, "1.4.2"
    std::optional<QString> bundleVersion;  // build number
    std::optional<QString> releaseChannel; // raw value of an UpdateChannel
    std::optional<QString> releaseTag;
    std::optional<QString> sourceCommit;
    std::optional<QString> sourceDirty;    // "true" for a modified working tree
    std::optional<QString> postHogProjectToken; // the analytics project's public ingestion key
    std::optional<QString> postHogHost;         // the analytics project's host URL

    bool operator==(const AppBundleInfo &) const = default;

    // From the VORAZAR_APP_* compile definitions; the marketing version falls back to the
    // application object's version when the build gave none.
    static AppBundleInfo current();
};

// Version, build, channel, tag and source commit of a copy of the application.
struct AppVersion {
    QString version = QStringLiteral("Unknown");
    QString build;
    UpdateChannel channel = UpdateChannel::stable;
    QString releaseTag;
    std::optional<QString> commit; // exactly 40 lower-case hexadecimal digits
    bool isDirty = false;

    bool operator==(const AppVersion &) const = default;

    static AppVersion fromBundle(const AppBundleInfo &info);

    // Version, channel label and build label joined by " · ".
    QString display() const;
    static QString display(const QString &version, const QString &build, UpdateChannel channel, const QString &tag);

    std::optional<QString> channelLabel() const;
    std::optional<QString> buildLabel() const;

    // The first seven digits of the commit, " (modified)" after them when dirty; "Unavailable"
    // without a commit.
    QString shortCommit() const;
    // "Version: " and display(), then a line "Commit: " with the full commit or "Unavailable",
    // " (modified working tree)" after it when dirty.
    QString diagnosticDescription() const;
};

void PrintTo(const AppVersion &version, std::ostream *os);

} // namespace Vorazar
