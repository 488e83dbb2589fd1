/*
 * Names the frame statuses of a stream and wraps a CaptureError as an ErrorChain, the error type
 * the stream interfaces report.
 */
#include "Platform/ScreenStream.h"

namespace Vorazar::Platform {

QString toString(ScreenFrameStatus status)
{
    switch (status) {
    case ScreenFrameStatus::complete:
        return QStringLiteral("complete");
    case ScreenFrameStatus::idle:
        return QStringLiteral("idle");
    case ScreenFrameStatus::blank:
        return QStringLiteral("blank");
    case ScreenFrameStatus::suspended:
        return QStringLiteral("suspended");
    case ScreenFrameStatus::started:
        return QStringLiteral("started");
    case ScreenFrameStatus::stopped:
        return QStringLiteral("stopped");
    }
    return QStringLiteral("unknown");
}

ErrorChain errorChain(CaptureError error)
{
    // The code is the enumerator's position in CaptureError, so cancelled is 0 and failed is 5;
    // reordering the enumerators changes the codes.
    return ErrorChain(QString::fromLatin1(screenCaptureErrorDomain), static_cast<std::int64_t>(error),
                      description(error));
}

} // namespace Vorazar::Platform
