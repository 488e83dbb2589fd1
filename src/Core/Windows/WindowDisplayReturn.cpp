/*
 * Reads where the window stands, asks the caller's `back` where it belongs, and writes that frame
 * if there is one. The work suspends at the read and again at the write. An early return hands
 * back what is known so far, with the members of `Left` that were not reached still empty.
 */
#include "Core/Windows/WindowDisplayReturn.h"

namespace Vorazar::WindowDisplayReturn {

QCoro::Task<Left> leaveOnADisplay(Scheduler &scheduler, std::shared_ptr<WindowFrameWriteLedger> ledger,
                                  std::shared_ptr<WindowAccessibilityExecutor> executor,
                                  WindowAccessibilityTarget target,
                                  std::function<std::optional<Rect>(const Rect &observed)> back, std::stop_token token,
                                  QUuid move, std::optional<Rect> landing)
{
    Left left;
    auto reading = executor->frame(target, token);
    left.observed = co_await reading;
    if (!left.observed)
        co_return left;
    left.back = back(landing.value_or(*left.observed));
    // The answer is cleared when the window already stands there, so that a filled `back` tells
    // the caller a write was made.
    if (!left.back || (!landing && *left.back == *left.observed)) {
        left.back.reset();
        co_return left;
    }
    // The position first: the window comes onto a display before it takes its size there.
    WindowFrameWrite::Closures closures;
    closures.write = [executor, target, token](WindowAccessibilityAttribute attribute) {
        return executor->write(attribute, target, token);
    };
    // `back` has been asked once and is not consulted again; from here a stop comes through
    // `token`.
    closures.isCurrent = [] { return true; };
    auto writing = WindowFrameWrite::write(scheduler, std::move(ledger),
                                           {move,
                                            target.element,
                                            *left.back,
                                            {WindowAccessibilityAttribute::makePosition(left.back->origin),
                                             WindowAccessibilityAttribute::makeSize(left.back->size)}},
                                           std::move(closures), token);
    left.written = (co_await writing).completed;
    co_return left;
}

} // namespace Vorazar::WindowDisplayReturn
