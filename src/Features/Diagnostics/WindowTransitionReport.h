#pragma once

#include "Features/Diagnostics/WindowTransitionIdentifier.h"
#include "Features/Diagnostics/WindowTransitionOutcome.h"
#include "Shared/Geometry.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// Durations of the proxy path, in seconds.
struct WindowTransitionPhases {
    std::optional<double> preflight;
    std::optional<double> capture;
    std::optional<double> stage;
    std::optional<double> presentation;

    bool operator==(const WindowTransitionPhases &) const = default;

    // Nothing when all four are absent.
    static std::optional<WindowTransitionPhases> make(std::optional<double> preflight, std::optional<double> capture,
                                                      std::optional<double> stage, std::optional<double> presentation);
};

// Seconds of the uptime clock.
struct WindowTransitionTimings {
    std::optional<double> preparation;
    std::optional<double> animationSubmission;
    std::optional<double> recovery;
    std::optional<double> total;
    std::optional<WindowTransitionPhases> phases;

    bool operator==(const WindowTransitionTimings &) const = default;
};

// Accessibility error codes of the last position and size writes.
struct WindowAccessibilityWriteErrors {
    std::int32_t position = 0;
    std::int32_t size = 0;

    bool operator==(const WindowAccessibilityWriteErrors &) const = default;
};

// The one report every window transition ends with.
struct WindowTransitionReport {
    WindowTransitionIdentifier transition;
    WindowPlacementOutcome placement = WindowPlacementOutcome::placed;
    WindowTransitionAnimationOutcome animation = WindowTransitionAnimationOutcome::noOp();
    WindowTransitionTimings timings;
    std::optional<Rect> targetFrame;
    std::optional<Rect> observedFrame;
    std::optional<bool> finalFrameVerified; // absent when either frame is missing
    bool diagnosticRecordingActive = false;
    std::optional<WindowAccessibilityWriteErrors> accessibilityWriteErrors;

    bool operator==(const WindowTransitionReport &) const = default;

    std::optional<WindowAnimationFailureReason> failureReason() const { return animation.reason(); }
    bool isAnimationFailure() const { return animation.isFailure(); }

    // The flat form reports travel in: snake-case keys to strings. Absent values leave their key
    // out; durations are milliseconds with one decimal, frames the rectangle text of events.
    QMap<QString, QString> diagnosticDetails() const;

    // Reads the flat form back; nothing when "transition_id", "placement" or "animation" is
    // missing or unreadable. Frames are not read back, durations come back rounded to 0.1 ms.
    static std::optional<WindowTransitionReport> fromDiagnosticDetails(const QMap<QString, QString> &details);

    // Every detail as key=value, sorted by key, joined by single spaces.
    QString logDescription() const;
};

void PrintTo(const WindowTransitionReport &report, std::ostream *os);

} // namespace Vorazar
