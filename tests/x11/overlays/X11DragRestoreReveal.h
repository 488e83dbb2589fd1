#pragma once

#include "Features/Animations/Proxy/WindowDragRestoreAnimator.h"

#include <QCoro/QCoroTask>

namespace Vorazar {

// Reveals the cover at the pointer and notes when the reveal has finished.
inline QCoro::Task<> revealCover(WindowDragRestoreAnimator &animator, bool *revealed)
{
    co_await animator.reveal(WindowDragRestoreMotion::Anchoring::pointer, 0);
    *revealed = true;
}

} // namespace Vorazar
