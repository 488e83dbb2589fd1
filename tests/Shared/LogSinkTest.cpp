/*
 * Checks the path of a log record from the logger through a sink and back out by query, and how
 * the sink itself is chosen. The file sink gets the closest look: what it writes, whom it reads
 * back, its locking, its rotation and its independence from the locale. The in-memory sink has to
 * answer the same queries alike. Records carry fixed times counted in seconds from one base, so
 * that bounds and order can be stated exactly.
 */
#include "Shared/Format.h"
#include "Shared/Geometry.h"
#include "Shared/InMemoryLogSink.h"
#include "Shared/JournalLogSink.h"
#include "Shared/JsonLinesLogSink.h"
#include "Shared/LogSinkFactory.h"
#include "Shared/Logging.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include <clocale>
#include <string>
#include <thread>
#include <vector>

using namespace Vorazar;

namespace {

const QString subsystem = QStringLiteral(VORAZAR_BUNDLE_IDENTIFIER);

// Seconds count from a fixed base in UTC, so at(1) is written as 22:13:21 whatever the machine's
// time zone.
QDateTime at(qint64 seconds) { return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + seconds * 1000, Qt::UTC); }

LogRecord record(const QString &category, LogLevel level, const QString &message, qint64 seconds)
{
    return LogRecord{subsystem, category, level, message, at(seconds)};
}

// The defaults let a test write and read as one and the same writer; the filter test varies the
// user and the executable one at a time.
LogWriterIdentity writer(qint64 uid = 1000, const QString &exe = QStringLiteral("/usr/bin/vorazar"))
{
    return LogWriterIdentity{uid, exe, 42};
}

class JsonLinesLogSinkTest : public ::testing::Test {
protected:
    // Only the temporary directory exists at first. The folders below it do not, so the first
    // write has to create them.
    QString path() const { return m_dir.filePath(QStringLiteral("state/vorazar/log.jsonl")); }
    QTemporaryDir m_dir;
};

// The C and Qt locales switched to German for one test, restored afterwards. This machine may have
// no German C locale installed; then only the Qt locale changes.
class GermanLocale {
public:
    // The Qt locale is taken in the initializer list, before the body replaces the default.
    GermanLocale()
        : m_qtLocale(QLocale())
    {
        // With a null argument setlocale only asks. Its answer may be overwritten by the next
        // call, so it is copied before the switch.
        if (const char *current = std::setlocale(LC_ALL, nullptr))
            m_cLocale = current;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The second name is tried only if the first fails; when both fail the C locale stays as
        // it was.
        m_cSwitched = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE");
    }
    // Restoring in the destructor also covers a failed ASSERT, which leaves the test early. Both
    // locales are process-wide and would otherwise leak into later tests.
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, m_cLocale.c_str());
        QLocale::setDefault(m_qtLocale);
    }
    bool cLocaleSwitched() const { return m_cSwitched; }

private:
    QLocale m_qtLocale;
    // Stands in if the current locale could not be read.
    std::string m_cLocale = "C";
    bool m_cSwitched = false;
};

} // namespace

TEST_F(JsonLinesLogSinkTest, RecordsReadBackByCategoryAndTime)
{
    JsonLinesLogSink sink(path(), writer());
    // Quotes, backslashes, a real line break and non-ASCII letters in one message. It is compared
    // as a whole record below, so writing and reading must lose nothing.
    const LogRecord tricky =
        record("AnimationFailures", LogLevel::error, R"({"event":"proxy_failure","path":"a\/b"} line
two "quoted" ünïcode)",
               3);
    EXPECT_TRUE(sink.write(record("AnimationFailures", LogLevel::defaultLevel, "first", 1)));
    EXPECT_TRUE(sink.write(record("Windowing", LogLevel::info, "other category", 2)));
    EXPECT_TRUE(sink.write(tricky));
    // Differs from the matching records in its subsystem, to show that the category alone does not
    // let a record through.
    EXPECT_TRUE(
        sink.write(LogRecord{"app.vorazar.Other", "AnimationFailures", LogLevel::fault, "other subsystem", at(4)}));
    EXPECT_TRUE(sink.write(record("AnimationFailures", LogLevel::fault, "last", 5)));

    const auto all = sink.readBack(QStringLiteral("AnimationFailures"), QDateTime());
    ASSERT_TRUE(all.has_value());
    // Five were written; the other category and the other subsystem drop out.
    ASSERT_EQ(all->size(), 3);
    EXPECT_EQ(all->at(0).message, "first");
    EXPECT_EQ(all->at(1), tricky);
    EXPECT_EQ(all->at(2).level, LogLevel::fault);

    // Strictly after the bound, as the event log's clearing mark needs.
    const auto later = sink.readBack(QStringLiteral("AnimationFailures"), at(3));
    ASSERT_TRUE(later.has_value());
    ASSERT_EQ(later->size(), 1);
    EXPECT_EQ(later->at(0).message, "last");

    // Naming the subsystem reaches the record that the short form of readBack left out.
    const auto other = sink.readBack(LogReadQuery{"app.vorazar.Other", "AnimationFailures", {}});
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->size(), 1);

    // One line per record, whatever the message holds.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The line break inside the tricky message must have been escaped, or there would be six.
    EXPECT_EQ(file.readAll().count('\n'), 5);
    // Neither the group nor others may read the log, as messages can hold private details of the
    // session.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

