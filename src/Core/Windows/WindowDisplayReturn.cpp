#include "Core/Windows/WindowDisplayReturn.h"

namespace Vorazar::WindowDisplayReturn {

QCoro::Task<Left> leaveOnADisplay(std::shared_ptr<WindowAccessibilityExecutor> executor,
                                  WindowAccessibilityTarget target,
                                  std::function<std::optional<Rect>(const Rect &observed)> back, std::stop_token token)
{
    Left left;
    auto reading = executor->frame(target, token);
    left.observed = co_await reading;
    if (!left.observed)
        co_return left;
    left.back = back(*left.observed);
    if (!left.back || *left.back == *left.observed) {
        left.back.reset();
        co_return left;
    }
    // The position first: the window comes onto a display before it takes its size there.
    left.written = true;
    for (const WindowAccessibilityAttribute &attribute : {WindowAccessibilityAttribute::makePosition(left.back->origin),
                                                          WindowAccessibilityAttribute::makeSize(left.back->size)}) {
        auto writing = executor->write(attribute, target, token);
        left.written = co_await writing == Platform::AXError::success && left.written;
    }
    co_return left;
}

} // namespace Vorazar::WindowDisplayReturn
