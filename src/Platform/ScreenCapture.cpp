/*
 * Builds the filters that say what a capture shows, and puts its errors into words. Each factory
 * sets the kind and the fields that go with it, leaving the other kind's fields at their defaults,
 * and contentRect() goes by the kind to pick the frame. For errors, toString() gives the
 * enumerator name and description() a sentence.
 */
#include "Platform/ScreenCapture.h"

namespace Vorazar::Platform {

ContentFilter ContentFilter::desktopIndependentWindow(const ShareableWindow &window, double pointPixelScale)
{
    ContentFilter filter;
    filter.kind = Kind::window;
    filter.window = window;
    // A ShareableWindow has no scale of its own, unlike a display, so the caller has to supply it.
    filter.pointPixelScale = pointPixelScale;
    return filter;
}

ContentFilter ContentFilter::displayExcludingWindows(const ShareableDisplay &display, QList<std::uint32_t> excluded)
{
    ContentFilter filter;
    filter.kind = Kind::display;
    filter.display = display;
    filter.excludedWindows = std::move(excluded);
    // With a scale of 2, a display of 1440 x 900 points holds 2880 x 1800 pixels.
    filter.pointPixelScale = display.scale;
    return filter;
}

Rect ContentFilter::contentRect() const { return kind == Kind::window ? window.frame : display.frame; }

QString toString(CaptureError error)
{
    switch (error) {
    case CaptureError::cancelled:
        return QStringLiteral("cancelled");
    case CaptureError::unavailable:
        return QStringLiteral("unavailable");
    case CaptureError::windowNotFound:
        return QStringLiteral("windowNotFound");
    case CaptureError::displayNotFound:
        return QStringLiteral("displayNotFound");
    case CaptureError::missingImage:
        return QStringLiteral("missingImage");
    case CaptureError::failed:
        return QStringLiteral("failed");
    }
    // A value outside the enumerators gives a null string.
    return {};
}

QString description(CaptureError error)
{
    switch (error) {
    case CaptureError::cancelled:
        return QStringLiteral("The capture was cancelled.");
    case CaptureError::unavailable:
        return QStringLiteral("Screen capture is not available on this display.");
    case CaptureError::windowNotFound:
        return QStringLiteral("The window could not be found.");
    case CaptureError::displayNotFound:
        return QStringLiteral("The display could not be found.");
    case CaptureError::missingImage:
        return QStringLiteral("The capture returned no image.");
    case CaptureError::failed:
        return QStringLiteral("The capture failed.");
    }
    return {};
}

} // namespace Vorazar::Platform
