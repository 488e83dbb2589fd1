#pragma once

#include "Features/Animations/WindowFrameWrite.h"
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Platform/AXError.h"
#include "Platform/WindowAccessibilityAttribute.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

namespace Vorazar {

class Scheduler;

// Moves the real windows of one tiling to their tiles under the stage: ordered position and size
// writes per window, a settle read of every window, up to four corrections, and one write toward
// a larger minimum size an application insists on. Windows are addressed by their index in the
// destination list; every read and write goes through the caller's closures. The scheduler must
// outlive the calls.
namespace WindowTilingPlacement {

inline constexpr std::uint64_t displayFrameNanoseconds = 16'666'667;
inline constexpr int settleReads = 5;
inline constexpr int corrections = 4;
inline constexpr int resizePolls = 5;

// The outcome of one verified write sequence.
struct CommitResult {
    bool completed = false;
    std::int32_t positionError = 0; // last failed position write, or -25204 for a refused resize check
    std::int32_t sizeError = 0;
    std::optional<Rect> observedFrame; // last frame a resize verification kept

    bool operator==(const CommitResult &) const = default;
};

// The closures of one window's write sequence.
struct CommitClosures {
    std::function<bool()> verifyResizeBeforePosition;
    std::function<bool()> isCurrent;
    std::function<QCoro::Task<std::optional<Rect>>()> read;
    std::function<QCoro::Task<Platform::AXError>(WindowAccessibilityAttribute)> write;
    std::function<void(Rect)> didObserve;
    // The frame the pending writes are to reach and the last frame read; true lets the position go.
    std::function<bool(Rect, std::optional<Rect>)> recoverUnverifiedResize;
    // The size the window takes for a requested one (its size steps, minimum and maximum), where
    // it can be told; none: sizes are compared as requested.
    std::function<QCoro::Task<std::optional<Size>>(Size)> roundedSize;
    // Where the one door notes what the writes asked: the move, and the window written.
    std::shared_ptr<WindowFrameWriteLedger> ledger;
    QUuid move;
    Platform::AXElement window;
};

// Writes the attributes through the one door (WindowFrameWrite::write): in order, 1 ms apart, a
// -25204 retried once and the other writes sent after it. Before a position that
// follows a resize on a system with other displays, and when verifyResizeBeforePosition() asks
// for it, polls up to five display frames until the resize has landed off the other displays
// (at the requested size, or at the size the window rounds it to).
QCoro::Task<CommitResult> commit(Scheduler &scheduler, QList<WindowAccessibilityAttribute> attributes, Rect source,
                                 Rect displayFrame, Rect constraintFrame, QList<Rect> otherDisplayFrames,
                                 CommitClosures closures, std::stop_token token = {});

struct RunGeometry {
    QList<Rect> destinations;
    Rect displayFrame;
    std::optional<Rect> visibleFrame; // absent: the display frame
    std::optional<Rect> appKitVisibleFrame; // for the minimum-size policy only
    // The frames already known (an absent entry: unreadable); absent: read them first.
    std::optional<QList<std::optional<Rect>>> preflightSources;
    QList<Rect> otherDisplayFrames;
};

struct RunClosures {
    std::function<bool()> isCurrent;
    std::function<bool()> verifyResizeBeforePosition;
    std::function<QCoro::Task<std::optional<Rect>>(qsizetype)> read;
    std::function<QCoro::Task<Platform::AXError>(qsizetype, WindowAccessibilityAttribute)> write;
    std::function<void(qsizetype, Rect)> didSubmit;
    std::function<void()> didSettleWrites;
    std::function<void(qsizetype, Rect)> didObserve;
    std::function<void(qsizetype, Rect, Rect)> willCorrect;
    std::function<bool(qsizetype, Rect, std::optional<Rect>)> recoverUnverifiedResize;
    std::function<void(qsizetype, std::optional<Rect>, bool, std::optional<WindowAccessibilityWriteErrors>)> didFinish;
    // Window i's size for a requested one, as it rounds it; none: sizes are compared as requested.
    std::function<QCoro::Task<std::optional<Size>>(qsizetype, Size)> roundedSize;
    // The one door's notes (WindowFrameWrite::write): the move, and window i.
    std::shared_ptr<WindowFrameWriteLedger> ledger;
    QUuid move;
    std::function<Platform::AXElement(qsizetype)> window;
};

// Places every window and answers how many were verified at their tile (at the tile's size as
// the window rounds it, or at the minimum-size frame their application kept). Early ends return 0 before the settle pass, else the count so
// far; writes already made stay.
QCoro::Task<int> run(Scheduler &scheduler, RunGeometry geometry, RunClosures closures, std::stop_token token = {});

} // namespace WindowTilingPlacement

} // namespace Vorazar