TEST_F(JsonLinesLogSinkTest, ReadBackKeepsOnlyOwnUserAndExecutableAndSkipsBrokenLines)
{
    // Three writers share one file: the second differs from the first only in its user, the third
    // only in its executable.
    JsonLinesLogSink(path(), writer(1000)).write(record("Windowing", LogLevel::info, "mine", 1));
    JsonLinesLogSink(path(), writer(1001)).write(record("Windowing", LogLevel::info, "other user", 2));
    JsonLinesLogSink(path(), writer(1000, "/opt/rival")).write(record("Windowing", LogLevel::info, "other exe", 3));
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("not json\n");
        // Valid JSON, but its time cannot be parsed and other fields are absent.
        file.write("{\"time\":\"x\",\"level\":\"info\"}\n");
        file.write("{\"time\":\"2023-11-14T22:13:24.000Z\",\"subsystem\":\"app.vorazar.Vorazar\",\"catego");
        // Ends the torn piece, so that the next record starts on a line of its own.
        file.write("\n"); // a line torn by a crash mid-write
    }
    JsonLinesLogSink sink(path(), writer(1000));
    sink.write(record("Windowing", LogLevel::info, "mine again", 4));

    const auto read = sink.readBack(QStringLiteral("Windowing"), QDateTime());
    ASSERT_TRUE(read.has_value());
    // Records on both sides of the broken lines come back, so a bad line is skipped and does not
    // end the read.
    ASSERT_EQ(read->size(), 2);
    EXPECT_EQ(read->at(0).message, "mine");
    EXPECT_EQ(read->at(1).message, "mine again");
}

// The animation event log reads newest first from now back to its bound, within an entry limit;
// the issue-demo export reads every category oldest first from a start date. Each sink answers
// both the same way.
TEST_F(JsonLinesLogSinkTest, EverySinkKeepsTheQuerysOrderRangeAndLimit)
{
    const QString failures = QStringLiteral("AnimationFailures");
    const QString windowing = QStringLiteral("Windowing");
    // The two categories alternate unevenly, so a limit applied before the category filter would
    // give a different answer.
    const QList<LogRecord> written = {
        record(failures, LogLevel::info, "a", 1),  record(windowing, LogLevel::info, "w", 2),
        record(failures, LogLevel::info, "b", 3),  record(failures, LogLevel::info, "c", 4),
        record(windowing, LogLevel::info, "x", 5), record(failures, LogLevel::info, "d", 6),
    };
    struct Case {
        const char *name;
        LogReadQuery query;
        QStringList expected;
    };
    const auto newest = LogReadOrder::newestFirst;
    const auto oldest = LogReadOrder::oldestFirst;
    // After the subsystem and category come the lower bound, the upper bound, the order and the
    // limit. The lower bound is exclusive and the upper inclusive: from at(1) to at(4), newest
    // first, gives c (4) and b (3) but not a (1). An empty category means every category. The
    // limit counts in the order asked for, so newest first with 2 gives d and c, not b and a.
    const Case cases[] = {
        {"one category, oldest first", {subsystem, failures}, {"a", "b", "c", "d"}},
        {"newest first", {subsystem, failures, {}, {}, newest}, {"d", "c", "b", "a"}},
        {"newest first within a limit", {subsystem, failures, {}, {}, newest, 2}, {"d", "c"}},
        {"newest first from a time back to a bound", {subsystem, failures, at(1), at(4), newest}, {"c", "b"}},
        {"every category from a date, oldest first", {subsystem, {}, at(1), {}, oldest}, {"w", "b", "c", "x", "d"}},
        {"every category within a limit", {subsystem, {}, {}, {}, oldest, 3}, {"a", "w", "b"}},
        {"until a time, oldest first", {subsystem, {}, {}, at(3), oldest}, {"a", "w", "b"}},
    };
    JsonLinesLogSink jsonLines(path(), writer());
    InMemoryLogSink inMemory;
    for (const LogRecord &r : written) {
        jsonLines.write(r);
        inMemory.write(r);
    }
    // Both are read through the common interface, so the same cases run unchanged against each.
    const std::pair<const char *, const LogSink *> sinks[] = {{"JSON lines", &jsonLines}, {"in memory", &inMemory}};
    for (const auto &[sinkName, sink] : sinks) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(sinkName) + ": " + c.name);
            const auto read = sink->readBack(c.query);
            ASSERT_TRUE(read.has_value());
            QStringList messages;
            for (const LogRecord &r : *read)
                messages.append(r.message);
            EXPECT_EQ(messages, c.expected);
        }
    }
}

