/*
 * Runs an issue-demo session from opened line files to a finished zip, and packs a session left
 * over from an interrupted run. openSession() stores the session's references, which lets events
 * into the timeline; beginRecording() then sets the status that markIssue() and stop() require. A
 * failed write during recording goes through writeFailed(), which keeps the first failure and
 * schedules stop(), so what was recorded is still bundled. stop() waits for marker screenshots and
 * videos, writes the manifest, closes the line files and archives the folder. Work that resumes
 * later checks a lifetime token before it touches the recorder.
 */
#include "Features/Diagnostics/Recorder/IssueDemoRecorder.h"

#include "Features/Diagnostics/Bundle/IssueDemoArchive.h"
#include "Features/Diagnostics/IssueDemoLogExporter.h"
#include "Shared/AppIdentity.h"

#include <QDir>
#include <QFile>

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace Vorazar {

namespace {

const QString issueDemoInProgressName = QStringLiteral(".in-progress");
const QString issueDemoInterruptedName = QStringLiteral("INTERRUPTED.md");

// Free bytes for an unprivileged user: 1,000,000 available blocks of 4096 bytes give
// 4,096,000,000. An empty optional means that the volume reports no block size, so its capacity is
// unknown, which is different from an error.
std::expected<std::optional<std::int64_t>, IssueDemoFileError> issueDemoVolumeCapacity(const QString &path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::unexpected(IssueDemoFileError{errno});
    if (info.f_frsize == 0)
        return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(std::int64_t(info.f_bavail) * std::int64_t(info.f_frsize));
}

} // namespace

IssueDemoRecorder::IssueDemoRecorder(Dependencies dependencies, Environment environment)
    : m_dependencies(std::move(dependencies))
    , m_environment(std::move(environment))
    , m_logger(m_dependencies.logSink, AppIdentity::bundleIdentifierString(),
               QString::fromLatin1(LogCategory::issueDemo), [] { return QDateTime::currentDateTimeUtc(); })
{
    // Each hook the caller left empty gets its real implementation here, so the rest of the class
    // can call the hooks without testing them.
    if (!m_environment.now)
        m_environment.now = [] { return QDateTime::currentDateTimeUtc(); };
    // Holds the scheduler by reference, so the scheduler must live as long as this hook.
    if (!m_environment.uptime)
        m_environment.uptime = [&scheduler = m_dependencies.scheduler] { return scheduler.uptime(); };
    if (!m_environment.availableCapacity)
        m_environment.availableCapacity = issueDemoVolumeCapacity;
    if (!m_environment.createArchive)
        m_environment.createArchive = IssueDemoArchive::create;
    if (!m_environment.exportLog)
        m_environment.exportLog = [&sink = m_dependencies.logSink](const QDateTime &start, const QDateTime &end,
                                                                   const QString &destination) {
            return IssueDemoLogExporter::exportLog(sink, start, end, destination);
        };
    if (!m_environment.openLineFile)
        m_environment.openLineFile = [&files = m_dependencies.fileManager](const QString &path) {
            return files.createLineFile(path);
        };

    // Video failures arrive by callback and take the same route as a failed timeline line. The
    // token makes a callback that outlives the recorder do nothing.
    m_dependencies.screenRecorder.setWriteFailureHandler(
        [this, alive = Lifetime::Token(m_lifetime)](const QString &fileName, const QString &error) {
            if (!alive.expired())
                writeFailed(fileName,
                            IssueDemoRecorderError::passedOn(IssueDemoRecorderError::Kind::screenRecording, error));
        });

    // Without a root folder there is nothing to look through, and no interrupted session is
    // offered.
    const auto root = issueDemoRootDirectory();
    if (!root)
        return;
    if (const auto kept = IssueDemoRetentionPolicy::interruptedSessionToKeep(recoverableSessionEntries(*root)))
        interruptedSessionURL = QUrl::fromLocalFile(*kept);
}

IssueDemoRecorder::~IssueDemoRecorder()
{
    // Ended first, so that callbacks and tasks still pending see an expired token. No manifest or
    // archive is made here: a session that is still open keeps its folder as it stands.
    m_lifetime.end();
    stopTimer();
    closeLineFiles();
}

// The qualified name is needed: unqualified, it would find this member function, which takes no
// argument, and not the free function.
bool IssueDemoRecorder::isBusy() const { return Vorazar::isBusy(status.value()); }

bool IssueDemoRecorder::isRecording() const { return status.value() == IssueDemoStatus::recording; }

void IssueDemoRecorder::record(const IssueDemoEvent &event) { (void)writeEvent(event); }

// Returns whether the line was saved, which markIssue() needs before it counts a marker; record()
// drops the result.
bool IssueDemoRecorder::writeEvent(const IssueDemoEvent &event)
{
    // The status is not consulted: events count from the moment a start stores the session's
    // references until the line files close during finalization.
    if (!m_startedAt || !m_startedUptime || !m_timeline)
        return false;
    IssueDemoEventRecord line;
    line.timestamp = m_environment.now();
    // Taken from the uptime clock, so a change of the wall clock does not bend the timeline.
    // Uptimes of 12.5 and 10.0 seconds give 2500 ms; a fraction of a millisecond is cut off and a
    // negative difference becomes 0.
    const double elapsed = (m_environment.uptime() - *m_startedUptime) * 1000;
    line.elapsedMilliseconds = elapsed > 0 ? qint64(elapsed) : 0;
    line.category = event.category;
    line.name = event.name;
    line.details = event.details;
    const auto written = writeLine(line, *m_timeline);
    m_logger.debug(QStringLiteral("Captured event category=%1 name=%2 session_started=%3")
                       .arg(event.category, event.name, m_startedAtText));
    if (!written) {
        m_logger.error(QStringLiteral("Timeline write failed: %1").arg(written.error().description()));
        writeFailed(QStringLiteral("timeline.jsonl"), written.error());
    }
    return written.has_value();
}

void IssueDemoRecorder::writeFailed(const QString &what, const IssueDemoRecorderError &error)
{
    // Only the first failure during a recording counts. Once stop() has set the status to
    // finalizing, later failures no longer start another stop.
    if (status.value() != IssueDemoStatus::recording || m_writeFailure)
        return;
    const QString message = QStringLiteral("The issue demo stopped: %1 could not be written (%2). What was recorded "
                                           "until then is kept.")
                                .arg(what, error.description());
    // Set before the message is sent and the stop is scheduled, so further failures return above
    // and markIssue() refuses new markers in the meantime.
    m_writeFailure = message;
    m_captureWarnings.append(message);
    stopTimer();
    errorMessage = message;
    recordingInterrupted.send(message);
    // Stopped on a later turn: the write that failed may be inside another service's call.
    const Lifetime::Token alive = m_lifetime;
    m_dependencies.scheduler.after(0, [this, alive] {
        if (!alive.expired())
            stopInTask();
    });
}

void IssueDemoRecorder::stopInTask()
{
    // The stop task holds the recorder until stop() returns; stop() acts only while recording.
    (void)SharedTask<bool>::start([this](std::stop_token) -> QCoro::Task<bool> {
        co_await stop();
        co_return true;
    });
}

std::expected<void, IssueDemoRecorderError>
IssueDemoRecorder::openSession(const QString &sessionFolder, const QString &sessionName, const QUuid &identifier,
                               const QDateTime &startedAt, bool includeWindowTitles)
{
    // Both files are opened before a member is changed, so a failure leaves the recorder without a
    // half-open session.
    auto timeline = makeLineFile(QStringLiteral("timeline.jsonl"), sessionFolder);
    if (!timeline)
        return std::unexpected(timeline.error());
    auto snapshots = makeLineFile(QStringLiteral("window-snapshots.jsonl"), sessionFolder);
    if (!snapshots) {
        (*timeline)->close();
        return std::unexpected(snapshots.error());
    }
    m_timeline = std::move(*timeline);
    m_snapshots = std::move(*snapshots);
    m_includesWindowTitles = includeWindowTitles;
    m_sessionIdentifier = identifier;
    m_sessionDirectory = sessionFolder;
    m_sessionName = sessionName;
    // The start time and the uptime below are what writeEvent() tests together with the timeline.
    // From the end of this function events are accepted, although the status changes later, in
    // beginRecording().
    m_startedAt = startedAt;
    m_startedAtText = startedAt.toUTC().toString(Qt::ISODate);
    m_startedUptime = m_environment.uptime();
    return {};
}

void IssueDemoRecorder::beginRecording()
{
    status = IssueDemoStatus::recording;
    startTimer();
}

// Sets the visible outcome only; the session's files and references are left to the caller.
void IssueDemoRecorder::fail(const QString &message)
{
    stopTimer();
    status = IssueDemoStatus::failed;
    errorMessage = message;
    m_logger.error(message);
}

void IssueDemoRecorder::markIssue()
{
    if (status.value() != IssueDemoStatus::recording || m_writeFailure)
        return;
    // The count rises after the event is saved. With 2 markers counted, a failed write of marker 3
    // leaves the count at 2.
    const int marker = markerCount.value() + 1;
    if (!writeEvent({QStringLiteral("session"),
                     QStringLiteral("issue_marked"),
                     {{QStringLiteral("marker"), QString::number(marker)}}}))
        return;
    markerCount = marker;
    // The README counts the markers saved so far, should a full disk keep the last one unwritten.
    if (const auto readMe = writeReadMe(std::nullopt); !readMe) {
        writeFailed(QStringLiteral("README.md"), readMe.error());
        return;
    }
    writeWindowSnapshot();
    synchronizeLineFiles();
    if (!m_sessionDirectory)
        return;
    // Compares what has been written so far, before this marker's capture starts. A marker over
    // the budget loses its screenshots but keeps its timeline event and its place in the README.
    if (m_markerBytesWritten >= markerBudgetBytes) {
        noteMarkerBudgetExhausted();
        return;
    }
    const Lifetime::Token alive = m_lifetime;
    const QString folder = *m_sessionDirectory;
    // The task is kept so that stop() can wait for it; otherwise the folder could be archived
    // while screenshots are still being written. Marker and folder are copied, so the task does
    // not depend on members that may change.
    m_markerCaptureTasks.append(
        SharedTask<bool>::start([this, alive, marker, folder](std::stop_token) -> QCoro::Task<bool> {
            if (alive.expired())
                co_return false;
            co_await runMarkerCapture(marker, folder);
            co_return true;
        }));
}

QCoro::Task<> IssueDemoRecorder::runMarkerCapture(int marker, QString sessionFolder)
{
    // The token lives in the coroutine's own frame and can still be asked after the recorder is
    // gone.
    const Lifetime::Token alive = m_lifetime;
    const auto captured = co_await captureMarkerScreenshots(marker, sessionFolder);
    if (alive.expired() || captured)
        co_return;
    // A screenshot that could not be written stopped the recording and has its warning already.
    if (!m_writeFailure)
        m_captureWarnings.append(
            QStringLiteral("Marker %1 screenshot failed: %2").arg(marker).arg(captured.error().description()));
    record({QStringLiteral("capture"),
            QStringLiteral("marker_screenshot_failed"),
            {{QStringLiteral("marker"), QString::number(marker)},
             {QStringLiteral("error"), captured.error().description()}}});
}

// Can be reached before or after stop() has closed the line files. The archive path is cleared so
// that no incomplete zip is left under the final name, while the session folder is kept.
void IssueDemoRecorder::finalizationFailed(const QString &archive, const IssueDemoRecorderError &error)
{
    closeLineFiles();
    (void)m_dependencies.fileManager.removeItem(archive);
    fail(QStringLiteral("The recording stopped, but the bundle could not be finalized: %1").arg(error.description()));
    resetActiveSessionReferences();
}

void IssueDemoRecorder::recoveryFailed(const QString &partialArchive, const IssueDemoRecorderError &error)
{
    (void)m_dependencies.fileManager.removeItem(partialArchive);
    fail(QStringLiteral("Could not recover the interrupted issue demo: %1").arg(error.description()));
}

QCoro::Task<> IssueDemoRecorder::stop()
{
    if (status.value() != IssueDemoStatus::recording)
        co_return;
    if (!m_sessionDirectory || !m_sessionName || !m_startedAt)
        co_return;
    const Lifetime::Token alive = m_lifetime;
    // Set before the first wait, so a second call to stop() returns at once and markIssue() adds
    // no more tasks. The closing event and snapshot below still get through because the timeline
    // is open.
    status = IssueDemoStatus::finalizing;
    stopTimer();
    record({QStringLiteral("session"),
            QStringLiteral("recording_stopped"),
            {{QStringLiteral("marker_count"), QString::number(markerCount.value())}}});
    writeWindowSnapshot();
    // Moving the list out leaves the member empty while this coroutine is suspended and iterating.
    const auto tasks = std::exchange(m_markerCaptureTasks, {});
    for (const auto &task : tasks) {
        // The recorder can be destroyed during any of these waits, hence the check after each one
        // before a member is used.
        co_await task;
        if (alive.expired())
            co_return;
    }
    const QStringList screenWarnings = co_await m_dependencies.screenRecorder.stop();
    if (alive.expired())
        co_return;
    m_captureWarnings.append(screenWarnings);
    const QString folder = *m_sessionDirectory;
    const QString name = *m_sessionName;
    // Taken after the screenshots and videos have finished, so the exported log also covers their
    // completion.
    const QDateTime endedAt = m_environment.now();
    if (const auto exported =
            m_environment.exportLog(*m_startedAt, endedAt, QDir(folder).filePath(QStringLiteral("vorazar.log.jsonl")));
        !exported)
        m_captureWarnings.append(QStringLiteral("Unified log export failed: %1").arg(exported.error()));
    // The zip lies beside the session folder, not in it: a session "S1" in "/demos" gives
    // "/demos/S1.zip". The archive therefore cannot include itself.
    const QString archive = QDir(QFileInfo(folder).path()).filePath(name + QStringLiteral(".zip"));
    // A missing manifest ends the finalization, whereas a failed README or log export does not;
    // the export failure becomes a warning. The manifest is written after the export, once the
    // warnings are gathered.
    if (const auto written = writeManifest(endedAt); !written) {
        finalizationFailed(archive, written.error());
        co_return;
    }
    (void)writeReadMe(endedAt);
    // Closed before the archive is built, so the line files cannot grow while they are being
    // packed.
    closeLineFiles();
    (void)m_dependencies.fileManager.removeItem(QDir(folder).filePath(issueDemoInProgressName));
    // Set before archiving, so the folder can still be found when the zip fails.
    lastSessionDirectoryURL = QUrl::fromLocalFile(folder);

    // Whatever already has the archive's name is removed first; if that fails, the bundle counts
    // as not finalized.
    if (m_dependencies.fileManager.status(archive)) {
        if (const auto removed = m_dependencies.fileManager.removeItem(archive); !removed) {
            finalizationFailed(archive, IssueDemoRecorderError::fileOperation(removed.error()));
            co_return;
        }
    }
    const auto archived = co_await m_environment.createArchive(folder, archive);
    if (alive.expired())
        co_return;
    if (!archived) {
        finalizationFailed(
            archive,
            IssueDemoRecorderError::passedOn(IssueDemoRecorderError::Kind::archive, archived.error().description()));
        co_return;
    }
    // Bundle, warnings and error are published before the session's references are reset.
    lastBundleURL = QUrl::fromLocalFile(archive);
    lastBundleWarnings = m_captureWarnings;
    status = IssueDemoStatus::ready;
    // A recording a failed write stopped still says why it ended early.
    errorMessage = m_writeFailure;
    m_logger.info(QStringLiteral("Issue demo bundle ready path=%1").arg(QFileInfo(archive).fileName()));
    resetActiveSessionReferences();
}

QCoro::Task<> IssueDemoRecorder::recoverInterruptedSession()
{
    if (isRecording() || isBusy() || !interruptedSessionURL.value())
        co_return;
    status = IssueDemoStatus::finalizing;
    errorMessage = std::nullopt;
    // cleanPath removes a trailing slash, without which fileName() would be empty: "/demos/S1/"
    // becomes "/demos/S1", with the name "S1" and the archive "/demos/S1-partial.zip".
    const QString folder = QDir::cleanPath(interruptedSessionURL.value()->toLocalFile());
    const QString name = QFileInfo(folder).fileName();
    const QString partial = QDir(QFileInfo(folder).path()).filePath(name + QStringLiteral("-partial.zip"));
    IssueDemoFileManager &files = m_dependencies.fileManager;

    const QByteArray note = "# Interrupted Vorazar Issue Demo\n\nVorazar did not finish this recording normally. "
                            "Timeline and window-snapshot files contain data flushed before the interruption. "
                            "Display videos use fragmented MP4 output and may contain playable evidence up to the "
                            "interruption.";
    // Written before archiving so that the note becomes part of the zip; failing to write it ends
    // the recovery.
    if (const auto written = files.writeAtomically(QDir(folder).filePath(issueDemoInterruptedName), note); !written) {
        recoveryFailed(partial, IssueDemoRecorderError::fileOperation(written.error()));
        co_return;
    }
    if (files.status(partial)) {
        if (const auto removed = files.removeItem(partial); !removed) {
            recoveryFailed(partial, IssueDemoRecorderError::fileOperation(removed.error()));
            co_return;
        }
    }
    const Lifetime::Token alive = m_lifetime;
    const auto archived = co_await m_environment.createArchive(folder, partial);
    if (alive.expired())
        co_return;
    // On this and the earlier failures interruptedSessionURL stays set and the in-progress file
    // stays in the folder, so the session is still marked as interrupted.
    if (!archived) {
        recoveryFailed(
            partial,
            IssueDemoRecorderError::passedOn(IssueDemoRecorderError::Kind::archive, archived.error().description()));
        co_return;
    }
    (void)files.removeItem(QDir(folder).filePath(issueDemoInProgressName));
    lastSessionDirectoryURL = QUrl::fromLocalFile(folder);
    lastBundleURL = QUrl::fromLocalFile(partial);
    lastBundleWarnings =
        QStringList{QStringLiteral("This recording was interrupted. Video and other evidence may be incomplete.")};
    // Old sessions are pruned only if the root holds this session's ownership marker as a regular
    // file. A link or a folder with that name does not count, because status() reports a link as a
    // link.
    if (const auto root = issueDemoRootDirectory()) {
        const auto marker = files.status(QDir(*root).filePath(IssueDemoSessionNaming::ownershipMarkerName(name)));
        if (marker && marker->kind == IssueDemoFileKind::regular)
            pruneOldSessions(remainingInterruptedSessions(*root, folder), *root);
    }
    // Cleared last, once the archive exists.
    interruptedSessionURL = std::nullopt;
    status = IssueDemoStatus::ready;
}

} // namespace Vorazar
