/*
 * Turns log records into lines of compact JSON, appends them to a size-bounded file and reads them
 * back. A write encodes its line first, then opens the file, rotates it if needed and appends, all
 * under the mutex. A read copies the rotated and the current file into one text under the same
 * mutex, then walks, decodes and filters that copy without it. The helpers ending in Locked take
 * no lock themselves, so their caller must already hold m_mutex.
 */
#include "Shared/JsonLinesLogSink.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace Vorazar {

JsonLinesLogSink::JsonLinesLogSink(QString filePath, LogWriterIdentity identity, qint64 maxFileBytes)
    : m_filePath(std::move(filePath))
    , m_identity(std::move(identity))
    , m_maxFileBytes(maxFileBytes)
{
}

JsonLinesLogSink::~JsonLinesLogSink() = default;

// JSON escapes line breaks inside strings, so a message of several lines still fills one line of
// the file and '\n' can separate the records.
QByteArray JsonLinesLogSink::encodeLine(const LogRecord &record, const LogWriterIdentity &writer)
{
    QJsonObject object;
    // An undated record gets an empty time, which decodeLine() turns back into an invalid
    // timestamp.
    object.insert(QStringLiteral("time"),
                  record.timestamp.isValid() ? record.timestamp.toUTC().toString(Qt::ISODateWithMs) : QString());
    object.insert(QStringLiteral("subsystem"), record.subsystem);
    object.insert(QStringLiteral("category"), record.category);
    object.insert(QStringLiteral("level"), toString(record.level));
    object.insert(QStringLiteral("message"), record.message);
    object.insert(QStringLiteral("uid"), writer.userId);
    object.insert(QStringLiteral("exe"), writer.executable);
    object.insert(QStringLiteral("pid"), writer.processId);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Strict: a missing member, a wrong type, an unknown level or a malformed time rejects the whole
// line, so no half-filled record comes out.
std::optional<std::pair<LogRecord, LogWriterIdentity>> JsonLinesLogSink::decodeLine(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (const char *key : {"time", "subsystem", "category", "level", "message", "exe"}) {
        if (!object.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    // Qt reports every JSON number as a double, whole ones included.
    if (!object.value(QStringLiteral("uid")).isDouble() || !object.value(QStringLiteral("pid")).isDouble())
        return std::nullopt;
    const auto level = logLevelFromString(object.value(QStringLiteral("level")).toString());
    if (!level)
        return std::nullopt;

    LogRecord record;
    record.subsystem = object.value(QStringLiteral("subsystem")).toString();
    record.category = object.value(QStringLiteral("category")).toString();
    record.level = *level;
    record.message = object.value(QStringLiteral("message")).toString();
    const QString time = object.value(QStringLiteral("time")).toString();
    // Empty means undated and is accepted; text that is present must parse.
    if (!time.isEmpty()) {
        record.timestamp = QDateTime::fromString(time, Qt::ISODateWithMs);
        if (!record.timestamp.isValid())
            return std::nullopt;
        record.timestamp = record.timestamp.toUTC();
    }
    LogWriterIdentity writer;
    // A number that is not whole, such as 1.5, passes the type check above but gives -1, which no
    // identity from current() carries.
    writer.userId = object.value(QStringLiteral("uid")).toInteger(-1);
    writer.executable = object.value(QStringLiteral("exe")).toString();
    writer.processId = object.value(QStringLiteral("pid")).toInteger();
    return std::pair{record, writer};
}

// The file stays open between writes, so the folder and open work is done only for the first
// write, after a rotation and after a failure.
bool JsonLinesLogSink::openLocked()
{
    if (m_file.isOpen())
        return true;
    const QFileInfo info(m_filePath);
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return false;
        // Only a folder created here is narrowed to its owner; one that already exists keeps its
        // permissions.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    m_file.setFileName(m_filePath);
    // Unbuffered: each line goes out in one write on an O_APPEND descriptor.
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void JsonLinesLogSink::rotateLocked()
{
    // Closing comes first: an open descriptor would follow the renamed file, and openLocked()
    // would see it open and start no new one.
    m_file.close();
    // rename(2) replaces the old rotated file in one step; QFile::rename refuses to.
    std::rename(QFile::encodeName(m_filePath).constData(), QFile::encodeName(rotatedFilePath()).constData());
}

bool JsonLinesLogSink::write(const LogRecord &record)
{
    QByteArray line = encodeLine(record, m_identity);
    line.append('\n');
    std::lock_guard lock(m_mutex);
    if (!openLocked())
        return false;
    // With a limit of 100, a file of 90 bytes and a line of 20 rotate (110), while 80 and 20 stay
    // (exactly 100). An empty file never rotates, so a line longer than the limit is still written
    // whole. A limit of zero or less turns rotation off.
    if (m_maxFileBytes > 0 && m_file.size() > 0 && m_file.size() + line.size() > m_maxFileBytes) {
        rotateLocked();
        if (!openLocked())
            return false;
    }
    // A short write counts as a failure too.
    if (m_file.write(line) == line.size())
        return true;
    // A failed descriptor (disk full, file removed under us) is reopened on the next write.
    m_file.close();
    return false;
}

std::expected<JsonLinesLogSink::Snapshot, LogReadError> JsonLinesLogSink::snapshot() const
{
    std::lock_guard lock(m_mutex); // no rotation or write while the files are read
    Snapshot snapshot;
    // The rotated file holds the older lines, so it comes first; decode() relies on this order to
    // walk either way.
    for (const QString &path : {rotatedFilePath(), m_filePath}) {
        QFile file(path);
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly))
            return std::unexpected(LogReadError::unreadable);
        QByteArray text = file.readAll();
        if (!text.isEmpty() && !text.endsWith('\n'))
            text.append('\n'); // a torn last line stays a line of its own
        snapshot.text.append(text);
    }
    return snapshot; // no file yet: nothing was logged
}

QList<LogRecord> JsonLinesLogSink::decode(const Snapshot &snapshot, const LogReadQuery &query) const
{
    const QByteArrayView text(snapshot.text);
    const bool newestFirst = query.order == LogReadOrder::newestFirst;
    // Bounds of the lines not yet handed out: [front, back).
    qsizetype front = 0;
    qsizetype back = text.size();
    // Newest first takes lines off the back. For "a\nb\n", back is 4; dropping the final newline
    // gives end 3, the newline before it is at 1, so "b" is returned and back becomes 2. The next
    // call returns "a" and leaves back at 0, which ends the walk.
    auto nextLine = [&]() -> std::optional<QByteArrayView> {
        if (front >= back)
            return std::nullopt;
        if (newestFirst) {
            qsizetype end = back;
            if (text[end - 1] == '\n')
                --end;
            // The guard matters for an empty first line: end - 1 would be -1, which lastIndexOf()
            // takes as the end of the text.
            const qsizetype start = end > front ? text.lastIndexOf('\n', end - 1) + 1 : front;
            back = start;
            return text.sliced(std::max(start, front), end - std::max(start, front));
        }
        qsizetype end = text.indexOf('\n', front);
        if (end < 0 || end > back)
            end = back;
        const QByteArrayView line = text.sliced(front, end - front);
        front = end + 1;
        return line;
    };
    // collect() pulls lines one at a time, so those beyond its stopping point are never decoded.
    return query.collect([&]() -> std::optional<LogRecord> {
        while (const std::optional<QByteArrayView> line = nextLine()) {
            // A torn or foreign line is skipped; it does not end the reading.
            const auto decoded = decodeLine(line->trimmed());
            if (!decoded)
                continue;
            const auto &[record, writer] = *decoded;
            // The process id is not compared, so records from earlier runs of the same executable
            // are included.
            if (writer.userId != m_identity.userId || writer.executable != m_identity.executable)
                continue;
            return record;
        }
        return std::nullopt;
    });
}

std::expected<QList<LogRecord>, LogReadError> JsonLinesLogSink::readBack(const LogReadQuery &query) const
{
    const auto taken = snapshot();
    if (!taken)
        return std::unexpected(taken.error());
    return decode(*taken, query);
}

} // namespace Vorazar
