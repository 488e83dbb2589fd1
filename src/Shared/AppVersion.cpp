/*
 * Gathers what the running build says about itself and turns it into text for people. Values
 * compiled in through macros form the base, and a JSON file in the application's directory may
 * override them key by key; fromBundle then reduces the result to an AppVersion, from which the
 * display and diagnostic texts are made. The update channel runs through both halves: its raw
 * value is what gets parsed, while its label and its allowed list are derived from the enum.
 */
#include "Shared/AppVersion.h"

#include "Shared/EnumLookup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <ostream>

namespace Vorazar {

namespace {

// Only a full hash of 40 lowercase hex digits passes; an abbreviated or uppercase one is refused.
bool isSourceCommit(QStringView text)
{
    if (text.size() != 40)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

std::optional<QString> channelLabel(UpdateChannel channel, const QString &tag)
{
    switch (channel) {
    case UpdateChannel::stable:
        return std::nullopt;
    case UpdateChannel::nightly:
        return QStringLiteral("Nightly");
    case UpdateChannel::beta: {
        // The digits must follow "-beta." directly and end the tag: "v1.4.0-beta.12" gives "Beta
        // 12", while "v1.4.0-beta.3.1" has no match and gives plain "Beta".
        static const QRegularExpression betaNumber(QStringLiteral("(?<=-beta\\.)[0-9]+$"));
        const auto match = betaNumber.match(tag);
        if (match.hasMatch())
            return QStringLiteral("Beta ") + match.captured(0);
        return QStringLiteral("Beta");
    }
    }
    return std::nullopt;
}

// Builds above two billion carry a release-train offset that people never need to see.
std::optional<QString> buildLabel(const QString &build)
{
    if (build.isEmpty())
        return std::nullopt;
    // The comparison below is strict: 2000000417 becomes "Build 417", but exactly 2000000000 is
    // shown as it stands.
    constexpr qint64 offset = 2'000'000'000;
    bool ok = false;
    const qint64 number = build.toLongLong(&ok);
    // toLongLong skips surrounding whitespace, so a padded number would convert; this check leaves
    // such a build as written, like "1.2.3" or a number too large for 64 bits.
    const bool plainInteger = ok && !build.front().isSpace() && !build.back().isSpace();
    if (plainInteger && number > offset)
        return QStringLiteral("Build ") + QString::number(number - offset);
    return QStringLiteral("Build ") + build;
}

} // namespace

// The form that updateChannelFromRawValue reads back. It differs from toString for stable, which
// is "release" here, so the two can't be swapped.
QString rawValue(UpdateChannel channel)
{
    switch (channel) {
    case UpdateChannel::stable:
        return QStringLiteral("release");
    case UpdateChannel::beta:
        return QStringLiteral("beta");
    case UpdateChannel::nightly:
        return QStringLiteral("nightly");
    }
    return {};
}

QString toString(UpdateChannel channel)
{
    switch (channel) {
    case UpdateChannel::stable:
        return QStringLiteral("stable");
    case UpdateChannel::beta:
        return QStringLiteral("beta");
    case UpdateChannel::nightly:
        return QStringLiteral("nightly");
    }
    return {};
}

// Candidates are compared through rawValue, so a new channel must be added to this array as well
// or its text won't be recognised.
std::optional<UpdateChannel> updateChannelFromRawValue(QStringView text)
{
    return caseWithRawValue(std::array{UpdateChannel::stable, UpdateChannel::beta, UpdateChannel::nightly}, text,
                            [](UpdateChannel channel) { return rawValue(channel); });
}

// The lists are cumulative: nightly takes in beta too. Stable is never named, and its own list is
// empty.
QStringList allowedChannels(UpdateChannel channel)
{
    switch (channel) {
    case UpdateChannel::stable:
        return {};
    case UpdateChannel::beta:
        return {QStringLiteral("beta")};
    case UpdateChannel::nightly:
        return {QStringLiteral("beta"), QStringLiteral("nightly")};
    }
    return {};
}

QString detail(UpdateChannel channel)
{
    switch (channel) {
    case UpdateChannel::stable:
        return QStringLiteral("Tested releases. After leaving a prerelease channel, updates resume when a newer stable "
                              "build is available.");
    case UpdateChannel::beta:
        return QStringLiteral("Preview releases, plus stable updates. Some features may still need fixes.");
    case UpdateChannel::nightly:
        return QStringLiteral("The latest development builds, plus beta and stable updates. Expect unfinished features "
                              "and bugs.");
    }
    return {};
}

// A saved value wins by being present, not by being readable: saved "xyz" with bundle "nightly"
// gives stable, not nightly.
UpdateChannel restoredUpdateChannel(const std::optional<QString> &savedValue, const std::optional<QString> &bundleValue)
{
    const auto &chosen = savedValue ? savedValue : bundleValue;
    return chosen ? updateChannelFromRawValue(*chosen).value_or(UpdateChannel::stable) : UpdateChannel::stable;
}

// Each macro is optional and must expand to a string literal; a field whose macro is not defined
// keeps its initial value.
AppBundleInfo AppBundleInfo::compiled()
{
    AppBundleInfo info;
#ifdef VORAZAR_APP_VERSION
    info.shortVersion = QStringLiteral(VORAZAR_APP_VERSION);
#else
    if (const QString version = QCoreApplication::applicationVersion(); !version.isEmpty())
        info.shortVersion = version;
#endif
#ifdef VORAZAR_APP_BUILD
    info.bundleVersion = QStringLiteral(VORAZAR_APP_BUILD);
#endif
#ifdef VORAZAR_RELEASE_CHANNEL
    info.releaseChannel = QStringLiteral(VORAZAR_RELEASE_CHANNEL);
#endif
#ifdef VORAZAR_RELEASE_TAG
    info.releaseTag = QStringLiteral(VORAZAR_RELEASE_TAG);
#endif
#ifdef VORAZAR_SOURCE_COMMIT
    info.sourceCommit = QStringLiteral(VORAZAR_SOURCE_COMMIT);
#endif
#ifdef VORAZAR_SOURCE_DIRTY
    info.sourceDirty = QStringLiteral(VORAZAR_SOURCE_DIRTY);
#endif
#ifdef VORAZAR_POSTHOG_TOKEN
    info.postHogProjectToken = QStringLiteral(VORAZAR_POSTHOG_TOKEN);
#endif
#ifdef VORAZAR_POSTHOG_HOST
    info.postHogHost = QStringLiteral(VORAZAR_POSTHOG_HOST);
#endif
    return info;
}

// base is taken by value and overlaid, so keys missing from the JSON keep what base held. Only a
// parse error or a top level that isn't an object fails the call; a single value of the wrong type
// is passed over.
std::expected<AppBundleInfo, QString> AppBundleInfo::fromJson(const QByteArray &json, AppBundleInfo base)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        return std::unexpected(QStringLiteral("the information dictionary is not a JSON object"));
    const QJsonObject object = document.object();
    // A missing key yields an undefined value, which is not a string, so the field stays. An empty
    // string does count and replaces it.
    const auto take = [&object](const char *key, std::optional<QString> &field) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            field = value.toString();
    };
    take("CFBundleIdentifier", base.bundleIdentifier);
    take("CFBundleDisplayName", base.displayName);
    take("CFBundleShortVersionString", base.shortVersion);
    take("CFBundleVersion", base.bundleVersion);
    take("VorazarReleaseChannel", base.releaseChannel);
    take("VorazarReleaseTag", base.releaseTag);
    take("VorazarSourceCommit", base.sourceCommit);
    take("VorazarSourceDirty", base.sourceDirty);
    take("VorazarPostHogProjectToken", base.postHogProjectToken);
    take("VorazarPostHogHost", base.postHogHost);
    take("VorazarUpdateFeedURL", base.updateFeedUrl);
    take("VorazarUpdatePublicEDKey", base.updatePublicKey);
    take("VorazarSigningPublicKey", base.signingPublicKey);
    // Takes real JSON booleans only; the text "true" is ignored here, whereas VorazarSourceDirty
    // goes through take and has to be text.
    const auto takeFlag = [&object](const char *key, std::optional<bool> &field) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isBool())
            field = value.toBool();
    };
    takeFlag("VorazarUpdateEnableAutomaticChecks", base.updateChecksAutomatically);
    takeFlag("VorazarUpdateAutomaticallyUpdate", base.updateInstallsAutomatically);
    if (const QJsonValue handoff = object.value(QLatin1String("VorazarSupportsAppHandoff")); handoff.isBool())
        base.supportsAppHandoff = handoff.toBool();
    return base;
}

