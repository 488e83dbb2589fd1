#include "Core/Previews/OtherSpaceBadge.h"

#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Vorazar {

namespace {
// The caption-2 text style against the body size (10 against 13 points).
constexpr double caption2Factor = 10.0 / 13.0;
} // namespace

OtherSpaceBadge::OtherSpaceBadge(QString name, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(m_name);
}

QFont OtherSpaceBadge::labelFont() const
{
    return scaledFont(font(), caption2Factor, QFont::DemiBold);
}

QSize OtherSpaceBadge::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const double icon = std::ceil(metrics.height());
    const double width = icon + iconSpacing + metrics.horizontalAdvance(m_name) + 2 * horizontalPadding;
    const double height = metrics.height() + 2 * verticalPadding;
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

void OtherSpaceBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // The material: a translucent fill of the window colour, in a capsule.
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.72);
    const double radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    painter.fillPath(capsule, material);

    const QColor ink = palette().color(QPalette::WindowText);
    const QFont labelFont = this->labelFont();
    const QFontMetricsF metrics(labelFont);
    const int icon = static_cast<int>(std::ceil(metrics.height()));
    const QRectF content = bounds.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const QPixmap glyph = SymbolGlyph::draw(QString::fromLatin1(symbolName), icon, ink, devicePixelRatioF());
    painter.drawPixmap(QPointF(content.left(), content.center().y() - icon / 2.0), glyph);
    painter.setFont(labelFont);
    painter.setPen(ink);
    painter.drawText(content.adjusted(icon + iconSpacing, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_name);
}

} // namespace Vorazar
