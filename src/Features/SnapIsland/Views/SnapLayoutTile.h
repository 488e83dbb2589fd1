#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Shared/Geometry.h"

#include <QRectF>
#include <QWidget>

#include <functional>

namespace Vorazar {

// One layout tile of the island: the layout's glyph on a rounded cell, accent-filled and scaled
// up a little while selected. With a click handler the whole cell is a button.
class SnapLayoutTile : public QWidget {
public:
    static constexpr double cornerRadius = 9;
    static constexpr double glyphInset = 5;
    static constexpr double selectedScale = 1.045;

    SnapLayoutTile(WindowAction action, Size cellSize, QWidget *parent = nullptr);

    WindowAction action() const { return m_action; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    double scale() const { return m_selected ? selectedScale : 1; }
    Size cellSize() const { return m_cellSize; }
    // The glyph's rectangle in the tile: the cell less 5 pt on every side.
    QRectF glyphRect() const;
    void setOnSelect(std::function<void(WindowAction)> onSelect);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    const WindowAction m_action;
    const Size m_cellSize;
    bool m_selected = false;
    bool m_pressed = false;
    std::function<void(WindowAction)> m_onSelect;
};

} // namespace Vorazar