// A bounded read stops asking the log for entries where its answer is complete, rather than
// walking the whole log (the journal hands them out one by one).
TEST(LogReadQuery, CollectingStopsAtTheRangeOrTheLimit)
{
    struct Case {
        const char *name;
        LogReadQuery query;
        int expectedRecords;
        int expectedAsked;
    };
    const QString category = QStringLiteral("AnimationFailures");
    const auto newest = LogReadOrder::newestFirst;
    const auto oldest = LogReadOrder::oldestFirst;
    // The entry that ends a range has to be fetched to be recognised: with the bound at 7, entries
    // 10, 9 and 8 are kept and the fourth request meets 7 and stops. A limit needs no such extra
    // request, so 2 records take 2 requests. Without either, the eleventh request finds the source
    // empty.
    const Case cases[] = {
        // Ten entries handed out newest first (seconds 10 down to 1), or oldest first (1 up to 10).
        {"newest first, bound at 7", {subsystem, category, at(7), {}, newest}, 3, 4},
        {"newest first, limit 2", {subsystem, category, {}, {}, newest, 2}, 2, 2},
        {"oldest first, until 3", {subsystem, category, {}, at(3), oldest}, 3, 4},
        {"oldest first, no bound", {subsystem, category, {}, {}, oldest}, 10, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        const auto read = c.query.collect([&]() -> std::optional<LogRecord> {
            // Compares the count before raising it, so ten calls deliver an entry and the eleventh
            // reports the end.
            if (asked++ >= 10)
                return std::nullopt;
            // The count is already raised here: the first call has asked at 1 and gives second 10
            // for newest first, or second 1 for oldest first.
            const qint64 second = c.query.order == newest ? 10 - (asked - 1) : asked;
            return record(category, LogLevel::info, QString::number(second), second);
        });
        EXPECT_EQ(read.size(), c.expectedRecords);
        EXPECT_EQ(asked, c.expectedAsked);
    }
}

TEST_F(JsonLinesLogSinkTest, AReadHoldsTheWriteLockOnlyForItsSnapshot)
{
    // The last argument limits the file's size in bytes. At 200 these few records already force
    // rotations.
    JsonLinesLogSink sink(path(), writer(), 200);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(sink.write(record("Windowing", LogLevel::info, QStringLiteral("before %1").arg(i), i)));
    const auto snapshot = sink.snapshot();
    ASSERT_TRUE(snapshot.has_value());
    // The lock is free again before the decoding: writes, rotations included, go on meanwhile.
    for (int i = 3; i < 6; ++i)
        ASSERT_TRUE(sink.write(record("Windowing", LogLevel::info, QStringLiteral("during %1").arg(i), i)));
    const LogReadQuery query{subsystem, QStringLiteral("Windowing")};
    QStringList decoded;
    for (const LogRecord &r : sink.decode(*snapshot, query))
        decoded.append(r.message);
    // Only the last record from before is certain to be there, since rotation may already have
    // dropped the earlier ones.
    EXPECT_TRUE(decoded.endsWith(QStringLiteral("before 2"))) << decoded.join(", ").toStdString();
    // Decoding works on what the snapshot took, not on the files as they are by now.
    EXPECT_FALSE(decoded.join(' ').contains(QStringLiteral("during"))) << "the snapshot is of its moment";
    const auto now = sink.readBack(query);
    ASSERT_TRUE(now.has_value());
    // A fresh read does see the later writes, so their absence above comes from the snapshot and
    // not from failed writes.
    EXPECT_EQ(now->last().message, QStringLiteral("during 5"));
}

TEST_F(JsonLinesLogSinkTest, NothingLoggedYetReadsEmpty)
{
    JsonLinesLogSink sink(path(), writer());
    const auto read = sink.readBack(QStringLiteral("Windowing"), QDateTime());
    // A log that does not exist yet is an empty answer, not a read error.
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->isEmpty());
    EXPECT_FALSE(QFile::exists(path())); // construction and reading create nothing
}

