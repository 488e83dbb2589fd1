/*
 * Puts the proxy controller behind the commit gating interface, so that code writing window frames
 * can ask about coverage and source proofs without depending on the controller. Questions that
 * only read are const, while publishing coverage and refreshing the commit input are not. The gate
 * keeps no state of its own besides the weak pointer, so answers can change from one call to the
 * next.
 */
#pragma once

#include "Features/Animations/Proxy/WindowProxyCommitGating.h"

#include <memory>

namespace Vorazar {

class WindowProxyAnimationController;

// The commit gate of the proxy controller: every question goes to the controller's active
// stage. Holds the controller weakly; once it is gone every answer refuses.
class WindowProxyControllerCommitGate final : public WindowProxyCommitGating {
public:
    explicit WindowProxyControllerCommitGate(std::weak_ptr<WindowProxyAnimationController> controller);

    QList<Rect> uncoveredDisplayFrames() const override;
    double commitBackdropPadding() const override;
    bool canCommitFrame(const Rect &from, const Rect &to, WindowFrameWriteOrder order,
                        const std::stop_token &cancellation) const override;
    // The arguments are taken by value because the task can outlive the caller's own variables.
    QCoro::Task<bool> publishCommitCoverage(Rect from, Rect to, WindowFrameWriteOrder order,
                                            std::stop_token cancellation) override;
    bool hasPreparationCommitSourceProof(const std::stop_token &cancellation) const override;
    bool acceptsPreparationCommitSource(const std::optional<Rect> &observed, const Rect &expected,
                                        const Rect &destination, const QUuid &transitionID, std::uint32_t windowID,
                                        std::int32_t processIdentifier) const override;
    bool refreshPreparationCommitInput(const std::optional<Rect> &from, const Rect &expected, const Rect &destination,
                                       const QList<Rect> &pending, const QUuid &transitionID, std::uint32_t windowID,
                                       std::optional<std::int32_t> processIdentifier) override;

private:
    // Locked anew in each call, so holding a gate does not prolong the controller's life.
    std::weak_ptr<WindowProxyAnimationController> m_controller;
};

} // namespace Vorazar
