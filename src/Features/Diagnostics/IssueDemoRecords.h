#pragma once

#include "Shared/JsonCoding.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <expected>
#include <optional>

namespace Vorazar {

struct Point;
struct Rect;

// The records of an issue-demo bundle. Each one turns into a JSON object whose keys are its field
// names; an absent optional leaves its key out, and a NaN or infinite number refuses the whole
// record (nonFiniteNumber) so nothing of it is written. fromJson() reads a missing optional key
// as absent and refuses a missing or mistyped required one.

// A rectangle in points, copied as stored (negative sizes stay negative).
struct IssueDemoRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    IssueDemoRect() = default;
    IssueDemoRect(double x, double y, double width, double height)
        : x(x)
        , y(y)
        , width(width)
        , height(height)
    {
    }
    explicit IssueDemoRect(const Rect &rect);

    bool operator==(const IssueDemoRect &) const = default;
    std::expected<QJsonObject, JsonCodingError> toJson() const;
    static std::expected<IssueDemoRect, JsonCodingError> fromJson(const QJsonObject &object);
};

struct IssueDemoPoint {
    double x = 0;
    double y = 0;

    IssueDemoPoint() = default;
    IssueDemoPoint(double x, double y)
        : x(x)
        , y(y)
    {
    }
    explicit IssueDemoPoint(const Point &point);

    bool operator==(const IssueDemoPoint &) const = default;
    std::expected<QJsonObject, JsonCodingError> toJson() const;
    static std::expected<IssueDemoPoint, JsonCodingError> fromJson(const QJsonObject &object);
};

// One line of timeline.jsonl.
struct IssueDemoEventRecord {
    QDateTime timestamp;
    qint64 elapsedMilliseconds = 0;
    QString category;
    QString name;
    QMap<QString, QString> details;

    bool operator==(const IssueDemoEventRecord &) const = default;
    std::expected<QJsonObject, JsonCodingError> toJson() const;
    static std::expected<IssueDemoEventRecord, JsonCodingError> fromJson(const QJsonObject &object);
};

// One window inside a window snapshot.
struct IssueDemoWindowRecord {
    qint32 processIdentifier = 0;
    QString appName;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> title;
    IssueDemoRect frameAccessibility;
    bool isMinimized = false;
    std::optional<quint32> windowIdentifier;

    // Keeps the title only when titles are included and it is not empty.
    static IssueDemoWindowRecord make(qint32 processIdentifier, QString appName,
                                      std::optional<QString> bundleIdentifier, const QString &title,
                                      IssueDemoRect frameAccessibility, bool isMinimized,
                                      std::optional<quint32> windowIdentifier, bool includeTitle);

    bool operator==(const IssueDemoWindowRecord &) const = default;
    std::expected<QJsonObject, JsonCodingError> toJson() const;
    static std::expected<IssueDemoWindowRecord, JsonCodingError> fromJson(const QJsonObject &object);
};

// One line of window-snapshots.jsonl.
struct IssueDemoWindowSnapshot {
    QDateTime timestamp;
    qint64 elapsedMilliseconds = 0;
    std::optional<QString> frontmostBundleIdentifier;
    IssueDemoPoint mouseLocationCocoa;
    QList<IssueDemoWindowRecord> windows;

    bool operator==(const IssueDemoWindowSnapshot &) const = default;
    std::expected<QJsonObject, JsonCodingError> toJson() const;
    static std::expected<IssueDemoWindowSnapshot, JsonCodingError> fromJson(const QJsonObject &object);
};

// One display in the manifest; the video fields are absent for a display that was not recorded.
struct IssueDemoDisplayRecord {
    quint32 displayIdentifier = 0;
    QString name;
    IssueDemoRect frameCocoa;
    IssueDemoRect visibleFrameCocoa;
    double scaleFactor = 1;
    std::optional<QString> videoFile;
    std::optional<qint64> videoWidth;
    std::optional<qint64> videoHeight;

    bool operator==(const IssueDemoDisplayRecord &) const = default;
    std::expected<QJsonObject, JsonCodingError> toJson() const;
    static std::expected<IssueDemoDisplayRecord, JsonCodingError> fromJson(const QJsonObject &object);
};

// The content of manifest.json.
struct IssueDemoManifest {
    struct App {
        QString name;
        QString version;
        QString build;
        QString bundleIdentifier;
        qint32 processIdentifier = 0;
        std::optional<QString> sourceCommit;
        std::optional<QString> displayVersion;
        bool operator==(const App &) const = default;
    };
    struct System {
        QString operatingSystem;
        QString hardwareModel;
        qint64 processorCount = 0;
        quint64 physicalMemoryBytes = 0;
        bool reduceMotionEnabled = false;
        bool operator==(const System &) const = default;
    };
    struct Permissions {
        bool accessibilityGranted = false;
        bool screenRecordingGranted = false;
        bool operator==(const Permissions &) const = default;
    };
    struct Privacy {
        bool includesScreenVideo = false;
        bool includesCursor = false;
        bool includesWindowTitles = false;
        bool includesMicrophoneAudio = false;
        bool includesRawKeystrokes = false;
        bool includesClipboardContents = false;
        bool uploadsAutomatically = false;
        bool operator==(const Privacy &) const = default;
    };

    qint64 schemaVersion = 1;
    QUuid sessionIdentifier;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    std::optional<double> durationSeconds;
    QString reproductionNotes;
    qint64 markerCount = 0;
    App app;
    System system;
    Permissions permissions;
    Privacy privacy;
    QList<IssueDemoDisplayRecord> displays;
    QMap<QString, QString> settings;
    QStringList captureWarnings;

    bool operator==(const IssueDemoManifest &) const = default;
    std::expected<QJsonObject, JsonCodingError> toJson() const;
    static std::expected<IssueDemoManifest, JsonCodingError> fromJson(const QJsonObject &object);
};

} // namespace Vorazar