TEST_F(JsonLinesLogSinkTest, ConcurrentWritersLoseNoLine)
{
    JsonLinesLogSink sink(path(), writer());
    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The sink is shared by reference and outlives the threads, which are joined below; the
        // thread number is copied because the loop goes on changing it.
        workers.emplace_back([&sink, t] {
            for (int i = 0; i < perThread; ++i)
                sink.write(record("Performance", LogLevel::debug, QStringLiteral("t%1-%2").arg(t).arg(i), i));
        });
    }
    for (auto &worker : workers)
        worker.join();

    const auto read = sink.readBack(QStringLiteral("Performance"), QDateTime());
    ASSERT_TRUE(read.has_value());
    QSet<QString> messages;
    for (const auto &r : *read)
        messages.insert(r.message);
    // A line mixed up with another would be skipped as broken and show up here as too few of the
    // 800. The set of distinct messages then rules out that a repeated line makes up for a lost
    // one.
    EXPECT_EQ(read->size(), threads * perThread);
    EXPECT_EQ(messages.size(), threads * perThread);
}

TEST_F(JsonLinesLogSinkTest, FileIsBoundedByRotation)
{
    // The extra byte is the line's newline. Every message written below is also three characters
    // long, so each line has this size and exactly ten fit into a file.
    const qint64 lineBytes =
        JsonLinesLogSink::encodeLine(record("Windowing", LogLevel::info, "m00", 0), writer()).size() + 1;
    JsonLinesLogSink sink(path(), writer(), lineBytes * 10);
    // Records 0 to 9 fill the first file, and 10 moves it aside. Record 20 does the same with 10
    // to 19, which replaces the oldest ten, and 20 to 24 stay in the current file. The number is
    // padded to two digits to keep the lines equally long.
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(
            sink.write(record("Windowing", LogLevel::info, QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), i)));

    EXPECT_LE(QFile(path()).size(), lineBytes * 10);
    EXPECT_LE(QFile(sink.rotatedFilePath()).size(), lineBytes * 10);
    // The two newest files remain: records 10 to 24, in order.
    const auto read = sink.readBack(QStringLiteral("Windowing"), QDateTime());
    ASSERT_TRUE(read.has_value());
    // Ten from the rotated file and five from the current one, read as one log.
    ASSERT_EQ(read->size(), 15);
    EXPECT_EQ(read->first().message, "m10");
    EXPECT_EQ(read->last().message, "m24");
}

TEST_F(JsonLinesLogSinkTest, LogLineUnderGermanLocaleKeepsDecimalPoints)
{
    // Declared before the sink, so the locales are restored only after the sink is gone.
    GermanLocale german;
    if (!german.cLocaleSwitched()) {
        // No German C locale on this machine: only Qt's default locale is German here.
        ASSERT_EQ(QLocale().toString(8.5), QStringLiteral("8,5"));
    }
    JsonLinesLogSink sink(path(), writer());
    // Both 180.25 and 775.75 are exact ties and go to the even digit: 180.2 and 775.8.
    const QString message = QStringLiteral("{\"duration_ms\":\"%1\",\"target_frame\":\"%2\"}")
                                .arg(Format::fixed(180.25, 1), Format::rect(Rect(0.5, 25, 600, 775.75)));
    ASSERT_TRUE(sink.write(record("AnimationFailures", LogLevel::defaultLevel, message, 1)));

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray line = file.readAll();
    // The message is itself JSON inside a JSON string, so its quotes stand escaped in the file.
    EXPECT_TRUE(line.contains(R"(\"duration_ms\":\"180.2\")")) << line.constData();
    EXPECT_TRUE(line.contains("x=0.5,y=25.0,w=600.0,h=775.8")) << line.constData();
    EXPECT_TRUE(line.contains("\"time\":\"2023-11-14T22:13:21.000Z\"")) << line.constData();

    const auto read = sink.readBack(QStringLiteral("AnimationFailures"), QDateTime());
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 1);
    // Reading takes the escapes off again and gives back the message as it was passed in.
    EXPECT_EQ(read->first().message, message);
    EXPECT_EQ(read->first().timestamp, at(1));
}

