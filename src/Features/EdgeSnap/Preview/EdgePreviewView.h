#pragma once

#include <QRectF>
#include <QWidget>

namespace Vorazar {

class EdgePreviewModel;

// The target plate: an accent-tinted rounded rectangle 4 pt inside the panel, with a label
// capsule naming the layout (its glyph and title) while the model has an action.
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

    explicit EdgePreviewView(EdgePreviewModel &model, QWidget *parent = nullptr);
    ~EdgePreviewView() override;

    QRectF plateRect() const;
    // The label capsule, centred on the plate; empty without an action.
    QRectF labelRect() const;
    QRectF glyphRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    EdgePreviewModel &m_model;
};

} // namespace Vorazar
