#pragma once

#include "Core/Overlays/LayerPaintCache.h"
#include "Core/Overlays/LayerPainter.h"
#include "Platform/OverlayWindows.h"

#include <QWidget>

namespace Vorazar {

class LayerHost;

// The content widget of a visual overlay panel: paints the host's layer tree over the panel's
// background colour at each refresh's target time, repainting only the areas that changed.
// On a panel its layers lie in root points, one to a device pixel whatever Qt's scale; embedded,
// in the parent's own coordinates.
class LayerView
    : public QWidget
    , public Platform::OverlayContentShape {
public:
    // With `paintSpares`, the buffers its paints let go serve other views' too.
    explicit LayerView(LayerHost &host, QWidget *parent = nullptr, std::shared_ptr<LayerPaintSpares> paintSpares = {});
    ~LayerView() override;

    // Repaints what changed for the frame shown at the time, at once: the host's last frame is
    // the one on the panel, not one waiting for a later turn of the event loop.
    void present(double targetTime);
    double paintedTime() const { return m_time; }
    // Where the layers paint opaquely now, in root points; where the panel's background is opaque,
    // everywhere.
    QRegion opaqueRegion() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Device pixels per logical one on a panel, 1 embedded.
    double rootScale() const;
    // The view in root points.
    QRect rootRect() const;
    // The logical rectangle that covers a rectangle in root points.
    QRect logicalRect(const QRect &root) const;

    LayerHost &m_host;
    LayerPainter m_painter;
    LayerPaintCache m_cache;
    double m_time = 0;
};

} // namespace Vorazar