TEST(InMemoryLogSink, ReadBackFiltersLikeTheSystemLog)
{
    InMemoryLogSink sink;
    sink.write(record("Windowing", LogLevel::info, "a", 1));
    sink.write(record("Pointer", LogLevel::info, "b", 2));
    sink.write(record("Windowing", LogLevel::error, "c", 3));
    // records() hands out everything written, without the filter that readBack applies.
    EXPECT_EQ(sink.records().size(), 3);
    const auto read = sink.readBack(QStringLiteral("Windowing"), at(1));
    ASSERT_TRUE(read.has_value());
    // Record a lies exactly on the bound and is left out, and b has another category.
    ASSERT_EQ(read->size(), 1);
    EXPECT_EQ(read->first().message, "c");
}

TEST(Logger, WritesRecordsDatedByItsClock)
{
    InMemoryLogSink sink;
    // The clock is passed in, so the record's time can be compared exactly.
    Logger logger(sink, subsystem, LogCategory::issueDemo, [] { return at(7); });
    logger.error("recording failed");
    logger.notice("recording started");
    const auto records = sink.records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0], record("IssueDemo", LogLevel::error, "recording failed", 7));
    // A notice has no level of its own and is stored at the default level.
    EXPECT_EQ(records[1].level, LogLevel::defaultLevel);
}

TEST(Logging, CategoriesAreNamedAfterTheBundleIdentifier)
{
    EXPECT_STREQ(lcWindowing().categoryName(), "app.vorazar.Vorazar.Windowing");
    EXPECT_STREQ(lcAnimationFailures().categoryName(), "app.vorazar.Vorazar.AnimationFailures");
    EXPECT_STREQ(lcPlacementEnvironment().categoryName(), "app.vorazar.Vorazar.PlacementEnvironment");
    // A fixed count, so adding or removing a category has to be matched here.
    EXPECT_EQ(LogCategory::all().size(), 9);
    for (const auto level : {LogLevel::debug, LogLevel::info, LogLevel::defaultLevel, LogLevel::error, LogLevel::fault})
        EXPECT_EQ(logLevelFromString(toString(level)), level);
    EXPECT_EQ(toString(LogLevel::defaultLevel), "default");
    // An unknown name gives no level rather than falling back to a default one.
    EXPECT_EQ(logLevelFromString("warning"), std::nullopt);
}

TEST(LogSinkFactory, JournalOnlyWhenBuiltInAndRunning)
{
    // The first flag says whether journal support is built in, the second whether the journal
    // runs. Either one missing leads to the JSON lines file.
    EXPECT_EQ(chooseSystemLogSink(true, true), SystemLogSinkKind::journal);
    EXPECT_EQ(chooseSystemLogSink(true, false), SystemLogSinkKind::jsonLines);
    EXPECT_EQ(chooseSystemLogSink(false, true), SystemLogSinkKind::jsonLines);

    QTemporaryDir dir;
    // Nothing exists at the socket path in the fresh directory, so the journal counts as not
    // running even on a machine that has one.
    const auto sink = makeSystemLogSink({dir.filePath("no-journal-socket"), dir.filePath("log.jsonl")});
    // The cast gives null for any other kind of sink, which the assertion below catches before the
    // pointer is used.
    const auto *jsonLines = dynamic_cast<const JsonLinesLogSink *>(sink.get());
    ASSERT_NE(jsonLines, nullptr);
    EXPECT_EQ(jsonLines->filePath(), dir.filePath("log.jsonl"));

    // Syslog numbers its priorities downwards in severity, and 3 is its error level.
    EXPECT_EQ(JournalLogSink::syslogPriority(LogLevel::error), 3);
    if (!JournalLogSink::isCompiledIn()) {
        // Without journal support a read reports an error, so that it cannot be taken for an empty
        // log.
        EXPECT_EQ(JournalLogSink().readBack("Windowing", QDateTime()), std::unexpected(LogReadError::unsupported));
    }
}

TEST(LogSinkFactory, JsonLinesPathFollowsXdgState)
{
    EXPECT_EQ(jsonLinesLogPath("/var/state", "/home/u"), "/var/state/vorazar/log.jsonl");
    EXPECT_EQ(jsonLinesLogPath("", "/home/u"), "/home/u/.local/state/vorazar/log.jsonl");
    // The XDG rules accept only absolute paths, so a relative value is ignored just like an empty
    // one.
    EXPECT_EQ(jsonLinesLogPath("relative/state", "/home/u"), "/home/u/.local/state/vorazar/log.jsonl");
}
