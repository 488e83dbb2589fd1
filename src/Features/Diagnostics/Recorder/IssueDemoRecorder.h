#pragma once

#include "Features/Diagnostics/Bundle/IssueDemoArchive.h"
#include "Features/Diagnostics/IssueDemoFormat.h"
#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Features/Diagnostics/IssueDemoRecords.h"
#include "Features/Diagnostics/IssueDemoScreenRecording.h"
#include "Features/Diagnostics/IssueDemoSessionPolicies.h"
#include "Features/Diagnostics/Recorder/IssueDemoFileManager.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorderError.h"
#include "Shared/Lifetime.h"
#include "Shared/Logging.h"
#include "Shared/Scheduler.h"
#include "Shared/SharedTask.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Vorazar {

class IssueDemoRecorderPermissions;
class LogSink;
struct AppBundleInfo;
class PreferencesStore;
class WindowManagerService;
struct WindowDescriptor;
namespace Platform {
class Displays;
class KeyboardLayout;
class ScreenCapture;
class Workspace;
} // namespace Platform

// Records one issue demonstration at a time into a session folder under the issue-demo root
// (timeline, window snapshots, marker screenshots beside the screen video) and archives it; a
// session an earlier run left unfinished is offered for recovery. Events from every service
// reach record() and are kept only while a session is open. Main thread only.
//
// The storage root, the session listings, byte counts and pruning never follow a link: a link
// named like a session, a marker or an archive is no session, counts 0 bytes and is never
// written through, and only the four items of a listed session are ever removed.
class IssueDemoRecorder final : public IssueDemoRecorderInterface {
public:
    static constexpr double tickInterval = 0.25;
    static constexpr double maximumDurationSeconds = 600;
    static constexpr int flushPeriodSeconds = 5;
    static constexpr std::int64_t markerBudgetBytes = IssueDemoCapacityPolicy::markerBudgetBytes;
    static constexpr int maximumMarkerSide = 2560;

    using ArchiveResult = std::expected<void, IssueDemoArchiveError>;

    // Replaceable side effects; an empty hook takes the default named beside it.
    struct Environment {
        // Default: <XDG data home>/<applicationSupportName>/Issue Demos.
        std::optional<QString> rootDirectory;
        // Default: one count per display from the screen capture (used by the start).
        std::function<QCoro::Task<QList<std::int64_t>>()> displayPixelCounts;
        // Free bytes of the path's volume (statvfs: f_bavail x f_frsize); nothing when the volume
        // tells none; an error when it cannot be read.
        std::function<std::expected<std::optional<std::int64_t>, IssueDemoFileError>(const QString &)>
            availableCapacity;
        // Default: IssueDemoArchive::create.
        std::function<QCoro::Task<ArchiveResult>(QString source, QString destination)> createArchive;
        // Default: IssueDemoLogExporter over the recorder's log sink.
        std::function<std::expected<void, QString>(const QDateTime &start, const QDateTime &end,
                                                   const QString &destination)>
            exportLog;
        // Default: the current date in UTC.
        std::function<QDateTime()> now;
        // Default: the scheduler's uptime clock.
        std::function<double()> uptime;
        // Default: the window service's windows, minimized ones included, other desktops left out.
        std::function<QList<WindowDescriptor>()> windows;
        // Lists the windows of the tick's snapshot away from the main thread: `done` gets them on
        // the main thread, later, never within the call. Default: none, the tick lists them as
        // the other snapshots do.
        std::function<void(std::function<void(QList<WindowDescriptor>)> done)> listWindowsInBackground;
        // Default: the file manager's line file.
        std::function<std::expected<std::unique_ptr<IssueDemoLineFile>, IssueDemoFileError>(const QString &path)>
            openLineFile;
        // Default: one screenshot per display into <folder>/markers.
        std::function<QCoro::Task<std::expected<void, IssueDemoRecorderError>>(int marker, QString sessionFolder)>
            captureMarker;
        // Default: a repeating 0.25 s timer on the scheduler. Takes the tick, gives its cancel.
        std::function<std::function<void()>(std::function<void()> tick)> scheduleTimer;
        // Default: the running copy's build information.
        std::function<AppBundleInfo()> appBundleInfo;
        // Default: the firmware's product name.
        std::function<QString()> hardwareModel;
        // Default: off.
        std::function<bool()> reduceMotion;
        // The layout the settings snapshot names shortcut keys in. Default: none, the built-in
        // key names.
        std::function<const Platform::KeyboardLayout *()> keyboardLayout;
        // The save panel of a copy of the bundle, proposing the path: the path chosen, nothing
        // when cancelled. Default: none, nothing is saved.
        std::function<std::optional<QString>(const QString &proposedPath)> chooseBundleCopyPath;
        // Shows the item selected in the file manager; false when none could. Default: none.
        std::function<bool(const QString &path)> revealInFileManager;
        // Puts plain text on the clipboard. Default: none.
        std::function<void(const QString &text)> copyToClipboard;
    };

