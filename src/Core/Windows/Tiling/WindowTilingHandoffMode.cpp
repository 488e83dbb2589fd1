/*
 * Chooses how a request takes over from running tiling by testing flags in a fixed order, and
 * gives each choice its diagnostic text.
 */
#include "Core/Windows/Tiling/WindowTilingHandoffMode.h"

namespace Vorazar::WindowTilingHandoffMode {

Mode mode(bool tilingRuns, bool carried, bool survivorReservation, bool reusable)
{
    // A reserved stage wins even when reusable is also true; survivorReservation counts only here.
    if (carried)
        return survivorReservation ? Mode::survivorRetarget : Mode::exactRetarget;
    if (reusable)
        return Mode::preparationReuse;
    // tilingRuns decides only when nothing can be carried or reused.
    return tilingRuns ? Mode::drainedRebuild : Mode::freshCapture;
}

QString name(Mode mode)
{
    switch (mode) {
    case Mode::freshCapture:
        return QStringLiteral("fresh_capture");
    case Mode::exactRetarget:
        return QStringLiteral("exact_retarget");
    case Mode::survivorRetarget:
        return QStringLiteral("survivor_retarget");
    case Mode::preparationReuse:
        return QStringLiteral("preparation_reuse");
    case Mode::drainedRebuild:
        return QStringLiteral("drained_rebuild");
    }
    return {};
}

} // namespace Vorazar::WindowTilingHandoffMode
