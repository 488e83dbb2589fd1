/*
 * Paints the plain layers of the onboarding stage: the wallpaper backdrop, the caption of the
 * other display, the pause veil, the resume note, the layers that centre a card, and empty slots.
 * The backdrop holds the most state: a focus value blends two cached images, sharp and blurred,
 * which are redrawn when the widget's size or pixel ratio no longer matches. The other layers
 * paint directly from their current size, and the card layer also owns and places its child.
 */
#include "Features/Onboarding/Views/OnboardingStageLayers.h"

#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Features/Onboarding/Views/OnboardingStageBlur.h"
#include "Features/Onboarding/Views/OnboardingStageView.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace Kit = OnboardingDrawingKit;

// --- backdrop ---

OnboardingStageBackdrop::OnboardingStageBackdrop(OnboardingStageView &stage)
    : QWidget(&stage)
    , m_stage(stage)
{
    setObjectName(QStringLiteral("backdrop"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt does not clear the area beforehand, so paintEvent has to cover all of it with opaque
    // pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void OnboardingStageBackdrop::setFocus(double focus)
{
    // Focus only sets how the cached images are mixed, so a new value costs a repaint and leaves
    // both caches valid.
    if (focus == m_focus)
        return;
    m_focus = focus;
    update();
}

// Scales the image to cover the view, keeping its proportions and centring the overflow. An image
// of 400 by 300 in a view of 800 by 450 takes the larger scale, 2 rather than 1.5, becomes 800 by
// 600 and starts at y = -75. If either size is empty the view's own rectangle is returned, which
// avoids dividing by zero.
QRectF OnboardingStageBackdrop::wallpaperRect(const QSizeF &image, const QSizeF &view)
{
    if (image.isEmpty() || view.isEmpty())
        return QRectF(QPointF(0, 0), view);
    const double scale = std::max(view.width() / image.width(), view.height() / image.height());
    const QSizeF drawn = image * scale;
    return QRectF(QPointF((view.width() - drawn.width()) / 2, (view.height() - drawn.height()) / 2), drawn);
}

// Dereferences the wallpaper unchecked, so it may run only after a check like the one in
// paintBackdrop. The result is kept until the widget's size changes.
const QImage &OnboardingStageBackdrop::blurredWallpaper()
{
    if (m_blurredFor == size() && !m_blurred.isNull())
        return m_blurred;
    constexpr double quarter = 0.25;
    const QImage &wallpaper = *m_stage.wallpaper();
    // Rounding up and the minimum of 1 keep a tiny widget from giving a null image, which could
    // not be painted on.
    QImage small(QSize(std::max(1, int(std::ceil(width() * quarter))), std::max(1, int(std::ceil(height() * quarter)))),
                 QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(wallpaperRect(wallpaper.deviceIndependentSize(), small.size()), wallpaper);
    }
    // The radius shrinks with the image, so after scaling back up the blur looks as wide as the
    // full radius at full size, for far fewer pixels.
    m_blurred = onboardingStageBlurred(small, outOfFocusBlur * quarter);
    m_blurredFor = size();
    return m_blurred;
}

const QImage &OnboardingStageBackdrop::cached(bool inFocus)
{
    // Drawn once per size and focus, then copied: it changes far less often than it is painted.
    QImage &cache = m_cache[inFocus ? 1 : 0];
    const qreal ratio = devicePixelRatioF();
    // The cache is measured in device pixels, so moving to a screen with another ratio redraws it
    // even though the logical size stays the same.
    if (cache.isNull() || cache.size() != size() * ratio || cache.devicePixelRatio() != ratio) {
        cache = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        // Must be set before the painter opens, so that paintBackdrop can draw in the widget's
        // logical coordinates.
        cache.setDevicePixelRatio(ratio);
        QPainter painter(&cache);
        paintBackdrop(painter, inFocus);
    }
    return cache;
}

void OnboardingStageBackdrop::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    const qreal ratio = devicePixelRatioF();
    // The source rectangle counts image pixels while the target is logical: at ratio 2, an area at
    // (10, 20) of 100 by 50 reads from (20, 40), 200 by 100.
    const QRectF source(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio);
    painter.drawImage(area, cached(m_focus > 0), source);
    // The blurred image fades out over a sharp one that stays at full opacity, so nothing behind
    // shows through midway. At focus 0.25 the blurred one covers at 0.75; at 0 the first draw was
    // already the blurred one.
    if (m_focus > 0 && m_focus < 1) {
        painter.setOpacity(1 - m_focus);
        painter.drawImage(area, cached(false), source);
    }
}

void OnboardingStageBackdrop::paintBackdrop(QPainter &painter, bool inFocus)
{
    const QRectF bounds = rect();
    const auto &wallpaper = m_stage.wallpaper();
    if (wallpaper && !wallpaper->isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (inFocus) {
            // The covering rectangle can reach past the bounds, so the drawing is clipped to them.
            painter.setClipRect(bounds);
            painter.drawImage(wallpaperRect(wallpaper->deviceIndependentSize(), bounds.size()), *wallpaper);
            painter.setClipping(false);
        } else {
            painter.drawImage(bounds, blurredWallpaper());
        }
    } else {
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
        QColor purple = Kit::namedColor(Kit::NamedColor::purple, true);
        purple.setAlphaF(0.8f);
        QColor teal = Kit::namedColor(Kit::NamedColor::teal, true);
        teal.setAlphaF(0.7f);
        gradient.setColorAt(0, Kit::namedColor(Kit::NamedColor::indigo, true));
        gradient.setColorAt(0.5, purple);
        gradient.setColorAt(1, teal);
        // The gradient's purple and teal are translucent, so black goes underneath to keep the
        // backdrop opaque.
        painter.fillRect(bounds, Qt::black);
        painter.fillRect(bounds, gradient);
    }
    // The dimming is part of both cached images, heavier out of focus, so it changes along with
    // the blend.
    QLinearGradient dimming(bounds.topLeft(), bounds.bottomLeft());
    dimming.setColorAt(0, QColor::fromRgbF(0, 0, 0, inFocus ? 0.15f : 0.55f));
    dimming.setColorAt(1, QColor::fromRgbF(0, 0, 0, inFocus ? 0.25f : 0.7f));
    painter.fillRect(bounds, dimming);
}

// --- caption of the other display ---

OnboardingStageCaption::OnboardingStageCaption(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("otherDisplayCaption"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OnboardingStageCaption::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = QColor::fromRgbF(1, 1, 1, 0.55f);
    const QFont font = Kit::font(34, QFont::Bold, Kit::FontDesign::rounded);
    const QString text = QStringLiteral("Your other display");
    const double textHeight = QFontMetricsF(font).height();
    // Centres symbol, gap and text as one block. With a height of 500 and a text height of 40 the
    // block is 116 high, starts at 192 and has its text at 268.
    const double top = (height() - (64 + 12 + textHeight)) / 2;
    Kit::drawSymbol(painter, QStringLiteral("display"), QPointF((width() - 64) / 2.0, top), 64, colour);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(0, top + 64 + 12, width(), textHeight), Qt::AlignCenter, text);
}

// --- pause veil ---

OnboardingStagePauseVeil::OnboardingStagePauseVeil(bool labelled, QWidget *parent)
    : QWidget(parent)
    , m_labelled(labelled)
{
    setObjectName(QStringLiteral("pauseVeil"));
}

void OnboardingStagePauseVeil::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.55f));
    if (!m_labelled)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = QColor::fromRgbF(1, 1, 1, 0.85f);
    const QFont font = Kit::font(28, QFont::DemiBold, Kit::FontDesign::rounded);
    const QString text = QStringLiteral("Paused");
    const QFontMetricsF metrics(font);
    const double symbol = metrics.height();
    const double total = symbol + 8 + metrics.horizontalAdvance(text);
    const QPointF origin((width() - total) / 2, (height() - symbol) / 2);
    Kit::drawSymbol(painter, QStringLiteral("pause.circle.fill"), origin, symbol, colour);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(origin.x() + symbol + 8, origin.y(), total, symbol), Qt::AlignVCenter | Qt::AlignLeft,
                     text);
}