    struct Dependencies {
        const PreferencesStore &preferences;
        IssueDemoRecorderPermissions &permissions;
        // Null: snapshots list no windows unless the `windows` hook gives them.
        WindowManagerService *windowManager;
        IssueDemoFileManager &fileManager;
        IssueDemoScreenRecording &screenRecorder;
        Platform::Workspace &workspace;
        Platform::Displays &displays;
        Platform::ScreenCapture &screenCapture;
        Scheduler &scheduler;
        LogSink &logSink;
        // "Vorazar" or "Vorazar Dev": the copy's own folder under the data home.
        QString applicationSupportName;
    };

    // Resolves the storage root and publishes the newest interrupted session on offer.
    IssueDemoRecorder(Dependencies dependencies, Environment environment = {});
    ~IssueDemoRecorder() override;
    IssueDemoRecorder(const IssueDemoRecorder &) = delete;
    IssueDemoRecorder &operator=(const IssueDemoRecorder &) = delete;

    // --- State and events -------------------------------------------------------------------

    bool isBusy() const override;
    bool isRecording() const override;
    // Appends the event to the timeline while a session is open; otherwise drops it.
    void record(const IssueDemoEvent &event) override;
    // Encodes one record and appends it with its line feed.
    template <typename Record>
    static std::expected<void, IssueDemoRecorderError> writeLine(const Record &record, IssueDemoLineFile &file);

    static constexpr std::int64_t startupHeadroomBytes = 64'000'000;

    // Starts a session after the permission and disk-space checks; a failure ends in failed
    // with the reason and leaves nothing of the session on disk.
    QCoro::Task<> start(QString reproductionNotes, bool includeWindowTitles) override;
    QCoro::Task<> stop() override;
    void markIssue() override;
    // The pixel count of the video encoded for a display of that size.
    static std::int64_t encodedPixelCount(std::int64_t width, std::int64_t height);
    // One count per display: the capture's displays, else the screens at their backing scale.
    QCoro::Task<QList<std::int64_t>> displayPixelCounts();
    // The disk-space check for a session of the full length; the reason when it is refused or
    // the volume cannot be read.
    std::expected<void, IssueDemoRecorderError>
    ensureRecordingCapacity(const QString &root, const QList<std::int64_t> &pixelCounts, std::int64_t reclaimableBytes,
                            std::int64_t alreadyAllocatedBytes, std::int64_t startupHeadroomBytes);
    static QString ownershipMarkerURL(const QString &sessionName, const QString &root);
    // --- Bundle actions ------------------------------------------------------------------------

    // Saves a copy of the last bundle where the user chooses; the copy becomes the last bundle.
    void saveBundleCopy() override;
    std::optional<OpenFailure> revealBundle() override;
    // The last session folder, else the interrupted one on offer.
    std::optional<OpenFailure> revealCapturedFiles() override;
    void copyCodexPrompt() override;
    // The debugging prompt that names the bundle's file.
    static QString codexPrompt(const QString &bundleFileName);
    QCoro::Task<> recoverInterruptedSession() override;

    // Opens the two line files in the session folder and stores the session's references: from
    // then on record() writes. On error nothing stays open.
    std::expected<void, IssueDemoRecorderError> openSession(const QString &sessionFolder, const QString &sessionName,
                                                            const QUuid &identifier, const QDateTime &startedAt,
                                                            bool includeWindowTitles);
    // Publishes recording and starts the tick (the end of a start).
    void beginRecording();

    // --- Storage -----------------------------------------------------------------------------

    // The root folder, created (0700) when missing.
    std::expected<QString, IssueDemoRecorderError> issueDemoRootDirectory();
    // Sessions with an owner marker, in listing order.
    QList<IssueDemoSessionEntry> sessionEntries(const QString &root) const;
    // Folders with a session name and .in-progress, marker or not.
    QList<IssueDemoSessionEntry> recoverableSessionEntries(const QString &root) const;
    QStringList remainingInterruptedSessions(const QString &root, const QString &excluding) const;
    std::int64_t allocatedByteCount(const QString &path) const;
    std::int64_t reclaimableByteCount(const QStringList &sessions, const QString &root) const;
    void pruneOldSessions(const QStringList &sessions, const QString &root);
    // <name>.zip, <name>-partial.zip, <name>, .vorazar-owned-<name>.
    static QStringList sessionStorageURLs(const QString &sessionName, const QString &root);
    // Stops the tick, publishes failed with the message and logs it.
    void fail(const QString &message);

    // --- Manifest and README -----------------------------------------------------------------

    // manifest.json of the open session, atomically; the error (the session's absence, an
    // encoding or a writing error) when nothing was written.
    std::expected<void, IssueDemoRecorderError> writeManifest(const std::optional<QDateTime> &endedAt);
    QMap<QString, QString> settingsSnapshot() const;
    // README.md of the open session: the failed write, or missingSession without one.
    std::expected<void, IssueDemoRecorderError> writeReadMe(const std::optional<QDateTime> &endedAt);
    QString hardwareModel() const;
    static QString durationString(double seconds);
    // For tests: the values the documents read besides the open session.
    void setSessionDocumentState(QString reproductionNotes, QList<IssueDemoCaptureInfo> captureInfos,
                                 QStringList captureWarnings)
    {
        m_reproductionNotes = std::move(reproductionNotes);
        m_captureInfos = std::move(captureInfos);
        m_captureWarnings = std::move(captureWarnings);
    }

