/*
 * Turns the issue-demo records into JSON objects and back. Each toJson() fills a writer member by
 * member and returns its result(); each fromJson() reads members through a reader and returns its
 * finish(). Both helpers keep the first error and carry on, so record code needs no check after
 * each member and the error comes out at the end. Nested records take the same path, so an error
 * deep in a list refuses every record around it. Keys are spelled out once for each direction, so
 * a renamed or added field has to change in both.
 */
#include "Features/Diagnostics/IssueDemoRecords.h"

#include "Shared/Geometry.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace Vorazar {

namespace {

// Builds one record object; the first error wins and later members are ignored.
class IssueDemoJsonWriter {
public:
    // A NaN or infinite value leaves the key out and notes the error, which later makes result()
    // refuse the whole record.
    void number(const QString &key, double value)
    {
        if (auto finite = JsonCoding::requireFinite(value); !finite)
            fail(finite.error());
        else
            m_object.insert(key, value);
    }
    // The value goes in as a 64-bit integer and not as a double, so a whole number past 2^53 keeps
    // its digits.
    void integer(const QString &key, qint64 value) { m_object.insert(key, value); }
    void string(const QString &key, const QString &value) { m_object.insert(key, value); }
    void boolean(const QString &key, bool value) { m_object.insert(key, value); }
    void date(const QString &key, const QDateTime &value) { m_object.insert(key, issueDemoDateText(value)); }
    // An empty map is still written, as an empty object, because the reader's strings() requires
    // the key.
    void strings(const QString &key, const QMap<QString, QString> &map)
    {
        QJsonObject object;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), it.value());
        m_object.insert(key, object);
    }
    // Takes the outcome of a nested toJson(), so its error becomes this record's error. A plain
    // QJsonObject converts to a successful outcome, which is how the manifest passes the parts
    // that cannot fail.
    void object(const QString &key, const std::expected<QJsonObject, JsonCodingError> &value)
    {
        if (!value)
            fail(value.error());
        else
            m_object.insert(key, *value);
    }
    // The first record that fails ends the loop before the key is inserted. An empty list is
    // written as an empty array, since the reader requires the key.
    template <typename Record>
    void array(const QString &key, const QList<Record> &records)
    {
        QJsonArray array;
        for (const Record &record : records) {
            auto value = record.toJson();
            if (!value)
                return fail(value.error());
            array.append(*value);
        }
        m_object.insert(key, array);
    }
    // In Qt 6 a QStringList is a QList<QString>, so the template above would match too. The plain
    // overload wins, and it has to, because QString has no toJson() for the template to call.
    void array(const QString &key, const QStringList &texts)
    {
        m_object.insert(key, QJsonArray::fromStringList(texts));
    }

    // Gives either the complete object or the error, never the members gathered before a failure.
    std::expected<QJsonObject, JsonCodingError> result() const
    {
        if (m_error)
            return std::unexpected(*m_error);
        return m_object;
    }

    // For example, 10:00:00.750 at two hours ahead of UTC ends up as 08:00:00Z. A time with
    // milliseconds therefore does not compare equal after a round trip.
    static QString issueDemoDateText(const QDateTime &value)
    {
        // Whole seconds in UTC with a Z: ISODate leaves milliseconds out.
        return value.toUTC().toString(Qt::ISODate);
    }

private:
    // Later errors are dropped, so the caller sees the failure nearest the start of the record.
    void fail(JsonCodingError error)
    {
        if (!m_error)
            m_error = error;
    }

    QJsonObject m_object;
    std::optional<JsonCodingError> m_error;
};

// Reads one record object; the first error wins, later reads give defaults.
class IssueDemoJsonReader {
public:
    explicit IssueDemoJsonReader(const QJsonObject &object)
        : m_object(object)
    {
    }

