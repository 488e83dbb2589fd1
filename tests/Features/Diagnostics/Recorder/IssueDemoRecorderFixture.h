/*
 * Sets up an IssueDemoRecorder over simulated and in-memory collaborators, so that tests can drive
 * it without a real screen or clock, with files going to a temporary folder. SetUp fills
 * `environment` with closures that read the fixture's fields; a test adjusts `environment` first
 * and calls makeRecorder after that. It then works the recorder directly and reads the results
 * back from the session folder, the log sink or the line file probes. Shared flags let a test make
 * writes fail in the middle of a recording.
 */
#pragma once

#include "Features/Diagnostics/Recorder/IssueDemoRecorder.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorderFakes.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryLogSink.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace Vorazar::Testing {

// A line file whose writes fail while `failing` is set. What it was written outlives it (the
// recorder destroys its line files when it stops), so tests read `lines` after a stop.
class IssueDemoLineFileProbe final : public IssueDemoLineFile {
public:
    IssueDemoLineFileProbe(std::shared_ptr<bool> failing, std::shared_ptr<int> syncs,
                           std::shared_ptr<QByteArrayList> lines)
        : m_failing(std::move(failing))
        , m_syncs(std::move(syncs))
        , m_lines(std::move(lines))
    {
    }
    std::expected<void, IssueDemoFileError> write(const QByteArray &bytes) override
    {
        // The flag is read on each write, so a test can switch failure on after the file was
        // opened. A refused write leaves nothing in the recorded lines.
        if (*m_failing)
            return std::unexpected(IssueDemoFileError{ENOSPC});
        m_lines->append(bytes);
        return {};
    }
    void synchronize() override { ++*m_syncs; }
    void close() override {}

private:
    std::shared_ptr<bool> m_failing;
    std::shared_ptr<int> m_syncs;
    std::shared_ptr<QByteArrayList> m_lines;
};

// A recorder over a temporary root, the Sim desktop and the virtual clock.
class IssueDemoRecorderFixture : public ::testing::Test {
protected:
    // The date and time in this name agree with startDate, 2025-03-01 09:05:07.
    static constexpr char sessionName[] = "Vorazar-IssueDemo-2025-03-01-090507-1A2B3C4D";

    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        // SetUp does not create this nested folder, so an empty listing of it later shows that a
        // start left nothing behind.
        root = QDir(temporary.path()).filePath(QStringLiteral("data/Vorazar/Issue Demos"));
        environment.rootDirectory = root;
        // An uptime of 1000 seconds maps to startDate. At 1002.5 the offset is (1002.5 - 1000) *
        // 1000 = 2500 ms, which reads as 09:05:09.500.
        environment.now = [this] { return startDate.addMSecs(qint64((scheduler.uptime() - 1000) * 1000)); };
        environment.createArchive = [this](QString source,
                                           QString destination) -> QCoro::Task<IssueDemoRecorder::ArchiveResult> {
            // The request is noted before the error check, so a failing archive shows up in
            // `archives` too. archiveError is read at call time, so a test can set it after the
            // recorder was made.
            archives.append({source, destination});
            if (archiveError)
                co_return std::unexpected(*archiveError);
            (void)files.writeAtomically(destination, "zip");
            co_return IssueDemoRecorder::ArchiveResult{};
        };
        environment.exportLog = [](const QDateTime &, const QDateTime &, const QString &) {
            return std::expected<void, QString>{};
        };
    }

    IssueDemoRecorder &makeRecorder()
    {
        // The new recorder is built before the assignment destroys the previous one, so for a
        // moment both exist over the same doubles.
        recorder = std::make_unique<IssueDemoRecorder>(
            IssueDemoRecorder::Dependencies{preferences, permissions, nullptr, files, screenRecording,
                                            desktop.workspace(), desktop.displays(), capture, scheduler, log,
                                            QStringLiteral("Vorazar")},
            environment);
        return *recorder;
    }

    // Line files as probes: `probeLines[i]` holds what the i-th opened file was written.
    void useLineFileProbes()
    {
        environment.openLineFile =
            [this](const QString &) -> std::expected<std::unique_ptr<IssueDemoLineFile>, IssueDemoFileError> {
            // The file name is ignored and no line reaches the disk, so jsonLines finds nothing to
            // read in this mode. All probes share one failing flag and one sync counter, but each
            // has its own list of lines.
            probeLines.append(std::make_shared<QByteArrayList>());
            return std::make_unique<IssueDemoLineFileProbe>(failingWrites, lineFileSyncs, probeLines.last());
        };
    }

    // A session folder with its markers, opened for writing and recording, as a start leaves it.
    void openRecordingSession(bool includeWindowTitles = false)
    {
        // makeRecorder must have run before this. A failed ASSERT leaves just this helper, not the
        // test that called it.
        sessionFolder = QDir(root).filePath(QString::fromLatin1(sessionName));
        ASSERT_TRUE(files.createDirectory(sessionFolder));
        ASSERT_TRUE(files.writeAtomically(QDir(sessionFolder).filePath(QStringLiteral(".in-progress")), "x"));
        ASSERT_TRUE(recorder->openSession(sessionFolder, QString::fromLatin1(sessionName), QUuid::createUuid(),
                                          environment.now(), includeWindowTitles));
        recorder->beginRecording();
    }

    QList<QJsonObject> jsonLines(const QString &fileName) const
    {
        QFile file(QDir(sessionFolder).filePath(fileName));
        // A file that cannot be opened reads as no lines, so a test should check for an empty list
        // before it uses the first entry.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QJsonObject> objects;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // The piece after the last newline is empty and is skipped. A line that is not valid
            // JSON becomes an empty object and still counts as an entry.
            if (!line.isEmpty())
                objects.append(QJsonDocument::fromJson(line).object());
        }
        return objects;
    }
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto &object : jsonLines(QStringLiteral("timeline.jsonl")))
            names.append(object.value(QStringLiteral("name")).toString());
        return names;
    }
    QStringList logMessages(LogLevel level) const
    {
        QStringList messages;
        for (const auto &record : log.records()) {
            if (record.level == level)
                messages.append(record.message);
        }
        return messages;
    }

    QTemporaryDir temporary;
    QString root;
    QString sessionFolder;
    QDateTime startDate = QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7), Qt::UTC);
    // The order of these fields matters: the desktop takes the scheduler, the capture takes the
    // desktop, and the preferences take the defaults and the notifications, so each is declared
    // after what it is built from.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimScreenCapture capture{desktop};
    InMemoryLogSink log;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    IssueDemoPermissionsFake permissions;
    IssueDemoFileManagerDouble files;
    IssueDemoScreenRecordingFake screenRecording;
    IssueDemoRecorder::Environment environment;
    QList<std::pair<QString, QString>> archives;
    std::optional<IssueDemoArchiveError> archiveError;
    std::shared_ptr<bool> failingWrites = std::make_shared<bool>(false);
    std::shared_ptr<int> lineFileSyncs = std::make_shared<int>(0);
    QList<std::shared_ptr<QByteArrayList>> probeLines;
    // Declared last so that it is destroyed first, while the doubles and the fields that the
    // environment closures reach through `this` still exist.
    std::unique_ptr<IssueDemoRecorder> recorder;
};

} // namespace Vorazar::Testing
