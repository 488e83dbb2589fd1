#pragma once

#include <QGraphicsEffect>
#include <QMarginsF>
#include <QPointF>

namespace Vorazar {

// How a stage layer is shown on its way in or out: its opacity, a scale about its centre and an
// offset. Identity shows the layer as it is.
struct OnboardingLayerLook {
    double opacity = 1;
    double scale = 1;
    QPointF offset;

    bool isIdentity() const { return opacity >= 1 && scale == 1 && offset.isNull(); }
    bool operator==(const OnboardingLayerLook &) const = default;
};

// Draws a widget with its children under an OnboardingLayerLook.
class OnboardingStageLayerEffect : public QGraphicsEffect {
public:
    explicit OnboardingStageLayerEffect(QObject *parent = nullptr);

    OnboardingLayerLook look() const { return m_look; }
    void setLook(const OnboardingLayerLook &look);

    // Gives the widget the look, and drops its effect again at identity so it paints directly.
    // `room` lets the look draw that far beyond the widget's edges.
    static void apply(QWidget &widget, const OnboardingLayerLook &look, QMarginsF room = {});
    static OnboardingLayerLook lookOf(const QWidget &widget);

protected:
    void draw(QPainter *painter) override;
    QRectF boundingRectFor(const QRectF &rect) const override { return rect.marginsAdded(m_room); }

private:
    OnboardingLayerLook m_look;
    QMarginsF m_room;
};

} // namespace Vorazar
