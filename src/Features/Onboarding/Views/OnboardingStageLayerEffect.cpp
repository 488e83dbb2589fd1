/*
 * Shows a widget and its children faded, scaled and shifted, by painting a pixmap of them through
 * a transformed painter. Callers go through apply, which attaches an effect when a look needs one
 * and removes it at identity; setLook then schedules the repaint that draw answers.
 */
#include "Features/Onboarding/Views/OnboardingStageLayerEffect.h"

#include <QPainter>
#include <QWidget>

namespace Vorazar {

OnboardingStageLayerEffect::OnboardingStageLayerEffect(QObject *parent)
    : QGraphicsEffect(parent)
{
}

void OnboardingStageLayerEffect::setLook(const OnboardingLayerLook &look)
{
    if (look == m_look)
        return;
    m_look = look;
    update();
}

void OnboardingStageLayerEffect::apply(QWidget &widget, const OnboardingLayerLook &look, QMarginsF room)
{
    // A graphics effect of another type casts to null here: identity leaves it in place, while any
    // other look replaces it.
    auto *effect = dynamic_cast<OnboardingStageLayerEffect *>(widget.graphicsEffect());
    if (look.isIdentity()) {
        if (effect)
            widget.setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new OnboardingStageLayerEffect;
        widget.setGraphicsEffect(effect);
    }
    // The room feeds boundingRectFor, so Qt must be told to ask for the bounds again before the
    // look draws beyond the old ones.
    if (room != effect->m_room) {
        effect->m_room = room;
        effect->updateBoundingRect();
    }
    effect->setLook(look);
}

OnboardingLayerLook OnboardingStageLayerEffect::lookOf(const QWidget &widget)
{
    const auto *effect = dynamic_cast<const OnboardingStageLayerEffect *>(widget.graphicsEffect());
    return effect ? effect->look() : OnboardingLayerLook{};
}

void OnboardingStageLayerEffect::draw(QPainter *painter)
{
    if (m_look.opacity <= 0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    painter->save();
    painter->setOpacity(painter->opacity() * std::min(m_look.opacity, 1.0));
    const QRectF bounds = boundingRectFor(sourceBoundingRect());
    const QPointF centre = bounds.center();
    // The offset comes before the scaling, so it is not scaled itself. With centre 100, scale 0.94
    // and offset 5, x = 0 lands at 100 - 94 + 5 = 11.
    painter->translate(m_look.offset);
    painter->translate(centre);
    painter->scale(m_look.scale, m_look.scale);
    painter->translate(-centre);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, m_look.scale != 1);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

} // namespace Vorazar
