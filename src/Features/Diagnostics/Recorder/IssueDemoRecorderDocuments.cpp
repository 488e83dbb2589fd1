/*
 * Writes the two documents that describe the open session, manifest.json and README.md, into its
 * folder. Both are built from the recorder's session members and share the optional end time:
 * without it they describe a session still running, with it they also carry the duration. Each
 * needs an open session and hands its error back to the caller instead of publishing it.
 * Environment hooks, where set, take the place of the real build, hardware and layout values.
 */
#include "Features/Diagnostics/Recorder/IssueDemoDocuments.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorder.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorderPermissions.h"
#include "Platform/Displays.h"
#include "Shared/AppVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <unistd.h>

namespace Vorazar {

namespace {

IssueDemoManifest::System issueDemoSystemRecord(QString hardwareModel, bool reduceMotion)
{
    IssueDemoManifest::System system;
    system.operatingSystem = QStringLiteral("%1 (%2 %3)")
                                 .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion());
    system.hardwareModel = std::move(hardwareModel);
    // sysconf gives -1 when it cannot tell, which is stored as 0. The count is of configured
    // processors, so ones that are offline are included.
    system.processorCount = std::max<long>(::sysconf(_SC_NPROCESSORS_CONF), 0);
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // Both factors are widened before the multiplication, so the product does not overflow where
    // long has 32 bits. For example, 4194304 pages of 4096 bytes give 17179869184; if either value
    // is unknown, the result is 0.
    system.physicalMemoryBytes = pages > 0 && pageSize > 0 ? quint64(pages) * quint64(pageSize) : 0;
    system.reduceMotionEnabled = reduceMotion;
    return system;
}

} // namespace

std::expected<void, IssueDemoRecorderError> IssueDemoRecorder::writeManifest(const std::optional<QDateTime> &endedAt)
{
    // The identifier is required here but not by writeReadMe, which does not print it.
    if (!m_sessionIdentifier || !m_startedAt || !m_sessionDirectory)
        return std::unexpected(IssueDemoRecorderError::missingSession());

    IssueDemoManifest manifest;
    manifest.sessionIdentifier = *m_sessionIdentifier;
    manifest.startedAt = *m_startedAt;
    if (endedAt) {
        manifest.endedAt = *endedAt;
        // Wall-clock difference in seconds, so 92500 ms gives 92.5; a system clock set back during
        // the session shortens it and can even make it negative.
        manifest.durationSeconds = double(m_startedAt->msecsTo(*endedAt)) / 1000.0;
    }
    manifest.reproductionNotes = m_reproductionNotes;
    manifest.markerCount = markerCount.value();
    manifest.app = IssueDemoDocuments::appRecord(m_environment.appBundleInfo ? m_environment.appBundleInfo()
                                                                             : AppBundleInfo::current(),
                                                 qint32(QCoreApplication::applicationPid()));
    // Without a reduceMotion hook the && stops early and the manifest records false.
    manifest.system =
        issueDemoSystemRecord(hardwareModel(), m_environment.reduceMotion && m_environment.reduceMotion());
    // Permissions are read at the time of writing, not at the start of the session, so a later
    // manifest can differ from an earlier one.
    manifest.permissions.accessibilityGranted = m_dependencies.permissions.accessibilityGranted();
    manifest.permissions.screenRecordingGranted = m_dependencies.permissions.screenRecordingGranted();
    manifest.privacy = IssueDemoDocuments::privacyRecord(!m_captureInfos.isEmpty(), m_includesWindowTitles);
    manifest.displays = IssueDemoDocuments::displayRecords(m_dependencies.displays.screens(), m_captureInfos);
    manifest.settings = settingsSnapshot();
    manifest.captureWarnings = m_captureWarnings;

    // Encoding comes before any file access, so a failure here leaves a manifest written earlier
    // as it was.
    const auto bytes = IssueDemoFormat::encodeDocument(manifest);
    if (!bytes)
        return std::unexpected(
            IssueDemoRecorderError::passedOn(IssueDemoRecorderError::Kind::encoding, description(bytes.error())));
    const QString path = QDir(*m_sessionDirectory).filePath(QStringLiteral("manifest.json"));
    if (const auto written = m_dependencies.fileManager.writeAtomically(path, *bytes); !written)
        return std::unexpected(IssueDemoRecorderError::fileOperation(written.error()));
    return {};
}

QMap<QString, QString> IssueDemoRecorder::settingsSnapshot() const
{
    // A null layout makes the snapshot use the built-in key names.
    return IssueDemoDocuments::settingsSnapshot(
        m_dependencies.preferences, m_environment.keyboardLayout ? m_environment.keyboardLayout() : nullptr);
}

std::expected<void, IssueDemoRecorderError> IssueDemoRecorder::writeReadMe(const std::optional<QDateTime> &endedAt)
{
    if (!m_sessionDirectory || !m_startedAt)
        return std::unexpected(IssueDemoRecorderError::missingSession());
    IssueDemoDocuments::ReadMe readMe;
    if (endedAt)
        readMe.durationSeconds = double(m_startedAt->msecsTo(*endedAt)) / 1000.0;
    readMe.markerCount = markerCount.value();
    readMe.includesWindowTitles = m_includesWindowTitles;
    readMe.reproductionNotes = m_reproductionNotes;
    readMe.captureWarnings = m_captureWarnings;
    for (const IssueDemoCaptureInfo &capture : m_captureInfos)
        readMe.displayNames.insert(capture.displayIdentifier, capture.displayName);
    // The final README tells what the videos' report holds; a missing or damaged one, nothing.
    if (endedAt) {
        QFile report(QDir(*m_sessionDirectory).filePath(QStringLiteral("video-diagnostics.json")));
        if (report.open(QIODevice::ReadOnly)) {
            // The report is read at this moment, so it has to be on disk before the call that
            // passes endedAt. A failure to open or parse it is no error: videoReports keeps its
            // initial value and the README is still written.
            if (auto reports = IssueDemoVideoDiagnostics::fromDocument(report.readAll()))
                readMe.videoReports = std::move(*reports);
        }
    }
    // Replaces the README as a whole, so the call with the end time supersedes the text of an
    // earlier one.
    if (const auto written =
            m_dependencies.fileManager.writeAtomically(QDir(*m_sessionDirectory).filePath(QStringLiteral("README.md")),
                                                       IssueDemoDocuments::readMeText(readMe).toUtf8());
        !written)
        return std::unexpected(IssueDemoRecorderError::fileOperation(written.error()));
    return {};
}

QString IssueDemoRecorder::hardwareModel() const
{
    return m_environment.hardwareModel ? m_environment.hardwareModel() : IssueDemoDocuments::hardwareModel();
}

QString IssueDemoRecorder::durationString(double seconds) { return IssueDemoDocuments::durationString(seconds); }

} // namespace Vorazar