// A file that can't be opened falls back to the compiled values without a message. One that
// doesn't parse is dropped whole, with a warning, so no half-applied overlay is returned.
AppBundleInfo AppBundleInfo::read(const QString &directory)
{
    QFile file(QDir(directory).filePath(QLatin1String(fileName)));
    if (!file.open(QIODevice::ReadOnly))
        return compiled();
    auto info = fromJson(file.readAll(), compiled());
    if (!info) {
        qWarning("ignoring %s: %s", qPrintable(file.fileName()), qPrintable(info.error()));
        return compiled();
    }
    return *info;
}

// applicationDirPath needs a QCoreApplication, so a call before one exists sees the compiled
// values alone. Nothing is cached: each call with an application reads the file again.
AppBundleInfo AppBundleInfo::current()
{
    if (!QCoreApplication::instance())
        return compiled();
    return read(QCoreApplication::applicationDirPath());
}

AppVersion AppVersion::fromBundle(const AppBundleInfo &info)
{
    AppVersion version;
    version.version = info.shortVersion.value_or(QStringLiteral("Unknown"));
    version.build = info.bundleVersion.value_or(QString());
    // No saved value is passed, so this is the channel the build was made for, not one chosen by
    // the user; a missing or unknown text gives stable.
    version.channel = restoredUpdateChannel(std::nullopt, info.releaseChannel);
    version.releaseTag = info.releaseTag.value_or(QString());
    // A commit that fails the check is left out, and shortCommit then reads "Unavailable".
    if (info.sourceCommit && isSourceCommit(*info.sourceCommit))
        version.commit = info.sourceCommit;
    // Comparing the optional directly makes an unset field false, as is any text other than
    // exactly "true".
    version.isDirty = info.sourceDirty == QStringLiteral("true");
    return version;
}

