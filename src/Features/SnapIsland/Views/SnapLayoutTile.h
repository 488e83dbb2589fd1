#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Shared/Geometry.h"
#include "Shared/Interface/SpringCurve.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>

namespace Vorazar {

class AnimationTicker;
class Scheduler;

// What moves the island's views: the clock (none: every change shows at once), the reduce-motion
// reading, and a hook called at each step.
struct SnapIslandMotion {
    Scheduler *scheduler = nullptr;
    std::function<bool()> reduceMotion;
    std::function<void()> frame;
};

// One layout tile of the island: the layout's glyph on a rounded cell, accent-filled and scaled
// up a little while selected. With a click handler the whole cell is a button. With a scheduler a
// change of selection moves on a spring (at once while motion is reduced), and `frame` is called
// for every step of it.
class SnapLayoutTile : public QWidget {
public:
    static constexpr double cornerRadius = 9;
    static constexpr double glyphInset = 5;
    static constexpr double selectedScale = 1.045;
    static constexpr SpringCurve selectionSpring{0.14, 0.82};

    SnapLayoutTile(WindowAction action, Size cellSize, SnapIslandMotion motion = {}, QWidget *parent = nullptr);
    ~SnapLayoutTile() override;

    WindowAction action() const { return m_action; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // 0 unselected, 1 selected; between while the change moves.
    double selection() const;
    double scale() const { return 1 + (selectedScale - 1) * selection(); }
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
    double m_from = 0; // the selection the running change started from
    SnapIslandMotion m_motion;
    std::unique_ptr<AnimationTicker> m_ticker;
    bool m_pressed = false;
    std::function<void(WindowAction)> m_onSelect;
};

} // namespace Vorazar