    // A failed read yields 0.0, which looks like a real value, so only finish() can tell whether
    // the record is usable.
    double number(const QString &key) { return take(JsonCoding::requireNumber(m_object, key), 0.0); }
    // Only a missing key counts as absent. A key that is present goes through the required read,
    // so a bad value is an error and not an absent number.
    std::optional<double> optionalNumber(const QString &key)
    {
        if (!m_object.contains(key))
            return std::nullopt;
        return number(key);
    }
    qint64 integer(const QString &key, qint64 lowest = std::numeric_limits<qint64>::min(),
                   qint64 highest = std::numeric_limits<qint64>::max())
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined())
            return failWith(JsonCodingError::missingMember, qint64(0));
        // Both calls give 0 for a value that is not a number, so the isDouble() test below is what
        // refuses the text "5". For 2.5, toInteger() gives 0, which differs from 2.5, so the
        // fraction is refused too. From 9.0e15 up a double has no fraction left to find, and the
        // limit of 9.2e18, just under 2^63, stops values such as 1e300 that toInteger() would also
        // turn into 0.
        const double asDouble = value.toDouble();
        const qint64 asInteger = value.toInteger();
        // A fraction or a value out of the field's range is the wrong type.
        // Past 2^53 the double is not exact, so only the integer is compared with the range.
        const bool exact = std::abs(asDouble) < 9.0e15 ? asDouble == double(asInteger) : std::abs(asDouble) < 9.2e18;
        if (!value.isDouble() || !exact || asInteger < lowest || asInteger > highest)
            return failWith(JsonCodingError::wrongType, qint64(0));
        return asInteger;
    }
    // A key that holds null is present, so it is refused as wrongType and does not read as absent.
    std::optional<qint64> optionalInteger(const QString &key, qint64 lowest = std::numeric_limits<qint64>::min(),
                                          qint64 highest = std::numeric_limits<qint64>::max())
    {
        if (!m_object.contains(key))
            return std::nullopt;
        return integer(key, lowest, highest);
    }
    QString string(const QString &key) { return take(JsonCoding::requireString(m_object, key), QString()); }
    std::optional<QString> optionalString(const QString &key)
    {
        if (!m_object.contains(key))
            return std::nullopt;
        return string(key);
    }
    bool boolean(const QString &key) { return take(JsonCoding::requireBool(m_object, key), false); }
    // Text without a zone marker is taken as local time; the writer's own text ends in Z and is
    // read as UTC.
    QDateTime date(const QString &key)
    {
        const QString text = string(key);
        // The error may also come from an earlier member. The record is refused either way, so the
        // text is not parsed.
        if (m_error)
            return {};
        QDateTime value = QDateTime::fromString(text, Qt::ISODate);
        if (!value.isValid())
            return failWith(JsonCodingError::wrongType, QDateTime());
        return value;
    }
    std::optional<QDateTime> optionalDate(const QString &key)
    {
        if (!m_object.contains(key))
            return std::nullopt;
        return date(key);
    }
    QUuid uuid(const QString &key)
    {
        const QString text = string(key);
        if (m_error)
            return {};
        const QUuid value = QUuid::fromString(text);
        // QUuid::fromString() gives a null id both for unreadable text and for a real all-zero id.
        // Only the exact all-zero text without braces may give null; other text that does is
        // refused.
        if (value.isNull() && text != QUuid().toString(QUuid::WithoutBraces))
            return failWith(JsonCodingError::wrongType, QUuid());
        return value;
    }
    QMap<QString, QString> strings(const QString &key)
    {
        QMap<QString, QString> map;
        const QJsonValue value = m_object.value(key);
        // Missing and mistyped are told apart here, since toObject() would turn both into an empty
        // object.
        if (value.isUndefined())
            return failWith(JsonCodingError::missingMember, map);
        if (!value.isObject())
            return failWith(JsonCodingError::wrongType, map);
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // One value that is not text, such as a number, discards the pairs read so far and
            // refuses the whole map.
            if (!it.value().isString())
                return failWith(JsonCodingError::wrongType, QMap<QString, QString>());
            map.insert(it.key(), it.value().toString());
        }
        return map;
    }
    // Record needs a default constructor and a static fromJson(). An error inside the nested
    // object becomes this reader's own, and the caller gets a default Record to carry on with.
    template <typename Record>
    Record object(const QString &key)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined())
            return failWith(JsonCodingError::missingMember, Record());
        if (!value.isObject())
            return failWith(JsonCodingError::wrongType, Record());
        return take(Record::fromJson(value.toObject()), Record());
    }
    template <typename Record>
    QList<Record> array(const QString &key)
    {
        QList<Record> records;
        // When the key cannot be read, the error is noted and the empty fallback skips the loop.
        const QJsonArray array = take(JsonCoding::requireArray(m_object, key), QJsonArray());
        for (const QJsonValue &element : array) {
            if (!element.isObject())
                return failWith(JsonCodingError::wrongType, QList<Record>());
            // A failed element is replaced by a default Record and the loop goes on; the noted
            // error still makes finish() refuse the result.
            records.append(take(Record::fromJson(element.toObject()), Record()));
        }
        return records;
    }
    QStringList texts(const QString &key)
    {
        QStringList texts;
        const QJsonArray array = take(JsonCoding::requireArray(m_object, key), QJsonArray());
        for (const QJsonValue &element : array) {
            // Checked for each element, because toString() on a value that is not text gives an
            // empty string with no sign of failure.
            if (!element.isString())
                return failWith(JsonCodingError::wrongType, QStringList());
            texts.append(element.toString());
        }
        return texts;
    }

    // A record has to leave through here, because failed reads have filled it with defaults such
    // as 0 and empty text that cannot be told from real values.
    template <typename Record>
    std::expected<Record, JsonCodingError> finish(Record record) const
    {
        if (m_error)
            return std::unexpected(*m_error);
        return record;
    }

