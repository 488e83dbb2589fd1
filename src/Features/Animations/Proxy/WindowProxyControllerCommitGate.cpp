#include "Features/Animations/Proxy/WindowProxyControllerCommitGate.h"

#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

namespace Vorazar {

WindowProxyControllerCommitGate::WindowProxyControllerCommitGate(std::weak_ptr<WindowProxyAnimationController> controller)
    : m_controller(std::move(controller))
{
}

QList<Rect> WindowProxyControllerCommitGate::uncoveredDisplayFrames() const
{
    const auto controller = m_controller.lock();
    return controller ? controller->uncoveredDisplayFrames() : QList<Rect>{};
}

double WindowProxyControllerCommitGate::commitBackdropPadding() const
{
    const auto controller = m_controller.lock();
    return controller ? controller->commitBackdropPadding() : 0;
}

bool WindowProxyControllerCommitGate::canCommitFrame(const Rect &from, const Rect &to, WindowFrameWriteOrder order,
                                                     const std::stop_token &cancellation) const
{
    const auto controller = m_controller.lock();
    return controller && controller->canCommitFrame(from, to, order, cancellation);
}

QCoro::Task<bool> WindowProxyControllerCommitGate::publishCommitCoverage(Rect, Rect, WindowFrameWriteOrder)
{
    co_return false;
}

bool WindowProxyControllerCommitGate::hasPreparationCommitSourceProof(const std::stop_token &) const
{
    return false;
}

bool WindowProxyControllerCommitGate::acceptsPreparationCommitSource(const std::optional<Rect> &, const Rect &,
                                                                     const Rect &, const QUuid &, std::uint32_t,
                                                                     std::int32_t) const
{
    return false;
}

bool WindowProxyControllerCommitGate::refreshPreparationCommitInput(const std::optional<Rect> &, const Rect &,
                                                                    const Rect &, const QList<Rect> &, const QUuid &,
                                                                    std::uint32_t, std::optional<std::int32_t>)
{
    return !m_controller.expired();
}

} // namespace Vorazar
