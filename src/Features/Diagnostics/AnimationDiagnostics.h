#pragma once

#include "Features/Diagnostics/AnimationLogEnvironment.h"
#include "Shared/Logging.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <mutex>
#include <optional>

namespace Vorazar {

struct IssueDemoEvent;

// Writes the diagnostic events that belong in the animation event log, one JSON record per
// message in the "AnimationFailures" category: the render and capture milestones of the proxy
// and tiling paths, every finished transition whose report reads back, and the failures.
// Every member is safe to call from any thread; the environment is built once, on first use.
class AnimationDiagnostics {
public:
    using EnvironmentProvider = std::function<AnimationLogEnvironment()>;
    using WallClock = std::function<QDateTime()>;

    static constexpr int maximumValueLength = 256; // user-perceived characters
    static constexpr const char *schemaVersion = "1";

    // The environment is asked for once, at the first record. now dates the log records;
    // subsystem names the writer (the application's bundle identifier).
    explicit AnimationDiagnostics(LogSink &sink, EnvironmentProvider environment = &AnimationLogEnvironment::current,
                                  WallClock now = &QDateTime::currentDateTimeUtc, QString subsystem = {});

    AnimationDiagnostics(const AnimationDiagnostics &) = delete;
    AnimationDiagnostics &operator=(const AnimationDiagnostics &) = delete;

    // Logs the event's record when it belongs in the log, at level(event). "transition_completed"
    // is never logged. Forwards nowhere else.
    void record(const IssueDemoEvent &event);

    // The record text, or nothing when the event is not recorded or cannot be serialized.
    std::optional<QString> payload(const IssueDemoEvent &event);
    static std::optional<QString> payload(const IssueDemoEvent &event, const AnimationLogEnvironment &environment);

    static bool isRecorded(const IssueDemoEvent &event);
    static bool isFailure(const IssueDemoEvent &event);
    // Error for a failure, the default level otherwise. A move refused for an expected reason
    // (its frame cannot be set, no layout resolves, nothing has the focus) still counts as a
    // failed placement, but is the normal answer to its request and is logged at the default level.
    static LogLevel level(const IssueDemoEvent &event);

    // The 55 detail keys a record may carry, in their stored order.
    static const QStringList &allowedKeys();
    static bool isAllowedKey(const QString &key);
    // The first maximumValueLength grapheme clusters of text.
    static QString truncatedValue(const QString &text);

    const AnimationLogEnvironment &environment();

private:
    const Logger m_logger;
    const EnvironmentProvider m_environmentProvider;
    std::once_flag m_environmentOnce;
    AnimationLogEnvironment m_environment;
};

} // namespace Vorazar
