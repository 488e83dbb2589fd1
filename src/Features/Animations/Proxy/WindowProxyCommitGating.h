#pragma once

#include "Features/Animations/WindowFrameWriteOrder.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <stop_token>

namespace Vorazar {

// What the window service asks of the proxy stage before it writes the real window's frame
// under it. Frames in accessibility space. Main thread only.
class WindowProxyCommitGating {
public:
    virtual ~WindowProxyCommitGating() = default;

    // The displays no surface of the active stage covers (every display without one).
    virtual QList<Rect> uncoveredDisplayFrames() const = 0;
    // The active stage's backdrop padding; 0 without one.
    virtual double commitBackdropPadding() const = 0;
    // The stage already hides every frame the write passes through.
    virtual bool canCommitFrame(const Rect &from, const Rect &to, WindowFrameWriteOrder order,
                                const std::stop_token &cancellation) const = 0;
    // Widens the stage over the write's frames and waits until it shows them; false when the
    // stage changed owner meanwhile or cannot show them.
    virtual QCoro::Task<bool> publishCommitCoverage(Rect from, Rect to, WindowFrameWriteOrder order,
                                                    std::stop_token cancellation) = 0;

    // The active stage belongs to the current operation and carries a prepared proxy's proof of
    // where its window was.
    virtual bool hasPreparationCommitSourceProof(const std::stop_token &cancellation) const = 0;
    // Whether an observed frame may start the commit of that prepared proxy.
    virtual bool acceptsPreparationCommitSource(const std::optional<Rect> &observed, const Rect &expected,
                                                const Rect &destination, const QUuid &transitionID,
                                                std::uint32_t windowID, std::int32_t processIdentifier) const = 0;
    // Re-checks a chosen source against the prepared proxy's proof (true when there is none).
    virtual bool refreshPreparationCommitInput(const std::optional<Rect> &from, const Rect &expected,
                                               const Rect &destination, const QList<Rect> &pending,
                                               const QUuid &transitionID, std::uint32_t windowID,
                                               std::optional<std::int32_t> processIdentifier) = 0;
};

} // namespace Vorazar
