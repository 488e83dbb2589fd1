#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <QByteArray>

#include <expected>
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
// The update-channel names a copy on this channel accepts; empty for stable (only updates that
// carry no channel), beta for beta, beta and nightly for nightly.
QStringList allowedChannels(UpdateChannel channel);
// The long description shown under the release-channel picker.
QString detail(UpdateChannel channel);
// A saved value wins (stable when it names no channel); else the bundle's, else stable.
UpdateChannel restoredUpdateChannel(const std::optional<QString> &savedValue,
                                    const std::optional<QString> &bundleValue);

// What the build stamped into this copy; each entry absent when the build did not set it.
// A copy carries it as "Info.json" beside its executable.
struct AppBundleInfo {
    std::optional<QString> bundleIdentifier; // absent in a process that is no copy (a test host)
    std::optional<QString> displayName;
    std::optional<QString> shortVersion; // marketing version, "1.4.2"
    std::optional<QString> bundleVersion; // build number
    std::optional<QString> releaseChannel; // raw value of an UpdateChannel
    std::optional<QString> releaseTag;
    std::optional<QString> sourceCommit;
    std::optional<QString> sourceDirty; // "true" for a modified working tree
    std::optional<QString> postHogProjectToken; // the analytics project's public ingestion key
    std::optional<QString> postHogHost; // the analytics project's host URL
    bool supportsAppHandoff = false; // asks the other copies to quit at launch
    std::optional<QString> updateFeedUrl; // the appcast, https only
    std::optional<QString> updatePublicKey; // Base64 Ed25519 key that signs the packages
    std::optional<QString> signingPublicKey; // Base64 Ed25519 key that signs our copies
    std::optional<bool> updateChecksAutomatically;
    std::optional<bool> updateInstallsAutomatically;

    bool operator==(const AppBundleInfo &) const = default;

    static constexpr char fileName[] = "Info.json";

    // From the VORAZAR_APP_* compile definitions, without an identifier; the marketing version
    // falls back to the application object's version when the build gave none.
    static AppBundleInfo compiled();
    // The entries of an Info.json file over `base`: a string key holding another type is
    // ignored, as is a non-Boolean hand-off flag. An error for text that is no JSON object.
    static std::expected<AppBundleInfo, QString> fromJson(const QByteArray &json, AppBundleInfo base);
    // The file in `directory` over compiled(); compiled() alone (a warning for a bad file) when
    // the folder has none or it cannot be read.
    static AppBundleInfo read(const QString &directory);
    // read() of the running executable's folder.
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
