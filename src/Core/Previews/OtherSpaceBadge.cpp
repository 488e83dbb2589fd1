/*
 * Hands sizing, font and painting to WindowCardParts with the widget's own font and palette, so a
 * change to the shared badge code reaches this widget too.
 */
#include "Core/Previews/OtherSpaceBadge.h"

#include "Core/Previews/WindowCardParts.h"

#include <QPainter>

namespace Vorazar {

OtherSpaceBadge::OtherSpaceBadge(QString name, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(m_name);
}

QFont OtherSpaceBadge::labelFont() const { return WindowCardParts::caption2(font(), QFont::DemiBold); }

// badgeSize has already rounded up to whole numbers, so toSize cuts nothing off.
QSize OtherSpaceBadge::sizeHint() const { return WindowCardParts::badgeSize(m_name, font()).toSize(); }

void OtherSpaceBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    WindowCardParts::paintBadge(painter, rect(), QString::fromLatin1(symbolName), m_name, font(), palette(),
                                devicePixelRatioF());
}

} // namespace Vorazar
