#pragma once

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Features/Animations/WindowFrameWrite.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar::WindowDisplayReturn {

// A window one road may have left on no display: read through the executor, and written back
// where `back` puts it (ScreenGeometry::broughtBackOnto, as the caller has it then; nothing while
// the window lies on a display, or once the caller is gone), through the one door
// (WindowFrameWrite::write). Every road that can end on a display change leaves its windows by
// this rule. Its writes are noted under `move`, the road's transition whose report follows them
// (none: no report does). `landing`, where writes still waiting at the window manager put the
// window, is judged in place of the frame read, and written even where the window still stands
// there (the waiting writes land first). The scheduler and the ledger must outlive the call.
struct Left {
    std::optional<Rect> observed; // nothing: the window could not be read
    std::optional<Rect> back; // where it was written, if it was
    bool written = false; // every write answered success
    // Where the window stands as far as is known: where it was written back once every write was
    // answered, else where it was read.
    std::optional<Rect> standing() const { return written ? back : observed; }
};
QCoro::Task<Left> leaveOnADisplay(Scheduler &scheduler, std::shared_ptr<WindowFrameWriteLedger> ledger,
                                  std::shared_ptr<WindowAccessibilityExecutor> executor,
                                  WindowAccessibilityTarget target,
                                  std::function<std::optional<Rect>(const Rect &observed)> back,
                                  std::stop_token token = {}, QUuid move = {},
                                  std::optional<Rect> landing = std::nullopt);

} // namespace Vorazar::WindowDisplayReturn