    // --- Tick, snapshots, markers ------------------------------------------------------------

    void startTimer();
    void stopTimer();
    void recordingTick();
    std::expected<std::unique_ptr<IssueDemoLineFile>, IssueDemoRecorderError> makeLineFile(const QString &name,
                                                                                           const QString &folder);
    void synchronizeLineFiles();
    void closeLineFiles();
    void writeWindowSnapshot();
    // The tick's snapshot: in the background where a background listing is given (a second whose
    // listing is still out is skipped), else as writeWindowSnapshot.
    void writeTickSnapshot();
    // A snapshot's time, frontmost application and pointer, read now.
    IssueDemoWindowSnapshot snapshotWithoutWindows() const;
    void appendWindowSnapshot(const IssueDemoWindowSnapshot &snapshot);
    QCoro::Task<std::expected<void, IssueDemoRecorderError>> captureMarkerScreenshots(int marker,
                                                                                      QString sessionFolder);
    void noteMarkerBudgetExhausted();
    static std::pair<int, int> markerDimensions(int width, int height);
    void resetActiveSessionReferences();

    // For tests and the views.
    bool hasActiveSession() const { return m_startedAt.has_value() && m_startedUptime.has_value() && m_timeline; }
    bool isTimerRunning() const { return m_cancelScheduledTimer || m_timer.isValid(); }
    const QStringList &captureWarnings() const { return m_captureWarnings; }
    std::int64_t markerBytesWritten() const { return m_markerBytesWritten; }
    void setMarkerBytesWritten(std::int64_t bytes) { m_markerBytesWritten = bytes; }
    const std::optional<QString> &sessionDirectory() const { return m_sessionDirectory; }
    const Logger &logger() const { return m_logger; }

private:
    // Shows `path` in the file manager, or sets the error naming `what` and where it is.
    std::optional<OpenFailure> reveal(const QString &path, const QString &what);
    void finalizationFailed(const QString &archive, const IssueDemoRecorderError &error);
    // Appends the event to the timeline; false when it was not written (then writeFailed).
    bool writeEvent(const IssueDemoEvent &event);
    // The first write of a running recording that failed ends it: the user is told at once
    // (errorMessage, recordingInterrupted), and it stops on a later turn keeping what was written.
    void writeFailed(const QString &what, const IssueDemoRecorderError &error);
    // Stops the recording in a task of its own, for a caller that cannot wait for it.
    void stopInTask();
    void recoveryFailed(const QString &partialArchive, const IssueDemoRecorderError &error);
    void armDefaultTimer();
    QCoro::Task<> runMarkerCapture(int marker, QString sessionFolder);
    QCoro::Task<std::expected<void, IssueDemoRecorderError>> captureDisplays(int marker, QString sessionFolder);

    Dependencies m_dependencies;
    Environment m_environment;
    Logger m_logger;

    std::optional<QUuid> m_sessionIdentifier;
    std::optional<QString> m_sessionDirectory;
    std::optional<QString> m_sessionName;
    std::optional<QDateTime> m_startedAt;
    // The start in ISO 8601 for the per-event debug line, formatted once.
    QString m_startedAtText;
    std::optional<double> m_startedUptime;
    QString m_reproductionNotes;
    bool m_includesWindowTitles = false;
    QList<IssueDemoCaptureInfo> m_captureInfos;
    QStringList m_captureWarnings;
    std::unique_ptr<IssueDemoLineFile> m_timeline;
    std::unique_ptr<IssueDemoLineFile> m_snapshots;
    TimerId m_timer;
    std::function<void()> m_cancelScheduledTimer;
    int m_lastSnapshotSecond = -1;
    // A background listing of the tick's snapshot has not come back yet.
    bool m_snapshotListing = false;
    QList<SharedTask<bool>> m_markerCaptureTasks;
    std::int64_t m_markerBytesWritten = 0;
    bool m_hasReportedMarkerBudget = false;
    // What the user was told when a write of the running recording failed.
    std::optional<QString> m_writeFailure;
    // Deferred work holds a token of it and does nothing once the recorder is gone.
    Lifetime m_lifetime;
};

template <typename Record>
std::expected<void, IssueDemoRecorderError> IssueDemoRecorder::writeLine(const Record &record, IssueDemoLineFile &file)
{
    const auto line = IssueDemoFormat::encodeLine(record);
    if (!line)
        return std::unexpected(
            IssueDemoRecorderError::passedOn(IssueDemoRecorderError::Kind::encoding, description(line.error())));
    if (const auto written = file.write(*line); !written)
        return std::unexpected(IssueDemoRecorderError::fileOperation(written.error()));
    return {};
}

} // namespace Vorazar