private:
    // Unpacks the outcome of a read, or notes its error and gives the fallback. Both arguments
    // must agree on T, which is why a caller passes 0.0 and not 0 for a double.
    template <typename T>
    T take(std::expected<T, JsonCodingError> value, T fallback)
    {
        if (!value)
            return failWith(value.error(), std::move(fallback));
        return std::move(*value);
    }
    // Lets a read note its error and return in one statement. T comes from the fallback, hence
    // typed ones such as qint64(0).
    template <typename T>
    T failWith(JsonCodingError error, T fallback)
    {
        if (!m_error)
            m_error = error;
        return fallback;
    }

    QJsonObject m_object;
    std::optional<JsonCodingError> m_error;
};

} // namespace

// Defined here because the header only forward-declares Rect, and its members are needed.
IssueDemoRect::IssueDemoRect(const Rect &rect)
    : x(rect.origin.x)
    , y(rect.origin.y)
    , width(rect.size.width)
    , height(rect.size.height)
{
}

std::expected<QJsonObject, JsonCodingError> IssueDemoRect::toJson() const
{
    IssueDemoJsonWriter out;
    out.number(QStringLiteral("x"), x);
    out.number(QStringLiteral("y"), y);
    out.number(QStringLiteral("width"), width);
    out.number(QStringLiteral("height"), height);
    return out.result();
}

// If width cannot be read, rect holds 0 there for the moment, but finish() returns the error in
// place of the rectangle.
std::expected<IssueDemoRect, JsonCodingError> IssueDemoRect::fromJson(const QJsonObject &object)
{
    IssueDemoJsonReader in(object);
    IssueDemoRect rect;
    rect.x = in.number(QStringLiteral("x"));
    rect.y = in.number(QStringLiteral("y"));
    rect.width = in.number(QStringLiteral("width"));
    rect.height = in.number(QStringLiteral("height"));
    return in.finish(rect);
}

IssueDemoPoint::IssueDemoPoint(const Point &point)
    : x(point.x)
    , y(point.y)
{
}

std::expected<QJsonObject, JsonCodingError> IssueDemoPoint::toJson() const
{
    IssueDemoJsonWriter out;
    out.number(QStringLiteral("x"), x);
    out.number(QStringLiteral("y"), y);
    return out.result();
}

std::expected<IssueDemoPoint, JsonCodingError> IssueDemoPoint::fromJson(const QJsonObject &object)
{
    IssueDemoJsonReader in(object);
    IssueDemoPoint point;
    point.x = in.number(QStringLiteral("x"));
    point.y = in.number(QStringLiteral("y"));
    return in.finish(point);
}

std::expected<QJsonObject, JsonCodingError> IssueDemoEventRecord::toJson() const
{
    IssueDemoJsonWriter out;
    // The text holds whole seconds only, so events within the same second are told apart by
    // elapsedMilliseconds.
    out.date(QStringLiteral("timestamp"), timestamp);
    out.integer(QStringLiteral("elapsedMilliseconds"), elapsedMilliseconds);
    out.string(QStringLiteral("category"), category);
    out.string(QStringLiteral("name"), name);
    out.strings(QStringLiteral("details"), details);
    return out.result();
}

