/*
 * Plays a burst of confetti as a pure function of time: each piece gets fixed random properties
 * from its index, and its place at any moment is computed from those, not stepped from the frame
 * before. Showing the view restarts the clock and a display link. Each refresh then records its
 * timestamp, works out the placements and asks for a repaint of just the tiles they touch. The
 * paint event computes the placements again from that same timestamp, so what it draws matches the
 * area asked for.
 */
#include "Features/Onboarding/Views/OnboardingConfetti.h"

#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Platform/DisplayLink.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Scheduler.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace Vorazar {

namespace Kit = OnboardingDrawingKit;

std::uint64_t OnboardingConfetti::SplitMix::next()
{
    state += increment;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Dropping 11 bits leaves 53, which a double holds exactly, so the largest result is 1 - 2^-53 and
// never 1.
double OnboardingConfetti::SplitMix::unit() { return double(next() >> 11) * 0x1.0p-53; }

OnboardingConfetti::Piece::Piece(std::uint64_t seed)
{
    // Every field below takes one draw in this order, so adding or moving a draw changes all the
    // fields after it in every piece.
    SplitMix random(seed);
    vx = 2 * random.unit() - 1;
    vy = -(1.4 * random.unit() + 0.8);
    spin = (2 * random.unit() - 1) * 8;
    delay = 0.25 * random.unit();
    width = 8 + 10 * random.unit();
    height = 6 + 8 * random.unit();
    // The floor gives 0 to 6 for seven colours, and the remainder keeps the index inside the
    // palette whatever the product rounds to.
    color = int(std::floor(paletteSize * random.unit())) % paletteSize;
}

QList<OnboardingConfetti::Piece> OnboardingConfetti::makePieces()
{
    QList<Piece> pieces;
    pieces.reserve(pieceCount);
    for (int n = 0; n < pieceCount; ++n)
        pieces.append(Piece(std::uint64_t(n)));
    return pieces;
}

QList<OnboardingConfetti::Placement> OnboardingConfetti::placements(const QList<Piece> &pieces, double elapsed,
                                                                    QSizeF canvas)
{
    QList<Placement> shown;
    // Written as a negation so that a NaN time also yields no pieces.
    if (!(elapsed < duration))
        return shown;
    const double w = canvas.width();
    const double h = canvas.height();
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        const Piece &piece = pieces[index];
        const double t = elapsed - piece.delay;
        if (!(t > 0))
            continue;
        // Only the launch scales with the canvas; the fall is 450 pixels times t squared at any
        // size. With h = 1000, vy = -1 and t = 1 this is 420 - 500 + 450 = 370.
        const double y = 0.42 * h + piece.vy * t * 0.5 * h + 450 * t * t;
        // A piece is under 18 by 14, so its half diagonal stays below 11.4 and the 40 pixels put
        // it wholly out of view at any angle.
        if (!(y < h + 40))
            continue; // fallen past the bottom edge
        const double x = 0.5 * w + piece.vx * t * 0.5 * w;
        // The index points into the full list, since skipped pieces make positions in `shown`
        // differ from it. Opacity is 0.5 at t = 2 and reaches 0 at t = 4, where the maximum stops
        // it going negative.
        shown.append({int(index), QPointF(x, y), piece.spin * t, std::max(0.0, 1 - 0.25 * t)});
    }
    return shown;
}

QColor OnboardingConfetti::paletteColor(int index)
{
    switch (index) {
    case 0:
        return SemanticColors::accent(Kit::darkPalette());
    case 1:
        return Kit::namedColor(Kit::NamedColor::pink, true);
    case 2:
        return Kit::namedColor(Kit::NamedColor::yellow, true);
    case 3:
        return Kit::namedColor(Kit::NamedColor::cyan, true);
    case 4:
        return Kit::namedColor(Kit::NamedColor::green, true);
    case 5:
        return Kit::namedColor(Kit::NamedColor::orange, true);
    default:
        return Kit::namedColor(Kit::NamedColor::purple, true);
    }
}

