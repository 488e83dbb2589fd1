/*
 * Animates a miniature of a workspace action on one or two small displays. Showing the widget or
 * changing its action calls restart(), which runs the ticker for the spring's settling time, and
 * the ticker's callback requests repaints. Each paint turns the elapsed time into a progress, and
 * the static scene() turns action, size and progress into the rectangles that paintEvent draws.
 * scene() and windowX() keep no state, so the geometry can be computed without a running
 * animation.
 */
#include "Features/Layouts/Views/WorkspaceActionPreview.h"

#include "Features/Layouts/Views/DisplayPreview.h"
#include "Shared/Interface/SemanticColors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

constexpr double aspectRatio = 1.6;

bool movesDisplay(WindowAction action)
{
    return action == WindowAction::nextDisplay || action == WindowAction::previousDisplay;
}

// Windows are painted in index order, so index 2 of the three is in front and hideOthers fades 0
// and 1.
bool fades(WindowAction action, int index)
{
    if (action == WindowAction::hideAll)
        return true;
    // The window drawn in front stays.
    return action == WindowAction::hideOthers && index < 2;
}

// The drawing of an empty DisplayPreview of height `height` in a slot `width` wide.
QRectF displayDrawing(double x, double y, double width, double height)
{
    // In a slot of 300 by 132, w is min(300, 211.2) = 211.2 and h is 132, which leaves 44.4 on
    // each side.
    const double w = std::min(width, height * aspectRatio);
    const double h = w / aspectRatio;
    return QRectF(x + (width - w) / 2, y + (height - h) / 2, w, h);
}

} // namespace

WorkspaceActionPreview::WorkspaceActionPreview(Scheduler &scheduler, WindowAction action, QWidget *parent)
    : QWidget(parent)
    , m_action(action)
    , m_ticker(scheduler, [this] { update(); })
{
    setFixedHeight(int(previewHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WorkspaceActionPreview::setAction(WindowAction action)
{
    if (action == m_action)
        return;
    m_action = action;
    restart();
}

void WorkspaceActionPreview::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    if (reduceMotion)
        m_ticker.stop();
    update();
}

void WorkspaceActionPreview::restart()
{
    if (m_reduceMotion)
        m_ticker.stop();
    else
        m_ticker.start(progressSpring.settlingTime());
    update();
}

double WorkspaceActionPreview::progress() const
{
    // A stopped ticker means the end state, so the picture after the animation uses exactly 1,
    // whatever value the spring had reached.
    if (m_reduceMotion || !m_ticker.isRunning())
        return 1;
    return progressSpring.value(m_ticker.elapsed());
}

double WorkspaceActionPreview::windowX(WindowAction action, int index, double displayWidth, double progress)
{
    const double w = displayWidth;
    switch (action) {
    case WindowAction::nextDisplay:
        // With w = 100 the window goes from x = 22 to 110 + 22 = 132, the same inset in the second
        // display, which starts at 110.
        return (w + displaySpacing) * progress + 0.22 * w;
    case WindowAction::previousDisplay:
        return (w + displaySpacing) * (1 - progress) + 0.22 * w;
    default:
        return w * (0.08 + 0.12 * index);
    }
}

WorkspaceActionPreview::Scene WorkspaceActionPreview::scene(WindowAction action, const QSizeF &size, double p)
{
    Scene result;
    const bool moves = movesDisplay(action);
    const double w = moves ? (size.width() - displaySpacing) * 0.5 : size.width();
    const double h = moves ? w / aspectRatio : size.height();
    // Written as negations so that NaN is caught too. Two displays need a total width above
    // displaySpacing; otherwise the scene stays empty.
    if (!(w > 0) || !(h > 0))
        return result;
    const double top = (size.height() - h) * 0.5;
    result.displays.append(displayDrawing(0, top, w, h));
    if (moves)
        result.displays.append(displayDrawing(w + displaySpacing, top, w, h));

    const int count = moves ? 1 : 3;
    for (int i = 0; i < count; ++i) {
        Window window;
        const double y = moves ? top + h * 0.22 : top + h * (0.12 + 0.11 * i);
        window.frame = QRectF(windowX(action, i, w, p), y, 0.56 * w, 0.6 * h);
        if (fades(action, i)) {
            // The spring can overshoot 1, which would make the opacity negative without the clamp.
            // At p = 0.5 the opacity is 0.5 and the scale 0.925.
            window.opacity = std::clamp(1 - p, 0.0, 1.0);
            window.scale = 1 - 0.15 * p;
        }
        result.windows.append(window);
    }
    return result;
}

QSize WorkspaceActionPreview::sizeHint() const { return QSize(int(previewHeight * aspectRatio), int(previewHeight)); }

void WorkspaceActionPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    restart();
}

void WorkspaceActionPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Scene drawn = scene(m_action, size(), progress());
    for (const QRectF &display : drawn.displays) {
        DisplayPreview::paintDesktop(painter, display);
        DisplayPreview::paintBorder(painter, display);
    }
    const QColor tint = SemanticColors::accent(palette());
    const QColor background = SemanticColors::windowBackground(palette());
    for (const Window &window : drawn.windows) {
        // hideAll ends with every opacity at 0, so its last picture is a bare display.
        if (!(window.opacity > 0) || !(window.scale > 0))
            continue;
        painter.save();
        painter.setOpacity(window.opacity);
        const QPointF centre = window.frame.center();
        // Scaling about the window's centre makes it shrink in place instead of drifting towards
        // the origin.
        painter.translate(centre);
        painter.scale(window.scale, window.scale);
        painter.translate(-centre);
        DisplayPreview::paintWindowChrome(painter, window.frame, tint, background);
        painter.restore();
    }
}

} // namespace Vorazar