std::expected<IssueDemoEventRecord, JsonCodingError> IssueDemoEventRecord::fromJson(const QJsonObject &object)
{
    IssueDemoJsonReader in(object);
    IssueDemoEventRecord record;
    record.timestamp = in.date(QStringLiteral("timestamp"));
    record.elapsedMilliseconds = in.integer(QStringLiteral("elapsedMilliseconds"));
    record.category = in.string(QStringLiteral("category"));
    record.name = in.string(QStringLiteral("name"));
    // The key is required even when there are no details: an empty object is accepted, a missing
    // one is not.
    record.details = in.strings(QStringLiteral("details"));
    return in.finish(record);
}

IssueDemoWindowRecord IssueDemoWindowRecord::make(qint32 processIdentifier, QString appName,
                                                  std::optional<QString> bundleIdentifier, const QString &title,
                                                  IssueDemoRect frameAccessibility, bool isMinimized,
                                                  std::optional<quint32> windowIdentifier, bool includeTitle)
{
    IssueDemoWindowRecord record;
    record.processIdentifier = processIdentifier;
    record.appName = std::move(appName);
    record.bundleIdentifier = std::move(bundleIdentifier);
    // A window without a title and one whose title was held back give the same record, with no
    // title key in the JSON.
    if (includeTitle && !title.isEmpty())
        record.title = title;
    record.frameAccessibility = frameAccessibility;
    record.isMinimized = isMinimized;
    record.windowIdentifier = windowIdentifier;
    return record;
}

std::expected<QJsonObject, JsonCodingError> IssueDemoWindowRecord::toJson() const
{
    IssueDemoJsonWriter out;
    out.integer(QStringLiteral("processIdentifier"), processIdentifier);
    out.string(QStringLiteral("appName"), appName);
    if (bundleIdentifier)
        out.string(QStringLiteral("bundleIdentifier"), *bundleIdentifier);
    if (title)
        out.string(QStringLiteral("title"), *title);
    // A frame with a NaN height fails here, which refuses this window and, through array(), the
    // whole snapshot that lists it.
    out.object(QStringLiteral("frameAccessibility"), frameAccessibility.toJson());
    out.boolean(QStringLiteral("isMinimized"), isMinimized);
    if (windowIdentifier)
        out.integer(QStringLiteral("windowIdentifier"), *windowIdentifier);
    return out.result();
}

