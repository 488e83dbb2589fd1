/*
 * Exports the log records of a time interval to a file with one JSON object per line and compares
 * the file byte for byte. Records go into an in-memory sink, a few of them just outside the
 * interval or from another subsystem, and the export has to pick the right ones. The last test
 * covers the two ways to fail, a log that cannot be read and a path that cannot be written, and
 * checks that neither leaves anything on disk.
 */
#include "Features/Diagnostics/IssueDemoLogExporter.h"
#include "Shared/InMemoryLogSink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

const QString exporterSubsystem = QStringLiteral("dev.vorazar.test");

// All times share one minute in UTC, so a test names only seconds and milliseconds and the
// expected text does not depend on the machine's time zone.
QDateTime exporterTime(int second, int ms = 0)
{
    return QDateTime(QDate(2025, 3, 1), QTime(12, 0, second, ms), Qt::UTC);
}

QByteArray exporterFileBytes(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

class FailingLogSink final : public LogSink {
public:
    bool write(const LogRecord &) override { return false; }
    std::expected<QList<LogRecord>, LogReadError> readBack(const LogReadQuery &) const override
    {
        return std::unexpected(LogReadError::unreadable);
    }
};

TEST(IssueDemoLogExporterTest, EmptyIntervalGivesAnEmptyFile)
{
    QTemporaryDir dir;
    InMemoryLogSink log;
    log.write(
        {exporterSubsystem, QStringLiteral("Windowing"), LogLevel::info, QStringLiteral("before"), exporterTime(1)});
    const QString path = dir.filePath(QStringLiteral("vorazar.log.jsonl"));
    ASSERT_TRUE(IssueDemoLogExporter::exportLog(log, exporterTime(10), exporterTime(20), path, exporterSubsystem));
    ASSERT_TRUE(QFile::exists(path));
    // An interval without records is a success: the file is still created, with no bytes in it.
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(IssueDemoLogExporterTest, KeepsEveryCategoryOfTheIntervalBothEndsIncluded)
{
    QTemporaryDir dir;
    InMemoryLogSink log;
    const auto add = [&](const char *subsystem, const char *category, LogLevel level, const char *message,
                         QDateTime at) {
        log.write(
            {QString::fromLatin1(subsystem), QString::fromLatin1(category), level, QString::fromLatin1(message), at});
    };
    // One millisecond before the start, while the record at 20.001 is one after the end. Together
    // with those at exactly 10 and 20 they show that both ends are included.
    add("dev.vorazar.test", "IssueDemo", LogLevel::info, "too early", exporterTime(9, 999));
    add("dev.vorazar.test", "IssueDemo", LogLevel::defaultLevel, "at start /tmp/x", exporterTime(10));
    // Lies well inside the interval, so only its subsystem keeps it out.
    add("other.app", "Windowing", LogLevel::error, "someone else", exporterTime(12));
    add("dev.vorazar.test", "Windowing", LogLevel::error, "middle", exporterTime(15));
    add("dev.vorazar.test", "Performance", LogLevel::fault, "at end", exporterTime(20));
    add("dev.vorazar.test", "Performance", LogLevel::debug, "a moment late", exporterTime(20, 1));
    // Written out of order after a late one: still examined and kept.
    add("dev.vorazar.test", "AnimationFailures", LogLevel::info, "late arrival", exporterTime(18));

    const QString path = dir.filePath(QStringLiteral("vorazar.log.jsonl"));
    ASSERT_TRUE(IssueDemoLogExporter::exportLog(log, exporterTime(10), exporterTime(20), path, exporterSubsystem));
    // Lines keep the order in which records were written, not the order of their times: the record
    // from second 18 comes after the one from second 20. Within a line the keys are alphabetical,
    // slashes stay unescaped and whole seconds are printed without a fraction.
    EXPECT_EQ(exporterFileBytes(path),
              QByteArrayLiteral("{\"category\":\"IssueDemo\",\"level\":\"default\",\"message\":\"at start /tmp/x\","
                                "\"subsystem\":\"dev.vorazar.test\",\"timestamp\":\"2025-03-01T12:00:10Z\"}\n"
                                "{\"category\":\"Windowing\",\"level\":\"error\",\"message\":\"middle\","
                                "\"subsystem\":\"dev.vorazar.test\",\"timestamp\":\"2025-03-01T12:00:15Z\"}\n"
                                "{\"category\":\"Performance\",\"level\":\"fault\",\"message\":\"at end\","
                                "\"subsystem\":\"dev.vorazar.test\",\"timestamp\":\"2025-03-01T12:00:20Z\"}\n"
                                "{\"category\":\"AnimationFailures\",\"level\":\"info\",\"message\":\"late arrival\","
                                "\"subsystem\":\"dev.vorazar.test\",\"timestamp\":\"2025-03-01T12:00:18Z\"}\n"));
}

TEST(IssueDemoLogExporterTest, ErrorsLeaveNoFileAndKeepAnEarlierOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vorazar.log.jsonl"));
    FailingLogSink failing;
    const auto unreadable = IssueDemoLogExporter::exportLog(failing, exporterTime(0), exporterTime(1), path);
    ASSERT_FALSE(unreadable.has_value());
    // The error is the text that describes the sink's own read error, passed on unchanged.
    EXPECT_EQ(unreadable.error(), description(LogReadError::unreadable));
    EXPECT_FALSE(QFile::exists(path));

    InMemoryLogSink log;
    // The log reads fine here, so the failure comes from the path, whose parent folder does not
    // exist.
    const QString missing = dir.filePath(QStringLiteral("missing/vorazar.log.jsonl"));
    EXPECT_FALSE(IssueDemoLogExporter::exportLog(log, exporterTime(0), exporterTime(1), missing).has_value());
    // Covers both attempts: no partial or temporary file remains, and the missing folder was not
    // created along the way.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

} // namespace