QString AppVersion::display() const { return display(version, build, channel, releaseTag); }

// Labels without a value leave no gap: "1.4.0", build "2000000417", beta and tag "v1.4.0-beta.3"
// give "1.4.0 · Beta 3 · Build 417", and a stable version without a build is just "1.4.0".
QString AppVersion::display(const QString &version, const QString &build, UpdateChannel channel, const QString &tag)
{
    QStringList parts{version};
    // The qualified name is needed because the member channelLabel() hides the free function
    // inside this class; the same goes for buildLabel.
    if (const auto label = Vorazar::channelLabel(channel, tag))
        parts.append(*label);
    if (const auto label = Vorazar::buildLabel(build))
        parts.append(*label);
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<QString> AppVersion::channelLabel() const { return Vorazar::channelLabel(channel, releaseTag); }

std::optional<QString> AppVersion::buildLabel() const { return Vorazar::buildLabel(build); }

// Without a commit the modified mark is dropped too, unlike in diagnosticDescription, which adds
// its mark either way.
QString AppVersion::shortCommit() const
{
    if (!commit)
        return QStringLiteral("Unavailable");
    return commit->left(7) + (isDirty ? QStringLiteral(" (modified)") : QString());
}

QString AppVersion::diagnosticDescription() const
{
    return QStringLiteral("Version: ") + display() + QStringLiteral("\nCommit: ")
        + commit.value_or(QStringLiteral("Unavailable"))
        + (isDirty ? QStringLiteral(" (modified working tree)") : QString());
}

// GoogleTest finds this overload by argument-dependent lookup when it prints a value, so it must
// stay in the namespace of AppVersion.
void PrintTo(const AppVersion &version, std::ostream *os)
{
    *os << version.display().toStdString();
    if (version.commit)
        *os << " @" << version.commit->toStdString() << (version.isDirty ? " (modified)" : "");
}

} // namespace Vorazar
