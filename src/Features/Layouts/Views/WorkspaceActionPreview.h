#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Shared/Interface/AnimationTicker.h"
#include "Shared/Interface/SpringCurve.h"

#include <QList>
#include <QRectF>
#include <QWidget>

namespace Vorazar {

class Scheduler;

// A short animation that explains a workspace action: one window sliding to the next or previous
// of two displays, or windows fading out on one display. It plays once when shown and whenever
// the action changes; under reduced motion it shows the end state at once. Other actions show
// three still, cascaded windows. Decorative: hidden from accessibility.
class WorkspaceActionPreview : public QWidget {
public:
    static constexpr double previewHeight = 132;
    static constexpr double displaySpacing = 10;
    static constexpr SpringCurve progressSpring{0.2, 0.85}; // duration 0.2 s, bounce 0.15

    // One miniature window at a progress: its frame before scaling, and how it fades.
    struct Window {
        QRectF frame;
        double opacity = 1;
        double scale = 1;
    };
    // What the preview draws at one progress, in a space of `size`.
    struct Scene {
        QList<QRectF> displays;
        QList<Window> windows;
    };

    WorkspaceActionPreview(Scheduler &scheduler, WindowAction action, QWidget *parent = nullptr);

    WindowAction action() const { return m_action; }
    void setAction(WindowAction action);
    void setReduceMotion(bool reduceMotion);
    // The animated progress now: 0 at the start, 1 (after a small overshoot) at the end.
    double progress() const;
    bool isAnimating() const { return m_ticker.isRunning(); }

    static Scene scene(WindowAction action, const QSizeF &size, double progress);
    static double windowX(WindowAction action, int index, double displayWidth, double progress);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void restart();

    WindowAction m_action;
    bool m_reduceMotion = false;
    AnimationTicker m_ticker;
};

} // namespace Vorazar
