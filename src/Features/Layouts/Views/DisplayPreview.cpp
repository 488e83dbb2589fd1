/*
 * Draws a small picture of a display with its menu bar and windows, and moves the windows from one
 * arrangement to the next. setContent() and setGap() save the frames now on screen as the starting
 * point, store the new value and call retarget(), which starts or stops the ticker. While it runs,
 * its callback requests repaints, and presentedFrames() blends the saved frames with freshly
 * computed targets according to the elapsed time. The static methods need no widget and take the
 * geometry they work on as arguments.
 */
#include "Features/Layouts/Views/DisplayPreview.h"

#include "Features/Layouts/LayoutPreviewGeometry.h"
#include "Features/Layouts/WindowTilingCalculator.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

constexpr double aspectRatio = 1.6;
// Measured on the reference display; menuBarHeight() scales it down, and the minimum below keeps
// the bar visible in small pictures.
constexpr double menuBarReferenceHeight = 24;
constexpr double minimumMenuBarHeight = 4;
constexpr double windowRadius = 4;
constexpr double windowStroke = 1.5;
constexpr double titleStripHeight = 5;

const QColor desktopTop = QColor::fromRgbF(0.36f, 0.42f, 0.56f);
const QColor desktopBottom = QColor::fromRgbF(0.24f, 0.28f, 0.40f);

// Blends position and size alike. The factor is not clamped, so a spring value above 1 carries a
// window past its target: from x 0 to 10 at 1.05 gives 10.5.
QRectF lerp(const QRectF &from, const QRectF &to, double t)
{
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QRectF(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                  mix(from.height(), to.height()));
}

} // namespace

void DisplayPreview::paintWindowShadow(QPainter &painter, const QRectF &frame, double opacity, double radius,
                                       double offsetY)
{
    ContinuousCornerPath::paintShadow(painter, frame, windowRadius, QColor::fromRgbF(0, 0, 0, float(opacity)), radius,
                                      QPointF(0, offsetY));
}

