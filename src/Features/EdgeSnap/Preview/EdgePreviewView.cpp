/*
 * Paints the preview plate and, centred on it, a capsule label with the glyph and title of the
 * current layout. A model change reaches modelChanged(), which remembers the outgoing layout and
 * starts the ticker; each tick requests a repaint, and paintEvent reads the spring's progress to
 * cross-fade the two labels. The view refers to the model throughout and clears its observer on
 * destruction, so the model must outlive the view.
 */
#include "Features/EdgeSnap/Preview/EdgePreviewView.h"

#include "Features/EdgeSnap/Preview/EdgePreviewModel.h"
#include "Features/Layouts/Views/LayoutGlyph.h"
#include "Shared/Interface/AnimationTicker.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SemanticColors.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace Vorazar {

EdgePreviewView::EdgePreviewView(EdgePreviewModel &model, Scheduler *scheduler, std::function<bool()> reduceMotion,
                                 QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_reduceMotion(std::move(reduceMotion))
    , m_shown(model.action())
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a scheduler there is no ticker, and labels then change at once.
    if (scheduler)
        m_ticker = std::make_unique<AnimationTicker>(*scheduler, [this] { update(); });
    m_model.setObserver([this] { modelChanged(); });
}

void EdgePreviewView::modelChanged()
{
    const auto action = m_model.action();
    if (action == m_shown)
        return;
    // An action of none counts as a state too: after it, m_previous is empty, so the next label
    // grows in instead of replacing another.
    m_previous = m_shown;
    m_shown = action;
    const bool animate = m_ticker && !(m_reduceMotion && m_reduceMotion());
    if (animate)
        m_ticker->start(labelSpring.settlingTime());
    else if (m_ticker)
        m_ticker->stop();
    update();
}

double EdgePreviewView::labelProgress() const
{
    // An idle ticker means the change is finished, not that it has yet to begin.
    if (!m_ticker || !m_ticker->isRunning())
        return 1;
    // The clamp keeps any spring value outside 0 to 1 from reaching the opacity and scale.
    return std::clamp(labelSpring.value(m_ticker->elapsed()), 0.0, 1.0);
}

double EdgePreviewView::labelOpacity() const { return m_shown ? labelProgress() : 0; }

double EdgePreviewView::labelScale() const
{
    // A label replacing another keeps its size; one coming from nothing grows from 0.95.
    if (!m_shown || m_previous)
        return 1;
    // Halfway through the progress, a start of 0.95 gives 0.95 + 0.05 × 0.5 = 0.975.
    return hiddenLabelScale + (1 - hiddenLabelScale) * labelProgress();
}

// The observer captures this view, so it must not stay in the model after the view is gone.
EdgePreviewView::~EdgePreviewView() { m_model.setObserver({}); }

QFont EdgePreviewView::labelFont() const
{
    QFont f = InterfaceTypography(font()).supporting();
    f.setWeight(QFont::DemiBold);
    return f;
}

QRectF EdgePreviewView::plateRect() const { return QRectF(rect()).adjusted(inset, inset, -inset, -inset); }

QRectF EdgePreviewView::labelRect() const
{
    const auto action = m_model.action();
    return action ? labelRect(*action) : QRectF();
}

