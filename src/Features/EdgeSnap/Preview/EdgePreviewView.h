#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Shared/Interface/SpringCurve.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class AnimationTicker;
class EdgePreviewModel;
class Scheduler;

// The target plate: an accent-tinted rounded rectangle 4 pt inside the panel, with a label
// capsule naming the layout (its glyph and title) while the model has an action. The label comes
// and goes scaling from 0.95 with a fade, and a new layout's label fades in over the old one, on a
// spring; without a scheduler, or while motion is reduced, changes show at once.
class EdgePreviewView : public QWidget {
public:
    static constexpr double inset = 4;
    static constexpr double plateRadius = 16;
    static constexpr double strokeWidth = 2;
    static constexpr double glyphWidth = 20;
    static constexpr double glyphHeight = 14;
    static constexpr double labelSpacing = 8;
    static constexpr double labelPaddingX = 14;
    static constexpr double labelPaddingY = 8;

    static constexpr double hiddenLabelScale = 0.95;
    static constexpr SpringCurve labelSpring{0.15, 0.85};

    explicit EdgePreviewView(EdgePreviewModel &model, Scheduler *scheduler = nullptr,
                             std::function<bool()> reduceMotion = {}, QWidget *parent = nullptr);
    ~EdgePreviewView() override;

    QRectF plateRect() const;
    // The label capsule, centred on the plate; empty without an action.
    QRectF labelRect() const;
    QRectF glyphRect() const;
    // Where the label's change stands: 0 at its start, 1 once settled.
    double labelProgress() const;
    // The shown label's opacity and scale about its centre.
    double labelOpacity() const;
    double labelScale() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    QRectF labelRect(WindowAction action) const;
    void paintLabel(QPainter &painter, WindowAction action, double opacity, double scale);
    void modelChanged();

    EdgePreviewModel &m_model;
    std::function<bool()> m_reduceMotion;
    std::unique_ptr<AnimationTicker> m_ticker;
    std::optional<WindowAction> m_shown; // the label now
    std::optional<WindowAction> m_previous; // the label it replaces, while that fades
};

} // namespace Vorazar
