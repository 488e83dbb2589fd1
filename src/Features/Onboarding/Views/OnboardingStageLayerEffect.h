#pragma once

#include <QGraphicsEffect>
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
    static void apply(QWidget &widget, const OnboardingLayerLook &look);
    static OnboardingLayerLook lookOf(const QWidget &widget);

protected:
    void draw(QPainter *painter) override;

private:
    OnboardingLayerLook m_look;
};

} // namespace Vorazar