// Takes the action as a parameter because the outgoing label needs its own width, which follows
// from its title.
QRectF EdgePreviewView::labelRect(WindowAction action) const
{
    const QFontMetricsF metrics(labelFont());
    const double width = labelPaddingX * 2 + glyphWidth + labelSpacing + metrics.horizontalAdvance(title(action));
    // The taller of glyph and text sets the height, so neither is cut off.
    const double height = labelPaddingY * 2 + std::max(glyphHeight, metrics.height());
    const QPointF centre = plateRect().center();
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

QRectF EdgePreviewView::glyphRect() const
{
    const QRectF label = labelRect();
    if (label.isEmpty())
        return {};
    return QRectF(label.left() + labelPaddingX, label.center().y() - glyphHeight / 2, glyphWidth, glyphHeight);
}

void EdgePreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = SemanticColors::accent(palette());
    const QRectF plate = plateRect();
    const QPainterPath shape = ContinuousCornerPath::roundedRect(plate, plateRadius);

    // The accent shadow around the plate, fading over its 4-pt radius.
    for (int ring = 4; ring >= 1; --ring) {
        // Strokes are centred on the outline, so ring 4 is 8 wide and extends 4 outward at opacity
        // 0.035, while ring 1 is 2 wide at 0.14. Overlapping strokes make the shadow strongest
        // near the plate.
        painter.setPen(QPen(SemanticColors::withOpacity(accent, 0.35 * (5 - ring) / 10), 2 * ring));
        painter.drawPath(shape);
    }
    // Material, then the accent gradient from the top leading to the bottom trailing corner.
    painter.fillPath(shape, QColor(128, 128, 128, 46));
    QLinearGradient gradient(plate.topLeft(), plate.bottomRight());
    gradient.setColorAt(0, SemanticColors::withOpacity(accent, 0.12));
    gradient.setColorAt(1, SemanticColors::withOpacity(accent, 0.04));
    painter.fillPath(shape, gradient);
    // The inner glow: a wide faint stroke kept inside the plate, then the 2-pt border.
    painter.save();
    // The clip hides the outer half of the 6-wide stroke, leaving a glow 3 deep inside the plate;
    // restore() lifts it before the border is drawn.
    painter.setClipPath(shape);
    painter.setPen(QPen(SemanticColors::withOpacity(accent, 0.25), 6));
    painter.drawPath(shape);
    painter.restore();
    painter.setPen(QPen(SemanticColors::withOpacity(accent, 0.85), strokeWidth));
    painter.drawPath(ContinuousCornerPath::roundedBorder(plate, plateRadius, strokeWidth));

    const double progress = labelProgress();
    // The outgoing label is painted first, beneath the new one. At progress 0.25 it has opacity
    // 0.75 and the new one 0.25. It shrinks toward hiddenLabelScale only when nothing replaces it.
    // m_previous stays set afterwards, so the progress test is what stops it being drawn.
    if (m_previous && progress < 1)
        paintLabel(painter, *m_previous, 1 - progress,
                   m_shown ? 1 : hiddenLabelScale + (1 - hiddenLabelScale) * (1 - progress));
    if (m_shown)
        paintLabel(painter, *m_shown, labelOpacity(), labelScale());
}

void EdgePreviewView::paintLabel(QPainter &painter, WindowAction action, double opacity, double scale)
{
    if (opacity <= 0)
        return;
    const QRectF label = labelRect(action);
    painter.save();
    painter.setOpacity(opacity);
    // Moving the origin to the label's centre and back makes the label scale about its middle
    // instead of the widget's corner.
    painter.translate(label.center());
    painter.scale(scale, scale);
    painter.translate(-label.center());
    const double radius = label.height() / 2;
    const QPainterPath capsule = ContinuousCornerPath::roundedRect(label, radius);
    // The inner save confines the downward shift to the shadow, so the capsule itself stays in
    // place.
    painter.save();
    painter.translate(0, 4);
    painter.fillPath(capsule, QColor(0, 0, 0, 64));
    painter.restore();
    painter.fillPath(capsule, QColor(0, 0, 0, 158));
    painter.setPen(QPen(QColor(255, 255, 255, 71), 1));
    painter.drawPath(ContinuousCornerPath::roundedBorder(label, radius, 1));
    // Repeats the geometry of glyphRect() for the label being painted, as glyphRect() follows the
    // model's current action only.
    const QRectF glyph(label.left() + labelPaddingX, label.center().y() - glyphHeight / 2, glyphWidth, glyphHeight);
    LayoutGlyphDrawing::paintLayout(painter, glyph, action, LayoutGlyphStyle::onAccent, palette());
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    // What remains after both paddings, the glyph and the spacing is exactly the title's advance
    // measured in labelRect(), so both must use the same font and constants.
    const QRectF text(glyph.right() + labelSpacing, label.top(),
                      label.right() - labelPaddingX - glyph.right() - labelSpacing, label.height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, title(action));
    painter.restore();
}

} // namespace Vorazar
