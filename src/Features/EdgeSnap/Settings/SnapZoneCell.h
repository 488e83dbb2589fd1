#pragma once

#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/EdgeSnap/EdgeSnapZoneAssignment.h"
#include "Shared/Geometry.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace Vorazar {

// The colours and border of a zone cell for its state.
struct SnapZoneCellStyle {
    QColor fill;
    QColor stroke;
    double lineWidth = 1;
    bool dashed = false;
    bool operator==(const SnapZoneCellStyle &) const = default;
};

// One drawn segment of a split cell, in the cell's own coordinates.
struct SnapZoneCellSegment {
    int index = 0;
    WindowAction action{};
    QRectF rect;
    bool highlighted = false;
    std::optional<QLineF> separator; // none for the first segment along the edge
    double glyphWidth = 0;
};

// One Edge Snap zone on the zone map: a rounded button at the zone's cell showing what the zone
// does, coloured by its state. It keeps no state of its own: the map hands it every value and
// turns the pointer points it reports (in map space) into `hoverPosition`.
class SnapZoneCell : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 7;
    static constexpr double shapeInset = 1.5;
    static constexpr double glyphWidth = 26;
    static constexpr double rowSpacing = 6;
    static constexpr double checkmarkSize = 12;
    static constexpr double checkmarkPadding = 3;

    struct Values {
        EdgeSnapZone zone = EdgeSnapZone::left;
        EdgeSnapZoneAssignment assignment = EdgeSnapZoneAssignment::off();
        Rect frameInDisplay;
        Rect displayBounds;
        std::optional<double> hoverPosition;
        bool isSelected = false;
    };

    SnapZoneCell(Values values, std::function<void()> onSelect, std::function<void(std::optional<Point>)> onHover,
                 QWidget *parent = nullptr);

    const Values &values() const { return m_values; }
    // Takes new values from the map; the help text and accessibility follow.
    void setValues(Values values);

    bool isHovered() const { return m_values.hoverPosition.has_value(); }
    QList<WindowAction> segments() const { return segments(m_values); }
    std::optional<int> hoveredSegment() const { return hoveredSegment(m_values); }
    SnapZoneCellStyle style() const { return style(m_values, accentColor()); }
    QList<SnapZoneCellSegment> segmentLayer() const { return segmentLayer(m_values); }
    // "Left edge: Left Half".
    QString helpText() const;
    // The whole cell's opacity (the map fades the cells out while a practice drag runs).
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

    // Pure rules behind the drawing.
    static QList<WindowAction> segments(const Values &values);
    static std::optional<int> hoveredSegment(const Values &values);
    static SnapZoneCellStyle style(bool off, bool selected, bool hovered, const QColor &accent);
    static SnapZoneCellStyle style(const Values &values, const QColor &accent);
    // Only for a split; empty segments are left out.
    static QList<SnapZoneCellSegment> segmentLayer(const Values &values);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QColor accentColor() const;
    void refreshDescription();
    void paintContent(QPainter &painter);

    Values m_values;
    std::function<void()> m_onSelect;
    std::function<void(std::optional<Point>)> m_onHover;
    bool m_pressed = false;
    double m_opacity = 1;
};

} // namespace Vorazar
