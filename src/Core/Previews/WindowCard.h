#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;

namespace Vorazar {

class AnimationTicker;
class Scheduler;
struct WindowDescriptor;

// What the window cards (the switcher's, the Dock preview's) share as widgets: the hover that
// eases in and out, the fade of a leaving card that then deletes itself, the tool tip of the part
// under the pointer, scaled images kept between paints, and the state badge and the fading close
// button over the thumbnail. Without a scheduler, or with motion reduced, every change shows at
// once.
class WindowCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double hoverDuration = 0.12;

    ~WindowCard() override;

    bool isHovered() const { return m_hovered; }
    bool isLeaving() const { return m_leaving; }
    // 0 to 1, moving while an animation runs.
    double hoverProgress() const;
    double presence() const;

    // The tool tip of the part at `point` (the card's points); empty: none.
    virtual QString toolTipAt(const QPointF &point) const = 0;

    // Points a logical pixel: the window's ratio where the card is laid out one point a device
    // pixel (on an overlay panel), else 1. Geometry, paint and pointer positions are in points.
    virtual double rootScale() const { return 1; }

protected:
    WindowCard(Scheduler *scheduler, std::function<bool()> motionReduced, QWidget *parent);

    bool motionReduced() const { return m_motionReduced(); }
    Scheduler *scheduler() const { return m_scheduler; }

    // Eases the hover towards `hovered`, then tells hoverChanged.
    void setHovered(bool hovered);
    virtual void hoverChanged(bool) {}
    // Drops the hover at once, without easing or telling.
    void dropHover() { m_hovered = false; }

    // The presence eased over `elapsed` seconds of a fade: 0 to 1.
    virtual double presenceCurve(double elapsed) const = 0;
    // Fades in from nothing over `duration`.
    void fadeIn(double duration);
    // Fades out from `from` over `duration`, taking no more pointer events, then hides and
    // deletes the card.
    void fadeOut(double from, double duration);
    // A frame of any of the card's animations.
    void frame();

    // Device pixels a point, for images drawn in points.
    double paintRatio() const { return devicePixelRatioF() / rootScale(); }

    // A scaled copy of an image, kept while the image, the size and the pixel ratio stay.
    struct PreparedImage {
        qint64 key = 0;
        QSizeF size;
        qreal ratio = 0;
        QImage image;
    };
    const QImage &preparedIcon(PreparedImage &slot, const QImage &icon, double side) const;
    const QImage &preparedThumbnail(PreparedImage &slot, const QImage &thumbnail, const QSizeF &well) const;

    // The window's state badge (minimized, another workspace) in `badge`; nothing when empty.
    void paintStateBadge(QPainter &painter, const QRectF &badge, const WindowDescriptor &window) const;
    // The close button at `opacity` of the painter's; nothing at 0.
    void paintCloseButton(QPainter &painter, const QRectF &button, double opacity) const;

    bool event(QEvent *event) override;

private:
    Scheduler *m_scheduler;
    std::function<bool()> m_motionReduced;
    bool m_hovered = false;
    bool m_leaving = false;
    double m_hoverFrom = 0;
    double m_presenceFrom = 1;
    std::unique_ptr<AnimationTicker> m_hoverTicker;
    std::unique_ptr<AnimationTicker> m_presenceTicker;
};

} // namespace Vorazar
