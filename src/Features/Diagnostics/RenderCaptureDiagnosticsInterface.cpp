/*
 * Counts render captures in and out and passes each finished one to the virtual record, leaving
 * the subclass to decide what becomes of it.
 */
#include "Features/Diagnostics/RenderCaptureDiagnosticsInterface.h"

#include "Shared/Format.h"

#include <algorithm>

namespace Vorazar {

void RenderCaptureDiagnosticsInterface::captureStarted(double now)
{
    ++activeCaptures;
    lastCaptureAt = now;
}

void RenderCaptureDiagnosticsInterface::captureFinished(double startedAt, double now, std::int64_t pixels,
                                                        const QString &result, int coalesced)
{
    // The count drops before record runs, so an implementation that reads it there no longer sees
    // this capture.
    activeCaptures = std::max(0, activeCaptures - 1);
    lastCaptureAt = now;
    record(QStringLiteral("render_capture_finished"),
           {{QStringLiteral("capture_ms"), Format::milliseconds(now - startedAt)},
            {QStringLiteral("render_pixels"), QString::number(pixels)},
            {QStringLiteral("result"), result},
            {QStringLiteral("coalesced"), QString::number(coalesced)}});
}

} // namespace Vorazar
