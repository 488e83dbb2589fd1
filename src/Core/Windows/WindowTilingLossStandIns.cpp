// Proofs that tiling participants are gone, and the groups a request may keep: part of
// WindowManagerService. This build proves no loss and keeps no group, so a run goes on with the
// group it has and a request never carries a stage to survivors; the successor hand-off that
// would take such requests declines them (WindowCommandStandIns.cpp).

#include "Core/Windows/WindowManagerService.h"

namespace Vorazar {

QCoro::Task<std::optional<WindowManagerService::RemovalProof>>
WindowManagerService::tilingPreparationRemovalProof(QList<WindowDescriptor>, Platform::Screen, QList<Rect>, QUuid,
                                                    int)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<std::uint32_t>>>
WindowManagerService::tilingPreparationClosureSurvivorWindowIDs(QList<WindowDescriptor>, Platform::Screen,
                                                                QList<Rect>, QUuid)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<std::uint32_t>>>
WindowManagerService::tilingPreparationMinimizedSurvivorWindowIDs(QList<WindowDescriptor>, Platform::Screen,
                                                                  QList<Rect>, QUuid)
{
    co_return std::nullopt;
}

QCoro::Task<bool> WindowManagerService::verifyTilingSurvivors(TilingSurvivorReservation, QList<std::optional<Rect>>,
                                                              Platform::Screen, QUuid, WindowTransitionIdentifier)
{
    co_return false;
}

std::optional<QList<WindowDescriptor>>
WindowManagerService::retainedTilingParticipants(std::optional<std::uint32_t>, const QList<WindowDescriptor> &)
{
    return std::nullopt;
}

std::optional<QList<WindowDescriptor>>
WindowManagerService::verifiedRetainedTilingWindows(const QList<WindowDescriptor> &, const QList<WindowDescriptor> &)
{
    return std::nullopt;
}

std::optional<QList<std::uint32_t>>
WindowManagerService::tilingSurvivorOrder(const QList<WindowDescriptor> &, const QList<WindowDescriptor> &,
                                          const std::function<void(QMap<QString, QString>)> &)
{
    return std::nullopt;
}

std::optional<WindowManagerService::TilingSurvivorReservation>
WindowManagerService::reserveTilingSurvivors(const QList<WindowDescriptor> &, const Platform::Screen &,
                                             const WindowTransitionIdentifier &)
{
    return std::nullopt;
}

} // namespace Vorazar
