#pragma once

#include "Platform/ScreenCapture.h"

#include <QImage>
#include <QList>

#include <expected>
#include <optional>

namespace Vorazar {

// The pictures a tiling stage is built from: the display without the participants, and one
// still and one content filter per participant, in item order.
struct WindowTilingCaptures {
    QImage backdrop;
    QList<QImage> images;
    QList<Platform::ContentFilter> filters;
};

// Why a tiling capture preparation gave no pictures.
struct WindowTilingPreparationError {
    enum class Kind {
        // The listing could not be loaded.
        catalog,
        // The listing has no display with the stage's number.
        display,
        // The listing lacks a participant.
        window,
        // Stopped, or a size that gives no pixels.
        cancelled,
        // A still failed; `capture` says how.
        capture,
    };

    Kind kind = Kind::cancelled;
    Platform::CaptureError capture = Platform::CaptureError::cancelled;

    bool isCancellation() const
    {
        return kind == Kind::cancelled || (kind == Kind::capture && capture == Platform::CaptureError::cancelled);
    }
    bool operator==(const WindowTilingPreparationError &) const = default;
};

// The captures or why there are none; nothing when the deadline passed or the preparation was
// cancelled first.
using WindowTilingCaptureOutcome = std::expected<WindowTilingCaptures, WindowTilingPreparationError>;
using WindowTilingCaptureValue = std::optional<WindowTilingCaptureOutcome>;

} // namespace Vorazar