std::expected<IssueDemoWindowRecord, JsonCodingError> IssueDemoWindowRecord::fromJson(const QJsonObject &object)
{
    IssueDemoJsonReader in(object);
    IssueDemoWindowRecord record;
    // The range is checked before the cast. Without it 3000000000, above the qint32 maximum of
    // 2147483647, would wrap to -1294967296; with it the value is refused as wrongType.
    record.processIdentifier = qint32(in.integer(
        QStringLiteral("processIdentifier"), std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    record.appName = in.string(QStringLiteral("appName"));
    record.bundleIdentifier = in.optionalString(QStringLiteral("bundleIdentifier"));
    record.title = in.optionalString(QStringLiteral("title"));
    record.frameAccessibility = in.object<IssueDemoRect>(QStringLiteral("frameAccessibility"));
    record.isMinimized = in.boolean(QStringLiteral("isMinimized"));
    // The upper bound keeps the cast exact: 4294967296 would otherwise become 0. A refused value
    // does arrive here as 0, but the noted error stops the record in finish().
    if (auto identifier =
            in.optionalInteger(QStringLiteral("windowIdentifier"), 0, std::numeric_limits<quint32>::max()))
        record.windowIdentifier = quint32(*identifier);
    return in.finish(record);
}

std::expected<QJsonObject, JsonCodingError> IssueDemoWindowSnapshot::toJson() const
{
    IssueDemoJsonWriter out;
    out.date(QStringLiteral("timestamp"), timestamp);
    out.integer(QStringLiteral("elapsedMilliseconds"), elapsedMilliseconds);
    if (frontmostBundleIdentifier)
        out.string(QStringLiteral("frontmostBundleIdentifier"), *frontmostBundleIdentifier);
    out.object(QStringLiteral("mouseLocationCocoa"), mouseLocationCocoa.toJson());
    out.array(QStringLiteral("windows"), windows);
    return out.result();
}

std::expected<IssueDemoWindowSnapshot, JsonCodingError> IssueDemoWindowSnapshot::fromJson(const QJsonObject &object)
{
    IssueDemoJsonReader in(object);
    IssueDemoWindowSnapshot snapshot;
    snapshot.timestamp = in.date(QStringLiteral("timestamp"));
    snapshot.elapsedMilliseconds = in.integer(QStringLiteral("elapsedMilliseconds"));
    snapshot.frontmostBundleIdentifier = in.optionalString(QStringLiteral("frontmostBundleIdentifier"));
    snapshot.mouseLocationCocoa = in.object<IssueDemoPoint>(QStringLiteral("mouseLocationCocoa"));
    // An empty array reads as a snapshot without windows, while a missing key refuses the
    // snapshot.
    snapshot.windows = in.array<IssueDemoWindowRecord>(QStringLiteral("windows"));
    return in.finish(snapshot);
}

std::expected<QJsonObject, JsonCodingError> IssueDemoDisplayRecord::toJson() const
{
    IssueDemoJsonWriter out;
    out.integer(QStringLiteral("displayIdentifier"), displayIdentifier);
    out.string(QStringLiteral("name"), name);
    out.object(QStringLiteral("frameCocoa"), frameCocoa.toJson());
    out.object(QStringLiteral("visibleFrameCocoa"), visibleFrameCocoa.toJson());
    out.number(QStringLiteral("scaleFactor"), scaleFactor);
    // Each video field is left out on its own, so the code does not enforce that the three are
    // present together.
    if (videoFile)
        out.string(QStringLiteral("videoFile"), *videoFile);
    if (videoWidth)
        out.integer(QStringLiteral("videoWidth"), *videoWidth);
    if (videoHeight)
        out.integer(QStringLiteral("videoHeight"), *videoHeight);
    return out.result();
}

std::expected<IssueDemoDisplayRecord, JsonCodingError> IssueDemoDisplayRecord::fromJson(const QJsonObject &object)
{
    IssueDemoJsonReader in(object);
    IssueDemoDisplayRecord record;
    // The bounds 0 and 4294967295 refuse a negative or oversized number before the cast could wrap
    // it.
    record.displayIdentifier =
        quint32(in.integer(QStringLiteral("displayIdentifier"), 0, std::numeric_limits<quint32>::max()));
    record.name = in.string(QStringLiteral("name"));
    record.frameCocoa = in.object<IssueDemoRect>(QStringLiteral("frameCocoa"));
    record.visibleFrameCocoa = in.object<IssueDemoRect>(QStringLiteral("visibleFrameCocoa"));
    record.scaleFactor = in.number(QStringLiteral("scaleFactor"));
    record.videoFile = in.optionalString(QStringLiteral("videoFile"));
    record.videoWidth = in.optionalInteger(QStringLiteral("videoWidth"));
    record.videoHeight = in.optionalInteger(QStringLiteral("videoHeight"));
    return in.finish(record);
}

namespace {

// Returns a plain object and not an expected one, because it holds only text and an integer and so
// has no number that could be NaN or infinite.
QJsonObject issueDemoAppJson(const IssueDemoManifest::App &app)
{
    QJsonObject object{{QStringLiteral("name"), app.name},
                       {QStringLiteral("version"), app.version},
                       {QStringLiteral("build"), app.build},
                       {QStringLiteral("bundleIdentifier"), app.bundleIdentifier},
                       {QStringLiteral("processIdentifier"), app.processIdentifier}};
    if (app.sourceCommit)
        object.insert(QStringLiteral("sourceCommit"), *app.sourceCommit);
    if (app.displayVersion)
        object.insert(QStringLiteral("displayVersion"), *app.displayVersion);
    return object;
}

QJsonObject issueDemoSystemJson(const IssueDemoManifest::System &system)
{
    // The byte count is unsigned but JSON integers here are qint64. A count of 2^63 would turn
    // negative in a bare cast, so it is first capped at the qint64 maximum.
    return {{QStringLiteral("operatingSystem"), system.operatingSystem},
            {QStringLiteral("hardwareModel"), system.hardwareModel},
            {QStringLiteral("processorCount"), system.processorCount},
            {QStringLiteral("physicalMemoryBytes"),
             qint64(std::min<quint64>(system.physicalMemoryBytes, std::numeric_limits<qint64>::max()))},
            {QStringLiteral("reduceMotionEnabled"), system.reduceMotionEnabled}};
}

QJsonObject issueDemoPermissionsJson(const IssueDemoManifest::Permissions &permissions)
{
    return {{QStringLiteral("accessibilityGranted"), permissions.accessibilityGranted},
            {QStringLiteral("screenRecordingGranted"), permissions.screenRecordingGranted}};
}

// Writes the flags as they are stored, false ones included, because the reader requires each of
// these keys.
QJsonObject issueDemoPrivacyJson(const IssueDemoManifest::Privacy &privacy)
{
    return {{QStringLiteral("includesScreenVideo"), privacy.includesScreenVideo},
            {QStringLiteral("includesCursor"), privacy.includesCursor},
            {QStringLiteral("includesWindowTitles"), privacy.includesWindowTitles},
            {QStringLiteral("includesMicrophoneAudio"), privacy.includesMicrophoneAudio},
            {QStringLiteral("includesRawKeystrokes"), privacy.includesRawKeystrokes},
            {QStringLiteral("includesClipboardContents"), privacy.includesClipboardContents},
            {QStringLiteral("uploadsAutomatically"), privacy.uploadsAutomatically}};
}

} // namespace

std::expected<QJsonObject, JsonCodingError> IssueDemoManifest::toJson() const
{
    IssueDemoJsonWriter out;
    out.integer(QStringLiteral("schemaVersion"), schemaVersion);
    // Upper case without braces is the written form. Reading accepts either case, since
    // QUuid::fromString() ignores it.
    out.string(QStringLiteral("sessionIdentifier"), sessionIdentifier.toString(QUuid::WithoutBraces).toUpper());
    out.date(QStringLiteral("startedAt"), startedAt);
    if (endedAt)
        out.date(QStringLiteral("endedAt"), *endedAt);
    // An infinite or NaN duration refuses the whole manifest, whereas an absent one only leaves
    // the key out.
    if (durationSeconds)
        out.number(QStringLiteral("durationSeconds"), *durationSeconds);
    out.string(QStringLiteral("reproductionNotes"), reproductionNotes);
    out.integer(QStringLiteral("markerCount"), markerCount);
    // These four parts are plain objects, so object() cannot report an error for them.
    out.object(QStringLiteral("app"), issueDemoAppJson(app));
    out.object(QStringLiteral("system"), issueDemoSystemJson(system));
    out.object(QStringLiteral("permissions"), issueDemoPermissionsJson(permissions));
    out.object(QStringLiteral("privacy"), issueDemoPrivacyJson(privacy));
    // One display with a number that is not finite, for example in its frame, refuses the
    // manifest.
    out.array(QStringLiteral("displays"), displays);
    out.strings(QStringLiteral("settings"), settings);
    out.array(QStringLiteral("captureWarnings"), captureWarnings);
    return out.result();
}

namespace {

// The nested manifest records read through the same reader as the others.
struct IssueDemoAppReading {
    // The reader's object() needs a type whose fromJson() returns that same type. App has none, so
    // this wraps it, and the caller takes value out again.
    IssueDemoManifest::App value;
    static std::expected<IssueDemoAppReading, JsonCodingError> fromJson(const QJsonObject &object)
    {
        IssueDemoJsonReader in(object);
        IssueDemoAppReading app;
        app.value.name = in.string(QStringLiteral("name"));
        app.value.version = in.string(QStringLiteral("version"));
        app.value.build = in.string(QStringLiteral("build"));
        app.value.bundleIdentifier = in.string(QStringLiteral("bundleIdentifier"));
        // Range-checked like the window's processIdentifier, so the cast to qint32 cannot change
        // the number.
        app.value.processIdentifier =
            qint32(in.integer(QStringLiteral("processIdentifier"), std::numeric_limits<qint32>::min(),
                              std::numeric_limits<qint32>::max()));
        app.value.sourceCommit = in.optionalString(QStringLiteral("sourceCommit"));
        app.value.displayVersion = in.optionalString(QStringLiteral("displayVersion"));
        return in.finish(app);
    }
};

struct IssueDemoSystemReading {
    IssueDemoManifest::System value;
    static std::expected<IssueDemoSystemReading, JsonCodingError> fromJson(const QJsonObject &object)
    {
        IssueDemoJsonReader in(object);
        IssueDemoSystemReading system;
        system.value.operatingSystem = in.string(QStringLiteral("operatingSystem"));
        system.value.hardwareModel = in.string(QStringLiteral("hardwareModel"));
        system.value.processorCount = in.integer(QStringLiteral("processorCount"));
        // The lower bound of 0 matters for the cast: -1 would otherwise become
        // 18446744073709551615.
        system.value.physicalMemoryBytes = quint64(in.integer(QStringLiteral("physicalMemoryBytes"), 0));
        system.value.reduceMotionEnabled = in.boolean(QStringLiteral("reduceMotionEnabled"));
        return in.finish(system);
    }
};

struct IssueDemoPermissionsReading {
    IssueDemoManifest::Permissions value;
    static std::expected<IssueDemoPermissionsReading, JsonCodingError> fromJson(const QJsonObject &object)
    {
        IssueDemoJsonReader in(object);
        IssueDemoPermissionsReading permissions;
        permissions.value.accessibilityGranted = in.boolean(QStringLiteral("accessibilityGranted"));
        permissions.value.screenRecordingGranted = in.boolean(QStringLiteral("screenRecordingGranted"));
        return in.finish(permissions);
    }
};

struct IssueDemoPrivacyReading {
    IssueDemoManifest::Privacy value;
    static std::expected<IssueDemoPrivacyReading, JsonCodingError> fromJson(const QJsonObject &object)
    {
        IssueDemoJsonReader in(object);
        IssueDemoPrivacyReading privacy;
        // A missing flag is an error and does not quietly read as false, so a manifest that says
        // nothing about a kind of content is refused.
        privacy.value.includesScreenVideo = in.boolean(QStringLiteral("includesScreenVideo"));
        privacy.value.includesCursor = in.boolean(QStringLiteral("includesCursor"));
        privacy.value.includesWindowTitles = in.boolean(QStringLiteral("includesWindowTitles"));
        privacy.value.includesMicrophoneAudio = in.boolean(QStringLiteral("includesMicrophoneAudio"));
        privacy.value.includesRawKeystrokes = in.boolean(QStringLiteral("includesRawKeystrokes"));
        privacy.value.includesClipboardContents = in.boolean(QStringLiteral("includesClipboardContents"));
        privacy.value.uploadsAutomatically = in.boolean(QStringLiteral("uploadsAutomatically"));
        return in.finish(privacy);
    }
};

} // namespace

// Keys that are not asked for are ignored. Reading runs to the last member even after an error,
// and the error reported is the first in the order below.
std::expected<IssueDemoManifest, JsonCodingError> IssueDemoManifest::fromJson(const QJsonObject &object)
{
    IssueDemoJsonReader in(object);
    IssueDemoManifest manifest;
    // The version is read but not compared with anything, so a manifest with another number is
    // accepted if its members fit.
    manifest.schemaVersion = in.integer(QStringLiteral("schemaVersion"));
    manifest.sessionIdentifier = in.uuid(QStringLiteral("sessionIdentifier"));
    manifest.startedAt = in.date(QStringLiteral("startedAt"));
    manifest.endedAt = in.optionalDate(QStringLiteral("endedAt"));
    manifest.durationSeconds = in.optionalNumber(QStringLiteral("durationSeconds"));
    manifest.reproductionNotes = in.string(QStringLiteral("reproductionNotes"));
    manifest.markerCount = in.integer(QStringLiteral("markerCount"));
    // After a failed read, value is a default App, so taking it is valid in either case and
    // finish() still reports the error.
    manifest.app = in.object<IssueDemoAppReading>(QStringLiteral("app")).value;
    manifest.system = in.object<IssueDemoSystemReading>(QStringLiteral("system")).value;
    manifest.permissions = in.object<IssueDemoPermissionsReading>(QStringLiteral("permissions")).value;
    manifest.privacy = in.object<IssueDemoPrivacyReading>(QStringLiteral("privacy")).value;
    // Each display goes through IssueDemoDisplayRecord::fromJson(), so one bad display refuses the
    // manifest.
    manifest.displays = in.array<IssueDemoDisplayRecord>(QStringLiteral("displays"));
    manifest.settings = in.strings(QStringLiteral("settings"));
    manifest.captureWarnings = in.texts(QStringLiteral("captureWarnings"));
    return in.finish(manifest);
}

} // namespace Vorazar
