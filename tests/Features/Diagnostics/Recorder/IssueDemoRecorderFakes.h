#pragma once

#include "Features/Diagnostics/Recorder/IssueDemoFileManager.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorderPermissions.h"
#include "Features/Diagnostics/IssueDemoScreenRecording.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace Vorazar::Testing {

// The real file system, with named operations made to fail the way a read-only folder would
// (tests run as root, where permissions refuse nothing).
class IssueDemoFileManagerDouble final : public IssueDemoFileManager {
public:
    // Makes every call of `operation` ("removeItem", "writeAtomically", "createDirectory",
    // "createLineFile", "copyFile" by its destination) on a path ending in `pathSuffix` fail; an empty suffix matches every path.
    void fail(const QString &operation, const QString &pathSuffix = {}) { m_failures.append({operation, pathSuffix}); }
    void clearFailures() { m_failures.clear(); }
    QStringList removed;

    std::optional<IssueDemoFileStatus> status(const QString &path) const override { return m_real.status(path); }
    std::expected<QStringList, IssueDemoFileError> contents(const QString &folder) const override
    {
        return m_real.contents(folder);
    }
    std::expected<void, IssueDemoFileError> createDirectory(const QString &path) override
    {
        if (fails(QStringLiteral("createDirectory"), path))
            return std::unexpected(refusal());
        return m_real.createDirectory(path);
    }
    std::expected<void, IssueDemoFileError> removeItem(const QString &path) override
    {
        if (fails(QStringLiteral("removeItem"), path))
            return std::unexpected(refusal());
        removed.append(QFileInfo(path).fileName());
        return m_real.removeItem(path);
    }
    std::expected<void, IssueDemoFileError> writeAtomically(const QString &path, const QByteArray &bytes) override
    {
        if (fails(QStringLiteral("writeAtomically"), path))
            return std::unexpected(refusal());
        return m_real.writeAtomically(path, bytes);
    }
    std::expected<std::unique_ptr<IssueDemoLineFile>, IssueDemoFileError> createLineFile(const QString &path) override
    {
        if (fails(QStringLiteral("createLineFile"), path))
            return std::unexpected(refusal());
        return m_real.createLineFile(path);
    }

    std::expected<void, IssueDemoFileError> copyFile(const QString &source, const QString &destination) override
    {
        if (fails(QStringLiteral("copyFile"), destination))
            return std::unexpected(refusal());
        return m_real.copyFile(source, destination);
    }

    static IssueDemoFileError refusal() { return {EPERM}; }

private:
    bool fails(const QString &operation, const QString &path) const
    {
        for (const auto &[name, suffix] : m_failures) {
            // A pattern starting with "*" matches anywhere in the path (session names are random).
            const bool matches =
                suffix.startsWith(QLatin1Char('*')) ? path.contains(suffix.mid(1)) : path.endsWith(suffix);
            if (name == operation && matches)
                return true;
        }
        return false;
    }

    PosixIssueDemoFileManager m_real;
    QList<std::pair<QString, QString>> m_failures;
};

// The screen video seam: films nothing, gives the warnings a test sets when stopped and writes
// the videos' report a test sets, as the screen recorder does.
class IssueDemoScreenRecordingFake final : public IssueDemoScreenRecording {
public:
    QCoro::Task<std::expected<QList<IssueDemoCaptureInfo>, QString>> start(QString folder, double) override
    {
        ++starts;
        if (startError)
            co_return std::unexpected(*startError);
        outputDirectory = folder;
        co_return infos;
    }
    QCoro::Task<QStringList> stop() override
    {
        ++stops;
        if (videoReport) {
            QFile file(QDir(outputDirectory).filePath(QStringLiteral("video-diagnostics.json")));
            if (file.open(QIODevice::WriteOnly))
                file.write(*videoReport);
        }
        co_return warnings;
    }
    void setWriteFailureHandler(std::function<void(QString, QString)> handler) override
    {
        writeFailed = std::move(handler);
    }

    QString outputDirectory;
    // What the recorder gave setWriteFailureHandler; a test calls it as a failing video would.
    std::function<void(QString, QString)> writeFailed;
    std::optional<QByteArray> videoReport;
    QList<IssueDemoCaptureInfo> infos;
    std::optional<QString> startError;
    QStringList warnings;
    int starts = 0;
    int stops = 0;
};

class IssueDemoPermissionsFake final : public IssueDemoRecorderPermissions {
public:
    void refresh() override { ++refreshes; }
    bool accessibilityGranted() const override { return accessibility; }
    bool screenRecordingGranted() const override { return screenRecording; }
    bool screenRecordingIsAPermission() const override { return screenRecordingIsPermission; }

    bool accessibility = true;
    bool screenRecording = true;
    bool screenRecordingIsPermission = true;
    int refreshes = 0;
};

} // namespace Vorazar::Testing
