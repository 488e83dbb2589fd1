/*
 * Draws two overlay marks that coach a window drag: a dashed target with a labelled capsule, and a
 * plain glowing outline. Both share a base that matches their size to the parent's by watching its
 * resize events, and checks again at the start of painting. Each mark then insets the widget by
 * its glow margin to get its frame, so the blur has room inside the widget, and draws nothing when
 * no frame is left. The only state here is the target's active flag, read while painting to pick
 * the title and fill strength.
 */
#include "Features/Onboarding/Views/OnboardingIslandMarks.h"

#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPathStroker>

namespace Vorazar {

namespace {

namespace Kit = OnboardingDrawingKit;

QColor islandMarkWithAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

// --- a mark ---

OnboardingIslandMark::OnboardingIslandMark(const QString &name, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent)
        parent->installEventFilter(this);
    fillParent();
}

// The filter sits on the parent because a hidden mark must still follow its size. The event is
// passed on rather than consumed, so the parent handles its own resize as usual.
bool OnboardingIslandMark::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fillParent();
    return QWidget::eventFilter(watched, event);
}

// Without a parent this does nothing, and the comparison skips a needless setGeometry, which
// matters because both paint handlers call it.
void OnboardingIslandMark::fillParent()
{
    if (QWidget *parent = parentWidget(); parent && geometry() != parent->rect())
        setGeometry(parent->rect());
}

// --- the target ---

OnboardingIslandTarget::OnboardingIslandTarget(QWidget *parent)
    : OnboardingIslandMark(QStringLiteral("islandTarget"), parent)
{
    setAccessibleName(QStringLiteral("Snap Island opens when you drag a window here"));
}

void OnboardingIslandTarget::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    update();
}

QString OnboardingIslandTarget::title() const
{
    return m_isActive ? QStringLiteral("Keep going, up here") : QStringLiteral("Drag a window here");
}

// A widget of 236 by 96 leaves a frame of 200 by 60 at (18, 18). A widget no wider than 36 leaves
// no width, which paintEvent checks for.
QRectF OnboardingIslandTarget::targetRect() const
{
    return QRectF(rect()).adjusted(glowMargin, glowMargin, -glowMargin, -glowMargin);
}

void OnboardingIslandTarget::paintEvent(QPaintEvent *)
{
    fillParent();
    const QRectF frame = targetRect();
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    const QColor accent = SemanticColors::accent(palette());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = ContinuousCornerPath::roundedRect(frame, cornerRadius);
    // Moving the path in by half the 2-point pen keeps the whole stroke within the frame, and the
    // radius shrinks by the same 1 to keep the corners parallel.
    const QPainterPath border = ContinuousCornerPath::roundedRect(frame.adjusted(1, 1, -1, -1), cornerRadius - 1);
    // The glow comes from the bright border; the faint fill adds next to nothing to it.
    QPainterPathStroker stroker;
    stroker.setWidth(2);
    Kit::paintShadow(painter, stroker.createStroke(border), {islandMarkWithAlpha(accent, 0.5), 18, {}});
    painter.fillPath(shape, islandMarkWithAlpha(accent, fillOpacity()));

    // The dashed border lies inside the frame.
    QPen dashes(accent, 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashes.setMiterLimit(10);
    // With the 2-point pen this gives dashes of 7 and gaps of 5. The flat cap matters: a square
    // cap would lengthen each dash by 1 at both ends and leave gaps of 3.
    dashes.setDashPattern({7.0 / 2, 5.0 / 2}); // in line widths
    dashes.setDashOffset(0);
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);

    // The label: the arrow and the title, white on an accent capsule.
    const QFont font = Kit::font(Kit::TextStyle::callout, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double symbol = metrics.height() * 0.8;
    const double spacing = 6;
    // For a text height of 20 and a title 120 wide, the arrow is 16, so the capsule is 12 + 16 + 6
    // + 120 + 12 = 166 wide and 32 high. It is measured anew on each paint because the title
    // changes with the active flag.
    const QSizeF label(12 + symbol + spacing + metrics.horizontalAdvance(title()) + 12, 6 + metrics.height() + 6);
    const QRectF capsule(frame.center() - QPointF(label.width(), label.height()) / 2, label);
    painter.setPen(Qt::NoPen);
    painter.fillPath(ContinuousCornerPath::roundedRect(capsule, capsule.height() / 2), accent);
    const QRectF content = capsule.adjusted(12, 6, -12, -6);
    Kit::drawSymbol(painter, QStringLiteral("arrow.up"), QPointF(content.left(), content.center().y() - symbol / 2),
                    symbol, Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(content.adjusted(symbol + spacing, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title());
}

// --- the thirds outline ---

OnboardingTilesOutline::OnboardingTilesOutline(QWidget *parent)
    : OnboardingIslandMark(QStringLiteral("tilesOutline"), parent)
{
}

QColor OnboardingTilesOutline::color() { return Kit::namedColor(Kit::NamedColor::yellow, true); }

QRectF OnboardingTilesOutline::outlineRect() const
{
    return QRectF(rect()).adjusted(glowMargin, glowMargin, -glowMargin, -glowMargin);
}

void OnboardingTilesOutline::paintEvent(QPaintEvent *)
{
    fillParent();
    const QRectF frame = outlineRect();
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke lies inside the frame; the glow follows the stroke.
    const double inset = lineWidth / 2;
    // The inset is 1.25, so the 2.5-point line covers exactly the outer 2.5 points of the frame,
    // with a path radius of 10.75.
    const QPainterPath line =
        ContinuousCornerPath::roundedRect(frame.adjusted(inset, inset, -inset, -inset), cornerRadius - inset);
    QPainterPathStroker stroker;
    stroker.setWidth(lineWidth);
    const QPainterPath stroke = stroker.createStroke(line);
    Kit::paintShadow(painter, stroke, {islandMarkWithAlpha(color(), 0.7), 8, {}});
    painter.fillPath(stroke, color());
}

} // namespace Vorazar
