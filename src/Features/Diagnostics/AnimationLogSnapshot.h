#pragma once

#include "Features/Diagnostics/AnimationLogEvent.h"
#include "Shared/LogSink.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

#include <expected>
#include <functional>
#include <optional>
#include <stop_token>

namespace Vorazar {

// One query of the animation event log.
struct AnimationLogSnapshot {
    QList<AnimationLogEvent> events; // newest first
    // The system log could not be read: only this launch's records were.
    bool currentLaunchOnly = false;
    // The query stopped at one of its limits, so older records may exist.
    bool reachedLimit = false;

    bool operator==(const AnimationLogSnapshot &) const = default;
};

enum class AnimationLogReadError {
    cancelled,
    unsupported, // neither log can be read back
    unreadable, // a log exists but could not be read
};

QString toString(AnimationLogReadError error);
AnimationLogReadError animationLogReadError(LogReadError error);

using AnimationLogLoadResult = std::expected<AnimationLogSnapshot, AnimationLogReadError>;

// Reads the log after the clearing mark (none: no mark). Ends as cancelled when the token stops.
using AnimationLogLoad =
    std::function<QCoro::Task<AnimationLogLoadResult>(std::optional<QDateTime> after, std::stop_token token)>;

} // namespace Vorazar
