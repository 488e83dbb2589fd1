#pragma once

#include "Features/Diagnostics/Recorder/IssueDemoRecorder.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorderPermissions.h"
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

// The real file system, with named operations made to fail the way a read-only folder would
// (tests run as root, where permissions refuse nothing).
class IssueDemoFileManagerDouble final : public IssueDemoFileManager {
public:
    // Makes every call of `operation` ("removeItem", "writeAtomically", "createDirectory",
    // "createLineFile") on a path ending in `pathSuffix` fail; an empty suffix matches every path.
    void fail(const QString &operation, const QString &pathSuffix = {}) { m_failures.append({operation, pathSuffix}); }
    QStringList removed;

    std::optional<IssueDemoFileStatus> status(const QString &path) const override { return m_real.status(path); }
    std::expected<QStringList, QString> contents(const QString &folder) const override { return m_real.contents(folder); }
    std::expected<void, QString> createDirectory(const QString &path) override
    {
        if (fails(QStringLiteral("createDirectory"), path))
            return std::unexpected(refusal());
        return m_real.createDirectory(path);
    }
    std::expected<void, QString> removeItem(const QString &path) override
    {
        if (fails(QStringLiteral("removeItem"), path))
            return std::unexpected(refusal());
        removed.append(QFileInfo(path).fileName());
        return m_real.removeItem(path);
    }
    std::expected<void, QString> writeAtomically(const QString &path, const QByteArray &bytes) override
    {
        if (fails(QStringLiteral("writeAtomically"), path))
            return std::unexpected(refusal());
        return m_real.writeAtomically(path, bytes);
    }
    std::expected<std::unique_ptr<IssueDemoLineFile>, QString> createLineFile(const QString &path) override
    {
        if (fails(QStringLiteral("createLineFile"), path))
            return std::unexpected(refusal());
        return m_real.createLineFile(path);
    }

    static QString refusal() { return QStringLiteral("Operation not permitted"); }

private:
    bool fails(const QString &operation, const QString &path) const
    {
        for (const auto &[name, suffix] : m_failures) {
            if (name == operation && path.endsWith(suffix))
                return true;
        }
        return false;
    }

    PosixIssueDemoFileManager m_real;
    QList<std::pair<QString, QString>> m_failures;
};

// The screen video seam: films nothing, gives the warnings a test sets when stopped.
class IssueDemoScreenRecordingFake final : public IssueDemoScreenRecording {
public:
    QCoro::Task<std::expected<QList<IssueDemoCaptureInfo>, QString>> start(QString, double) override
    {
        ++starts;
        co_return infos;
    }
    QCoro::Task<QStringList> stop() override
    {
        ++stops;
        co_return warnings;
    }

    QList<IssueDemoCaptureInfo> infos;
    QStringList warnings;
    int starts = 0;
    int stops = 0;
};

class IssueDemoPermissionsFake final : public IssueDemoRecorderPermissions {
public:
    void refresh() override { ++refreshes; }
    bool accessibilityGranted() const override { return accessibility; }
    bool screenRecordingGranted() const override { return screenRecording; }

    bool accessibility = true;
    bool screenRecording = true;
    int refreshes = 0;
};

// A line file whose writes fail while `failing` is set; keeps what was written.
class IssueDemoLineFileProbe final : public IssueDemoLineFile {
public:
    explicit IssueDemoLineFileProbe(std::shared_ptr<bool> failing, std::shared_ptr<int> syncs)
        : m_failing(std::move(failing)), m_syncs(std::move(syncs))
    {
    }
    std::expected<void, QString> write(const QByteArray &bytes) override
    {
        if (*m_failing)
            return std::unexpected(QStringLiteral("No space left on device"));
        lines.append(bytes);
        return {};
    }
    void synchronize() override { ++*m_syncs; }
    void close() override {}

    QByteArrayList lines;

private:
    std::shared_ptr<bool> m_failing;
    std::shared_ptr<int> m_syncs;
};

// A recorder over a temporary root, the Sim desktop and the virtual clock.
class IssueDemoRecorderFixture : public ::testing::Test {
protected:
    static constexpr char sessionName[] = "Vorazar-IssueDemo-2025-03-01-090507-1A2B3C4D";

    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        root = QDir(temporary.path()).filePath(QStringLiteral("data/Vorazar/Issue Demos"));
        environment.rootDirectory = root;
        environment.now = [this] { return startDate.addMSecs(qint64((scheduler.uptime() - 1000) * 1000)); };
        environment.createArchive = [this](QString source, QString destination) -> QCoro::Task<IssueDemoRecorder::ArchiveResult> {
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
        recorder = std::make_unique<IssueDemoRecorder>(
            IssueDemoRecorder::Dependencies{preferences, permissions, nullptr, files, screenRecording, desktop.workspace(),
                                            desktop.displays(), capture, scheduler, log, QStringLiteral("Vorazar")},
            environment);
        return *recorder;
    }

    // A session folder with its markers, opened for writing and recording, as a start leaves it.
    void openRecordingSession(bool includeWindowTitles = false)
    {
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
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QJsonObject> objects;
        for (const QByteArray &line : file.readAll().split('\n')) {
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
    std::optional<QString> archiveError;
    std::unique_ptr<IssueDemoRecorder> recorder;
};

} // namespace Vorazar::Testing
