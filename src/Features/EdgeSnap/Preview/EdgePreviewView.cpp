#include "Features/EdgeSnap/Preview/EdgePreviewView.h"

#include "Features/EdgeSnap/Preview/EdgePreviewModel.h"
#include "Features/Layouts/Views/LayoutGlyph.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SemanticColors.h"

#include <QLinearGradient>
#include <QPainter>

namespace Vorazar {

EdgePreviewView::EdgePreviewView(EdgePreviewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_model.setObserver([this] { update(); });
}

EdgePreviewView::~EdgePreviewView()
{
    m_model.setObserver({});
}

QFont EdgePreviewView::labelFont() const
{
    QFont f = InterfaceTypography(font()).supporting();
    f.setWeight(QFont::DemiBold);
    return f;
}

QRectF EdgePreviewView::plateRect() const
{
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}

QRectF EdgePreviewView::labelRect() const
{
    const auto action = m_model.action();
    if (!action)
        return {};
    const QFontMetricsF metrics(labelFont());
    const double width = labelPaddingX * 2 + glyphWidth + labelSpacing + metrics.horizontalAdvance(title(*action));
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

    // Material, then the accent gradient from the top leading to the bottom trailing corner.
    painter.fillPath(shape, QColor(128, 128, 128, 46));
    QLinearGradient gradient(plate.topLeft(), plate.bottomRight());
    gradient.setColorAt(0, SemanticColors::withOpacity(accent, 0.12));
    gradient.setColorAt(1, SemanticColors::withOpacity(accent, 0.04));
    painter.fillPath(shape, gradient);
    // The inner glow: a wide faint stroke kept inside the plate, then the 2-pt border.
    painter.save();
    painter.setClipPath(shape);
    painter.setPen(QPen(SemanticColors::withOpacity(accent, 0.25), 6));
    painter.drawPath(shape);
    painter.restore();
    painter.setPen(QPen(SemanticColors::withOpacity(accent, 0.85), strokeWidth));
    painter.drawPath(ContinuousCornerPath::roundedBorder(plate, plateRadius, strokeWidth));

    const auto action = m_model.action();
    if (!action)
        return;
    const QRectF label = labelRect();
    const double radius = label.height() / 2;
    const QPainterPath capsule = ContinuousCornerPath::roundedRect(label, radius);
    painter.save();
    painter.translate(0, 4);
    painter.fillPath(capsule, QColor(0, 0, 0, 64));
    painter.restore();
    painter.fillPath(capsule, QColor(0, 0, 0, 158));
    painter.setPen(QPen(QColor(255, 255, 255, 71), 1));
    painter.drawPath(ContinuousCornerPath::roundedBorder(label, radius, 1));
    LayoutGlyphDrawing::paintLayout(painter, glyphRect(), *action, LayoutGlyphStyle::onAccent, palette());
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    const QRectF text(glyphRect().right() + labelSpacing, label.top(), label.right() - labelPaddingX - glyphRect().right() - labelSpacing, label.height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, title(*action));
}

} // namespace Vorazar
