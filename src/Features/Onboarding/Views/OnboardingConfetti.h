#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRegion>
#include <QSizeF>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace Vorazar {

class Scheduler;

namespace Platform {
class DisplayLink;
}

// The finale's burst: 140 small rounded rectangles in seven colours leave from just above the
// middle of the view, fall under gravity, spin and fade, all within 4.5 seconds. The pieces come
// from their index alone, so every burst looks the same. The view draws on every refresh of its
// screen's display link, on the scheduler's clock, from the time it comes on screen; once the
// burst is over it stops the link and draws nothing. It takes no clicks.
class OnboardingConfetti : public QWidget {
public:
    static constexpr int pieceCount = 140;
    static constexpr double duration = 4.5;
    static constexpr int paletteSize = 7;

    // SplitMix64: one 64-bit state, moved on by the golden-ratio increment before each draw.
    struct SplitMix {
        static constexpr std::uint64_t increment = 0x9E3779B97F4A7C15ULL;

        std::uint64_t state = 0;

        explicit SplitMix(std::uint64_t seed)
            : state(seed * increment)
        {
        }
        // The next 64 mixed bits.
        std::uint64_t next();
        // A double in [0, 1) from the top 53 bits of the next draw.
        double unit();
    };

    struct Piece {
        double vx = 0; // half widths per second
        double vy = 0; // half heights per second, negative upward
        double spin = 0; // radians per second
        double delay = 0; // seconds before it leaves
        double width = 0;
        double height = 0;
        int color = 0; // index into the palette: accent, pink, yellow, cyan, green, orange, purple

        explicit Piece(std::uint64_t seed);
        bool operator==(const Piece &) const = default;
    };

    // One piece as a frame draws it.
    struct Placement {
        int index = 0;
        QPointF centre;
        double angle = 0; // radians
        double opacity = 1;

        bool operator==(const Placement &) const = default;
    };

    static QList<Piece> makePieces();
    // The pieces drawn `elapsed` seconds into the burst on a canvas of the size, in list order.
    static QList<Placement> placements(const QList<Piece> &pieces, double elapsed, QSizeF canvas);
    static QColor paletteColor(int index);

    // `framesPerSecond` is the screen's refresh rate (0: the display link's fallback).
    OnboardingConfetti(Scheduler &scheduler, double framesPerSecond, QWidget *parent = nullptr);
    ~OnboardingConfetti() override;

    const QList<Piece> &pieces() const { return m_pieces; }
    // Media time of the burst's start: construction, then each time the view comes on screen.
    double start() const { return m_start; }
    // Seconds into the burst at the frame drawn last (or now, before the first refresh).
    double elapsed() const;
    // What the next paint draws.
    QList<Placement> placements() const { return placements(m_pieces, elapsed(), size()); }
    bool isRunning() const;
    int framesDrawn() const { return m_frames; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh(double timestamp);
    QRegion region(const QList<Placement> &shown) const;

    Scheduler &m_scheduler;
    double m_framesPerSecond;
    QList<Piece> m_pieces;
    // Each piece's rounded rectangle about its centre, and its colour, made once.
    QList<QPainterPath> m_shapes;
    QList<QColor> m_colors;
    double m_start = 0;
    std::optional<double> m_frameTime; // the refresh being drawn
    QRegion m_drawn; // where the last refresh asked to draw
    std::unique_ptr<Platform::DisplayLink> m_link;
    int m_frames = 0;
};

} // namespace Vorazar