DisplayPreview::DisplayPreview(Scheduler &scheduler, std::optional<Content> content, double gap, double height,
                               QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_gap(gap)
    , m_height(height)
    , m_ticker(scheduler, [this] { update(); })
{
    // Rounding up leaves room for the whole drawing: a height of 131.2 makes the widget 132 high.
    // A negative height counts as 0.
    setFixedHeight(int(std::ceil(std::max(0.0, height))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

std::optional<DisplayPreview::Content> DisplayPreview::layout(std::optional<WindowAction> action)
{
    if (!action)
        return std::nullopt;
    return Layout{*action};
}

DisplayPreview::Content DisplayPreview::tiling(WindowTilingArrangement arrangement, int windowCount)
{
    return Tiling{arrangement, windowCount};
}

void DisplayPreview::setContent(std::optional<Content> content)
{
    // Setting the same content again must not restart a movement under way.
    if (content == m_content)
        return;
    // Must come before m_content and the ticker change, since presentedFrames() depends on both.
    // Taken in mid-movement, these frames let the windows turn off from where they are instead of
    // jumping.
    m_from = presentedFrames();
    m_content = content;
    retarget();
}

void DisplayPreview::setGap(double gap)
{
    // NaN does not equal itself, so without the second test each call with a NaN gap would start
    // the animation again.
    if (gap == m_gap || (std::isnan(gap) && std::isnan(m_gap)))
        return;
    m_from = presentedFrames();
    m_gap = gap;
    retarget();
}

void DisplayPreview::retarget()
{
    // With the ticker stopped, presentedFrames() returns the targets, so the update below shows
    // the jump. The flag is read only here; changing it leaves a running movement alone until the
    // next retarget.
    if (m_reduceMotion)
        m_ticker.stop();
    else
        m_ticker.start(windowSpring.settlingTime());
    update();
}

QSize DisplayPreview::sizeHint() const
{
    return QSize(int(std::ceil(m_height * aspectRatio)), int(std::ceil(m_height)));
}

QRectF DisplayPreview::drawingRect() const
{
    // The scarcer dimension decides. With a height of 132 in a widget 160 wide, the width is
    // min(160, 211.2) = 160 and the height 100, which leaves 16 above and below.
    const double width = std::min<double>(this->width(), m_height * aspectRatio);
    const double height = width / aspectRatio;
    if (!(width > 0) || !(height > 0))
        return {};
    return QRectF((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

QList<QRectF> DisplayPreview::targetFrames() const
{
    const QRectF drawing = drawingRect();
    // Relative to the drawing's corner; paintEvent() adds the offset. Computed on each call, so a
    // resize during a movement takes effect with the next repaint.
    return windowFrames(m_content, QRectF(QPointF(0, 0), drawing.size()), scaledGap(drawing.width(), m_gap));
}

QList<QRectF> DisplayPreview::presentedFrames() const
{
    QList<QRectF> frames = targetFrames();
    if (!m_ticker.isRunning())
        return frames;
    // Only windows present before and after move. Going from two to four, the first two travel and
    // the others appear at their targets at once; going back, the surplus ones vanish at once.
    const double progress = windowSpring.value(m_ticker.elapsed());
    // Windows keep their index as identity: the first old window moves to the first new frame.
    for (qsizetype i = 0; i < frames.size() && i < m_from.size(); ++i)
        frames[i] = lerp(m_from[i], frames[i], progress);
    return frames;
}

double DisplayPreview::menuBarHeight(const QRectF &rect)
{
    // A width of 240 gives exactly 240 / 1440 x 24 = 4; narrower pictures keep that minimum.
    return std::max(rect.width() / referenceWidth * menuBarReferenceHeight, minimumMenuBarHeight);
}

double DisplayPreview::scaledGap(double width, double gap)
{
    // A gap of 10 in a picture 144 wide becomes 1. A NaN fails the comparison below and so ends up
    // as 0.
    const double scaled = width / referenceWidth * gap;
    return scaled >= 0 ? scaled : 0;
}

QList<QRectF> DisplayPreview::windowFrames(const std::optional<Content> &content, const QRectF &rect, double inset)
{
    const double menuBar = menuBarHeight(rect);
    // For a 240 x 150 picture at the origin with inset 2, the bar takes 4, so the area starts at
    // (2, 6) and measures 236 x 142.
    const QRectF area(rect.x() + inset, rect.y() + menuBar + inset, rect.width() - 2 * inset,
                      rect.height() - menuBar - 2 * inset);
    // An inset that uses up the picture leaves no windows. This test must also precede the reads
    // of *content below.
    if (!(area.width() > 0) || !(area.height() > 0) || !content)
        return {};
    // The outer margin is already cut off here, so only the half inset between windows is left for
    // the calculators to apply.
    const Rect space = Rect::fromQRectF(area);
    QList<QRectF> frames;
    if (const auto *tiling = std::get_if<Tiling>(&*content)) {
        for (const Rect &tile :
             WindowTilingCalculator::tiles(tiling->arrangement, tiling->windowCount, space, 0, inset * 0.5))
            frames.append(tile.toQRectF());
    } else if (const auto frame =
                   LayoutPreviewGeometry::frame(std::get<Layout>(*content).action, space, 0, inset * 0.5)) {
        frames.append(frame->toQRectF());
    }
    return frames;
}

void DisplayPreview::paintDesktop(QPainter &painter, const QRectF &drawing)
{
    // Saving and restoring keeps the hint, pen and brush from leaking into the next step, as one
    // painter serves them all.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath desktop = ContinuousCornerPath::roundedRect(drawing, cornerRadius);
    QLinearGradient gradient(drawing.topLeft(), drawing.bottomLeft());
    gradient.setColorAt(0, desktopTop);
    gradient.setColorAt(1, desktopBottom);
    painter.fillPath(desktop, gradient);
    // The bar follows the desktop's rounded top corners; its bottom edge is square.
    QPainterPath bar;
    bar.addRect(QRectF(drawing.topLeft(), QSizeF(drawing.width(), menuBarHeight(drawing))));
    painter.fillPath(desktop.intersected(bar), QColor::fromRgbF(0, 0, 0, 0.16f));
    painter.restore();
}

void DisplayPreview::paintBorder(QPainter &painter, const QRectF &drawing)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.18f), 1));
    painter.setBrush(Qt::NoBrush);
    // Moving in by half the pen's width keeps the line wholly inside the drawing, where the
    // widget's edge cannot cut it. The radius shrinks by the same amount so that the curves stay
    // parallel.
    painter.drawPath(ContinuousCornerPath::roundedRect(drawing.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
    painter.restore();
}

void DisplayPreview::paintWindowChrome(QPainter &painter, const QRectF &frame, const QColor &tint,
                                       const QColor &background, bool withShadow)
{
    if (!(frame.width() > 0) || !(frame.height() > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow goes first so that the background covers the part of it under the window.
    if (withShadow)
        paintWindowShadow(painter, frame);
    const QPainterPath window = ContinuousCornerPath::roundedRect(frame, windowRadius);
    painter.fillPath(window, background);
    // Half of 1.5 is 0.75: the outline moves in by that much and its radius drops to 3.25, so its
    // outer edge meets the edge of the fill.
    const double half = windowStroke / 2;
    painter.setPen(QPen(tint, windowStroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousCornerPath::roundedRect(frame.adjusted(half, half, -half, -half), windowRadius - half));
    QPainterPath strip;
    // A window lower than the strip is tinted over its full height. The intersection below gives
    // the strip the window's rounded corners.
    strip.addRect(QRectF(frame.topLeft(), QSizeF(frame.width(), std::min(titleStripHeight, frame.height()))));
    painter.fillPath(window.intersected(strip), tint);
    painter.restore();
}

void DisplayPreview::paintEvent(QPaintEvent *)
{
    const QRectF drawing = drawingRect();
    if (drawing.isEmpty())
        return;
    QPainter painter(this);
    paintDesktop(painter, drawing);
    const QColor tint = SemanticColors::accent(palette());
    const QColor background = SemanticColors::windowBackground(palette());
    // Later windows cover earlier ones where they overlap, and the border follows last so that no
    // window hides it.
    for (const QRectF &frame : presentedFrames())
        paintWindowChrome(painter, frame.translated(drawing.topLeft()), tint, background);
    paintBorder(painter, drawing);
}

} // namespace Vorazar
