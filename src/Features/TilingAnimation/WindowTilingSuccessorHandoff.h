#pragma once

#include "Features/Diagnostics/WindowTransitionIdentifier.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace Vorazar {

namespace WindowTilingSuccessorHandoff {

// The identity a successor request runs under: the requested one, superseding the previous
// identity unless both are the same transition.
std::optional<WindowTransitionIdentifier>
replacementTransition(const std::optional<WindowTransitionIdentifier> &requested,
                      const std::optional<WindowTransitionIdentifier> &previous);

// How a successor's hand-off ended: its request was started, or it gave up.
enum class Ending {
    finished,
    abandoned,
};

// The steps of a successor once the predecessor drained and publication was checked.
struct Steps {
    std::function<bool()> isCurrent;
    // True when the live stage went on to the successor as it is.
    std::function<bool()> carryStage;
    std::function<QCoro::Task<>()> revealSettledStage;
    std::function<QCoro::Task<bool>()> validateColdSuccessor;
    std::function<void()> retireStage;
    std::function<void()> runSuccessor;
};

// A published stage is carried (then the successor runs) or else revealed; an unpublished one is
// left as it is. Then the survivors are proved again cold, the stage retired and the successor
// run. Abandoned whenever the successor is no longer current between the steps.
QCoro::Task<Ending> run(bool publicationVerified, Steps steps);

} // namespace WindowTilingSuccessorHandoff

} // namespace Vorazar
