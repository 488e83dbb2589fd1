#pragma once

#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Features/TilingAnimation/WindowTilingCaptures.h"
#include "Platform/Displays.h"
#include "Platform/ScreenCapture.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>

#include <cstdint>
#include <functional>
#include <stop_token>

namespace Vorazar {

class ScreenCaptureActivityCoordinator;

// The pictures of a tiling stage: the listing, the participants and the display in it, then the
// backdrop and every participant's still at once, each still under an animation capture of the
// coordinator. The first failing window still stops the others and the backdrop; a failing
// backdrop fails the preparation once the windows are done. A stop of the token stops every
// still. Pixel budgets: 16,000,000 for the backdrop, and 16,000,000 shared evenly by the windows.
namespace WindowTilingCapturePreparation {

using Item = WindowTilingAnimationController::Item;
using LoadCatalog = std::function<QCoro::Task<Platform::CaptureResult<Platform::ShareableContent>>(
    QSet<std::uint32_t> windowIDs, std::uint32_t displayID, std::stop_token stop)>;

inline constexpr std::int64_t backdropPixelBudget = 16'000'000;

// 16,000,000 divided evenly (whole pixels) by the number of windows; all of it for none.
std::int64_t windowPixelBudget(qsizetype windowCount);

// A window still: shadowless, unclipped and scaled to fit; a backdrop: the display with the
// shadows of the windows left on it, unclipped and scaled to fit.
Platform::StreamConfiguration captureConfiguration(int width, int height, bool isBackdrop);

struct Services {
    Platform::ScreenCapture &capture;
    ScreenCaptureActivityCoordinator &coordinator;
    LoadCatalog loadCatalog;
};

// The collaborators must outlive the task.
QCoro::Task<WindowTilingCaptureOutcome> capture(Services services, QList<Item> items, std::uint32_t displayID,
                                                Platform::Screen screen, std::stop_token stop);

} // namespace WindowTilingCapturePreparation

} // namespace Vorazar
