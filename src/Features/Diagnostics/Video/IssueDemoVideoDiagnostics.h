#pragma once

#include "Shared/JsonCoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>

namespace Vorazar {

// What one display's capture delivered and what its writer made of it; one element of
// video-diagnostics.json, whose keys are the field names (absent optionals left out).
struct IssueDemoVideoDiagnostics {
    std::uint32_t displayIdentifier = 0;
    QString fileName;
    // Samples offered while the sink accepted samples.
    std::int64_t receivedSamples = 0;
    // Offered samples that were not fit to be written.
    std::int64_t skippedSamples = 0;
    // Fit samples dropped because the writer was not ready for more.
    std::int64_t backpressureDrops = 0;
    std::int64_t writtenFrames = 0;
    // Seconds from the session start to the first and the latest written frame.
    std::optional<double> firstFrameElapsedSeconds;
    std::optional<double> lastFrameElapsedSeconds;
    // The writer's status code: 0 unknown, 1 writing, 2 completed, 3 failed, 4 cancelled.
    int writerStatus = 0;
    std::optional<QString> writerFailure;
    std::optional<QString> streamFailure;

    bool operator==(const IssueDemoVideoDiagnostics &) const = default;

    std::expected<QJsonObject, JsonCodingError> toJson() const;
    static std::expected<IssueDemoVideoDiagnostics, JsonCodingError> fromJson(const QJsonObject &object);

    // The whole file: the reports as one array, indented, keys sorted.
    static std::expected<QByteArray, JsonCodingError> document(const QList<IssueDemoVideoDiagnostics> &reports);
    // Reads the whole file back.
    static std::expected<QList<IssueDemoVideoDiagnostics>, JsonCodingError> fromDocument(const QByteArray &data);
};

} // namespace Vorazar