OnboardingConfetti::OnboardingConfetti(Scheduler &scheduler, double framesPerSecond, QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_framesPerSecond(framesPerSecond)
    , m_pieces(makePieces())
    , m_start(scheduler.mediaTime())
{
    setObjectName(QStringLiteral("confetti"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // Shapes and colours are filled in step with m_pieces, so one index serves all three lists.
    // Each rectangle is centred on the origin so that a rotation turns it about its own middle.
    for (const Piece &piece : m_pieces) {
        m_shapes.append(ContinuousCornerPath::roundedRect(
            QRectF(-piece.width / 2, -piece.height / 2, piece.width, piece.height), 2));
        m_colors.append(paletteColor(piece.color));
    }
}

// Defined here because the header only forward-declares DisplayLink, and destroying m_link needs
// the complete type.
OnboardingConfetti::~OnboardingConfetti() = default;

double OnboardingConfetti::elapsed() const { return m_frameTime.value_or(m_scheduler.mediaTime()) - m_start; }

bool OnboardingConfetti::isRunning() const { return m_link && m_link->isRunning(); }

void OnboardingConfetti::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each appearance plays the burst from its beginning.
    m_start = m_scheduler.mediaTime();
    m_frameTime.reset();
    // Starting from the whole view makes the first refresh repaint everything, not just the tiles
    // of the first pieces.
    m_drawn = rect();
    m_link = std::make_unique<Platform::DisplayLink>(m_scheduler, m_framesPerSecond);
    m_link->start([this](Platform::DisplayRefresh refresh) { this->refresh(refresh.timestamp); });
    update();
}

void OnboardingConfetti::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Destroying the link also drops the callback that holds `this`. m_frameTime stays, so
    // elapsed() keeps the last frame's time until the next show.
    m_link.reset();
}

void OnboardingConfetti::refresh(double timestamp)
{
    // Must come before placements(), which reads this time through elapsed().
    m_frameTime = timestamp;
    const QList<Placement> shown = placements();
    // Only where pieces were or are now needs drawing again.
    const QRegion now = region(shown);
    update(m_drawn.united(now));
    m_drawn = now;
    // An empty list alone does not mean the end, because it is also empty before the first piece's
    // delay has passed. The link is only invalidated here, as this runs inside its own callback;
    // hideEvent destroys it.
    if (shown.isEmpty() && timestamp - m_start >= duration && m_link)
        m_link->invalidate(); // nothing more will ever show
}

QRegion OnboardingConfetti::region(const QList<Placement> &shown) const
{
    // Whole tiles of the view, added row by row from left to right: a region grows cheaply in
    // that order, where 140 overlapping squares would cost more than drawing them.
    constexpr int tile = 32;
    // Rounds up so that a partial tile at the edge counts: a width of 100 gives 131 / 32 = 4
    // columns. At least one column keeps the clamps below valid for an empty view.
    const int columns = std::max(1, (width() + tile - 1) / tile);
    const int rows = std::max(1, (height() + tile - 1) / tile);
    std::vector<bool> marked(std::size_t(columns * rows), false);
    for (const Placement &placement : shown) {
        const Piece &piece = m_pieces[placement.index];
        // The rotated rectangle stays within the circle of its half diagonal.
        const double reach = std::hypot(piece.width, piece.height) / 2 + 2;
        if (placement.centre.x() + reach < 0 || placement.centre.x() - reach > width()
            || placement.centre.y() + reach < 0 || placement.centre.y() - reach > height())
            continue; // off the view
        // A centre at x = 100 with a reach of 12 covers 88 to 112, which is columns 2 to 3. The
        // clamp trims pieces that straddle an edge.
        const int left = std::clamp(int(std::floor((placement.centre.x() - reach) / tile)), 0, columns - 1);
        const int right = std::clamp(int(std::floor((placement.centre.x() + reach) / tile)), 0, columns - 1);
        const int top = std::clamp(int(std::floor((placement.centre.y() - reach) / tile)), 0, rows - 1);
        const int bottom = std::clamp(int(std::floor((placement.centre.y() + reach) / tile)), 0, rows - 1);
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column)
                marked[std::size_t(row * columns + column)] = true;
    }
    QRegion area;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns;) {
            if (!marked[std::size_t(row * columns + column)]) {
                ++column;
                continue;
            }
            // Neighbouring marked tiles merge into one rectangle, so three in a row add a single
            // 96 by 32 area.
            const int first = column;
            while (column < columns && marked[std::size_t(row * columns + column)])
                ++column;
            area += QRect(first * tile, row * tile, (column - first) * tile, tile);
        }
    }
    return area;
}

void OnboardingConfetti::paintEvent(QPaintEvent *)
{
    const QList<Placement> shown = placements();
    ++m_frames;
    if (shown.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Placement &placement : shown) {
        // A fresh transform replaces the previous piece's instead of adding to it. The shape is
        // rotated about the origin first and then moved to its centre.
        QTransform transform;
        transform.translate(placement.centre.x(), placement.centre.y());
        transform.rotateRadians(placement.angle);
        painter.setTransform(transform);
        painter.setOpacity(placement.opacity);
        painter.fillPath(m_shapes[placement.index], m_colors[placement.index]);
    }
}

} // namespace Vorazar
