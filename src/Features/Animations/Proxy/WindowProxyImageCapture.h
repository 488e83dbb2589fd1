#pragma once

#include "Features/Animations/Proxy/WindowProxyCapturedImages.h"
#include "Platform/ScreenCapture.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>
#include <stop_token>

namespace Vorazar {

class ScreenCaptureActivityCoordinator;

// The stills of one proxy capture.
namespace WindowProxyImageCapture {

// The window still and every backdrop still at once, under one animation-capture reservation.
// With a shadow scale the shadow is measured on the window image. The first failing still fails
// the capture once the others have ended (backdrops are cancelled, then the window). A stop of
// the token cancels every still. The capture and the coordinator must outlive the task.
QCoro::Task<Platform::CaptureResult<CapturedImages>>
captureImages(Platform::ScreenCapture &capture, ScreenCaptureActivityCoordinator &coordinator,
              Platform::ContentFilter windowFilter, Platform::StreamConfiguration windowConfiguration,
              std::optional<double> shadowScale, QList<BackdropCapture> backdrops, std::stop_token stop);

// Backdrop stills alone (those put off until the stage is built), under one animation-capture
// reservation, in the order they finish; the first failure fails them all.
QCoro::Task<Platform::CaptureResult<QList<CapturedBackdrop>>>
captureBackdrops(Platform::ScreenCapture &capture, ScreenCaptureActivityCoordinator &coordinator,
                 QList<BackdropCapture> backdrops, std::stop_token stop);

} // namespace WindowProxyImageCapture

} // namespace Vorazar
