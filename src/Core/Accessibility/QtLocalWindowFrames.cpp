#include "Core/Accessibility/QtLocalWindowFrames.h"

#include "Core/Accessibility/FlippedFrame.h"
#include "Shared/DevicePixels.h"
#include "Shared/OuterFrame.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QSize>
#include <QWindow>

#include <cmath>

namespace Vorazar {

namespace {

QWindow *topLevelWindow(std::uint32_t windowNumber)
{
    if (!qGuiApp)
        return nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // winId() would create a native window for one that has none yet: skip those.
        if (window->handle() && window->winId() == windowNumber)
            return window;
    }
    return nullptr;
}

// In device (root) pixels, as every other window's frame, whatever Qt's scale.
QRect primaryGeometry()
{
    const QScreen *screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? deviceGeometry(screen->geometry(), screen->devicePixelRatio()) : QRect();
}

} // namespace

std::optional<Rect> QtLocalWindowFrames::frame(std::uint32_t windowNumber)
{
    const QWindow *window = topLevelWindow(windowNumber);
    if (!window)
        return std::nullopt;
    const QRect primary = primaryGeometry();
    QRect outer = outerFrame(*window);
    if (const QScreen *screen = window->screen())
        outer = deviceOnScreen(outer, screen->geometry(), screen->devicePixelRatio());
    const Rect accessibility(outer.x() - primary.x(), outer.y() - primary.y(), outer.width(), outer.height());
    return flipped(accessibility, primaryDisplayHeight());
}

void QtLocalWindowFrames::setFrame(std::uint32_t windowNumber, const Rect &frame)
{
    QWindow *window = topLevelWindow(windowNumber);
    if (!window)
        return;
    const QRect primary = primaryGeometry();
    const Rect accessibility = flipped(frame, primaryDisplayHeight());
    QRect outer(int(std::lround(accessibility.minX())) + primary.x(),
                int(std::lround(accessibility.minY())) + primary.y(), int(std::lround(accessibility.width())),
                int(std::lround(accessibility.height())));
    // Qt places a window in the logical pixels of the screen it is on.
    if (const QScreen *screen = window->screen())
        outer = logicalOnScreen(outer, screen->geometry(), screen->devicePixelRatio());
    const QMargins margins = window->frameMargins();
    window->setFramePosition(outer.topLeft());
    // Bounded the way the window manager bounds it, so that a read right after the write shows the
    // size the window will keep rather than the one asked for.
    const QSize asked(outer.width() - margins.left() - margins.right(),
                      outer.height() - margins.top() - margins.bottom());
    window->resize(asked.expandedTo(window->minimumSize()).boundedTo(window->maximumSize()));
}

double QtLocalWindowFrames::primaryDisplayHeight() { return primaryGeometry().height(); }

} // namespace Vorazar
