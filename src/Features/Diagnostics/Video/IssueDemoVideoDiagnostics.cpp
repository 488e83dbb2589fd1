/*
 * Turns display video reports into JSON and reads them back. Writing runs from document through
 * toJson for one report at a time, and reading runs from fromDocument through fromJson. Both
 * directions stop at the first report that fails and return its error, so a caller gets the whole
 * list or none of it. Counts and the status code are range-checked on reading, while writing
 * checks that the elapsed times are finite.
 */
#include "Features/Diagnostics/Video/IssueDemoVideoDiagnostics.h"

#include <QJsonDocument>

#include <cmath>

namespace Vorazar {

namespace {

// Reads a number that must be whole and not negative, since JSON itself has one number type and
// would let fractions through. 3.0 comes back as 3, while 2.5 and -1 give wrongType.
std::expected<std::int64_t, JsonCodingError> videoDiagnosticsCount(const QJsonObject &object, const QString &key)
{
    auto number = JsonCoding::requireNumber(object, key);
    if (!number)
        return std::unexpected(number.error());
    if (*number < 0 || *number != std::trunc(*number))
        return std::unexpected(JsonCodingError::wrongType);
    return static_cast<std::int64_t>(*number);
}

} // namespace

std::expected<QJsonObject, JsonCodingError> IssueDemoVideoDiagnostics::toJson() const
{
    QJsonObject object;
    // The casts pick one QJsonValue constructor: an unsigned 32-bit value matches several equally
    // well, and std::int64_t need not be the same type as qint64.
    object.insert(QStringLiteral("displayIdentifier"), static_cast<qint64>(displayIdentifier));
    object.insert(QStringLiteral("fileName"), fileName);
    object.insert(QStringLiteral("receivedSamples"), static_cast<qint64>(receivedSamples));
    object.insert(QStringLiteral("skippedSamples"), static_cast<qint64>(skippedSamples));
    object.insert(QStringLiteral("backpressureDrops"), static_cast<qint64>(backpressureDrops));
    object.insert(QStringLiteral("writtenFrames"), static_cast<qint64>(writtenFrames));
    // A time without a value gets no key at all, which fromJson reads back as an empty optional.
    // Both are empty when no frame was written.
    for (const auto &[key, value] : {std::pair{QStringLiteral("firstFrameElapsedSeconds"), firstFrameElapsedSeconds},
                                     std::pair{QStringLiteral("lastFrameElapsedSeconds"), lastFrameElapsedSeconds}}) {
        if (!value)
            continue;
        // JSON has no notation for infinity or NaN, so such a time fails the report instead of
        // changing its meaning in the text.
        auto finite = JsonCoding::requireFinite(*value);
        if (!finite)
            return std::unexpected(finite.error());
        object.insert(key, *finite);
    }
    object.insert(QStringLiteral("writerStatus"), writerStatus);
    if (writerFailure)
        object.insert(QStringLiteral("writerFailure"), *writerFailure);
    if (streamFailure)
        object.insert(QStringLiteral("streamFailure"), *streamFailure);
    return object;
}

std::expected<IssueDemoVideoDiagnostics, JsonCodingError> IssueDemoVideoDiagnostics::fromJson(const QJsonObject &object)
{
    IssueDemoVideoDiagnostics report;
    // The fields are all read first and checked afterwards, so the order of the checks decides
    // which error is returned when several are bad.
    auto display = videoDiagnosticsCount(object, QStringLiteral("displayIdentifier"));
    auto fileName = JsonCoding::requireString(object, QStringLiteral("fileName"));
    auto received = videoDiagnosticsCount(object, QStringLiteral("receivedSamples"));
    auto skipped = videoDiagnosticsCount(object, QStringLiteral("skippedSamples"));
    auto drops = videoDiagnosticsCount(object, QStringLiteral("backpressureDrops"));
    auto written = videoDiagnosticsCount(object, QStringLiteral("writtenFrames"));
    auto status = videoDiagnosticsCount(object, QStringLiteral("writerStatus"));
    for (const auto *part : {&display, &received, &skipped, &drops, &written, &status})
        if (!*part)
            return std::unexpected(part->error());
    // Checked after the counts: a report with a bad fileName and a negative skippedSamples returns
    // the count's error.
    if (!fileName)
        return std::unexpected(fileName.error());
    // Only upper limits are needed, as negatives were refused above. Identifier 4294967295 passes
    // and 4294967296 does not; the cast below would wrap it to 0. Status 4 is the last code of
    // IssueDemoVideoWriter::Status, so a new code there needs a new limit here.
    if (*display > 0xffffffffLL || *status > 4)
        return std::unexpected(JsonCodingError::wrongType);
    report.displayIdentifier = static_cast<std::uint32_t>(*display);
    report.fileName = *fileName;
    report.receivedSamples = *received;
    report.skippedSamples = *skipped;
    report.backpressureDrops = *drops;
    report.writtenFrames = *written;
    report.writerStatus = static_cast<int>(*status);
    // Pairs each key with a pointer to its field, so the loop writes straight into the report. A
    // key left out keeps the field empty, but a key holding null counts as present and must pass
    // requireNumber.
    for (auto [key, field] : {std::pair{QStringLiteral("firstFrameElapsedSeconds"), &report.firstFrameElapsedSeconds},
                              std::pair{QStringLiteral("lastFrameElapsedSeconds"), &report.lastFrameElapsedSeconds}}) {
        if (!object.contains(key))
            continue;
        auto number = JsonCoding::requireNumber(object, key);
        if (!number)
            return std::unexpected(number.error());
        *field = *number;
    }
    // The same rule for the failure texts: absent means no failure was recorded, present must be a
    // string.
    for (auto [key, field] : {std::pair{QStringLiteral("writerFailure"), &report.writerFailure},
                              std::pair{QStringLiteral("streamFailure"), &report.streamFailure}}) {
        if (!object.contains(key))
            continue;
        auto text = JsonCoding::requireString(object, key);
        if (!text)
            return std::unexpected(text.error());
        *field = *text;
    }
    return report;
}

std::expected<QByteArray, JsonCodingError>
IssueDemoVideoDiagnostics::document(const QList<IssueDemoVideoDiagnostics> &reports)
{
    QJsonArray array;
    for (const auto &report : reports) {
        // One report that cannot be encoded fails the whole document. With no reports the result
        // is an empty array, which fromDocument reads back as an empty list.
        auto object = report.toJson();
        if (!object)
            return std::unexpected(object.error());
        array.append(*object);
    }
    // Qt keeps members sorted by key and leaves "/" plain, as the bundle's other documents.
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

std::expected<QList<IssueDemoVideoDiagnostics>, JsonCodingError>
IssueDemoVideoDiagnostics::fromDocument(const QByteArray &data)
{
    QJsonParseError parsing;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parsing);
    // Broken text and a well-formed document of the wrong shape give different errors: an unclosed
    // bracket is invalidJson, a lone object is notAnArray.
    if (parsing.error != QJsonParseError::NoError)
        return std::unexpected(JsonCodingError::invalidJson);
    if (!document.isArray())
        return std::unexpected(JsonCodingError::notAnArray);
    QList<IssueDemoVideoDiagnostics> reports;
    for (const QJsonValue &value : document.array()) {
        // toObject would turn a non-object into an empty object, and the error would then speak of
        // its fields instead of the element's type.
        if (!value.isObject())
            return std::unexpected(JsonCodingError::wrongType);
        auto report = fromJson(value.toObject());
        if (!report)
            return std::unexpected(report.error());
        reports.append(*report);
    }
    return reports;
}

} // namespace Vorazar