// Accepting these events ends them at the veil; ignored, they would travel on to the parent
// widget.
void OnboardingStagePauseVeil::mousePressEvent(QMouseEvent *event) { event->accept(); }
void OnboardingStagePauseVeil::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void OnboardingStagePauseVeil::wheelEvent(QWheelEvent *event) { event->accept(); }

// --- resume note ---

OnboardingResumeNote::OnboardingResumeNote(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("resumeNote"));
    setAccessibleName(text());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString OnboardingResumeNote::text() { return QStringLiteral("Welcome back. Picking up where you left off."); }

// The paddings of 16, the gap of 6 and the square symbol as high as the text line are repeated in
// paintEvent, so both must change together. A line height of 20 and a text width of 300 give 358
// by 38.
QSize OnboardingResumeNote::sizeHint() const
{
    const QFontMetricsF metrics(Kit::font(Kit::TextStyle::callout, QFont::DemiBold));
    const double symbol = metrics.height();
    return QSize(int(std::ceil(16 + symbol + 6 + metrics.horizontalAdvance(text()) + 16)),
                 int(std::ceil(9 + metrics.height() + 9)));
}

void OnboardingResumeNote::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.55f));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const QFont font = Kit::font(Kit::TextStyle::callout, QFont::DemiBold);
    const double symbol = QFontMetricsF(font).height();
    Kit::drawSymbol(painter, QStringLiteral("arrow.uturn.forward"), QPointF(16, (height() - symbol) / 2), symbol,
                    Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(16 + symbol + 6, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// --- card layers ---

OnboardingStageCardLayer::OnboardingStageCardLayer(Backdrop backdrop, QWidget *parent)
    : QWidget(parent)
    , m_backdrop(backdrop)
{
    // This attribute covers child widgets too, so the card receives no mouse events either.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OnboardingStageCardLayer::setCard(QWidget *card)
{
    // The layer owns its card and deletes the previous one at once, so the card passed in must not
    // be the one already held. Null just removes it.
    delete m_card;
    m_card = card;
    if (card) {
        card->setParent(this);
        // Changing the parent hides a widget, so it has to be shown again.
        card->show();
    }
    placeCard();
}

void OnboardingStageCardLayer::placeCard()
{
    if (!m_card)
        return;
    // A card larger than the layer is cut to its size: in a layer of 800 by 600, a hint of 900 by
    // 200 gives 800 by 200 at (0, 200).
    const QSize hint = m_card->sizeHint().boundedTo(size());
    m_card->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
}

void OnboardingStageCardLayer::resizeEvent(QResizeEvent *) { placeCard(); }

void OnboardingStageCardLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_backdrop == Backdrop::dim) {
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.25f));
        return;
    }
    // The radius follows the width alone. At a width of 1000 it is 600, so the darkness falls from
    // 0.7 in the centre to about 0.41 at the middle of the side edges.
    QRadialGradient gradient(QRectF(rect()).center(), 0.6 * width());
    gradient.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.7f));
    gradient.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.35f));
    painter.fillRect(rect(), gradient);
}

// --- slots ---

OnboardingStageSlot::OnboardingStageSlot(const QString &name, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    // The slot paints nothing itself, and without a system background what lies beneath it stays
    // visible.
    setAttribute(Qt::WA_NoSystemBackground);
}

} // namespace Vorazar
