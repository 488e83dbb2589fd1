#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/Layouts/WindowTilingArrangement.h"
#include "Shared/Interface/AnimationTicker.h"
#include "Shared/Interface/SpringCurve.h"

#include <QList>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <variant>

class QPainter;

namespace Vorazar {

class Scheduler;

// A 1440-point-wide display drawn in miniature: desktop gradient, menu bar, and the windows one
// layout or tiling would produce there with the given gap, scaled down to the widget. The
// windows move with a spring when the content or the gap changes, and jump under reduced motion.
// Decorative: hidden from accessibility.
class DisplayPreview : public QWidget {
public:
    struct Layout {
        WindowAction action;
        bool operator==(const Layout &) const = default;
    };
    struct Tiling {
        WindowTilingArrangement arrangement;
        int windowCount = 0;
        bool operator==(const Tiling &) const = default;
    };
    using Content = std::variant<Layout, Tiling>;

    static constexpr double referenceWidth = 1440;
    static constexpr double cornerRadius = 9;
    static constexpr SpringCurve windowSpring{0.2, 0.85};

    DisplayPreview(Scheduler &scheduler, std::optional<Content> content, double gap, double height,
                   QWidget *parent = nullptr);

    static std::optional<Content> layout(std::optional<WindowAction> action);
    static Content tiling(WindowTilingArrangement arrangement, int windowCount);

    std::optional<Content> content() const { return m_content; }
    double gap() const { return m_gap; }
    void setContent(std::optional<Content> content);
    void setGap(double gap);
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }
    bool isAnimating() const { return m_ticker.isRunning(); }

    QSize sizeHint() const override;
    // The drawing: 1.6 wide for 1 high, the preview's height, never wider than the widget, centred.
    QRectF drawingRect() const;
    // The windows as drawn now (in the drawing's space), mid-animation included.
    QList<QRectF> presentedFrames() const;

    // max(width / 1440 x 24, 4).
    static double menuBarHeight(const QRectF &rect);
    // width / 1440 x gap, or 0 for a negative or NaN gap.
    static double scaledGap(double width, double gap);
    // The windows of `content` in `rect` with margin `inset` below the menu bar and half of it
    // between windows.
    static QList<QRectF> windowFrames(const std::optional<Content> &content, const QRectF &rect, double inset);

    // Desktop gradient and menu bar, then the border: the layers before and after the windows.
    static void paintDesktop(QPainter &painter, const QRectF &drawing);
    static void paintBorder(QPainter &painter, const QRectF &drawing);
    // One miniature window: background, tint outline and title strip, with its shadow.
    static void paintWindowChrome(QPainter &painter, const QRectF &frame, const QColor &tint, const QColor &background,
                                  bool withShadow = true);
    // The windows' black shadow (by default a resting window's: 0.2, radius 3, one point down).
    static void paintWindowShadow(QPainter &painter, const QRectF &frame, double opacity = 0.2, double radius = 3,
                                  double offsetY = 1);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QRectF> targetFrames() const;
    void retarget();

    std::optional<Content> m_content;
    double m_gap;
    double m_height;
    bool m_reduceMotion = false;
    QList<QRectF> m_from;
    AnimationTicker m_ticker;
};

} // namespace Vorazar
