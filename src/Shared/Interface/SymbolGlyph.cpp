/*
 * Turns a symbol name and a colour into an icon or a pixmap. icon() prefers the desktop's icon
 * theme and otherwise collects draw() results at five sizes. draw() offers the name to
 * SampleDrawings first; if that declines, drawingFor() maps the name to a Drawing and a switch
 * paints it. The coordinates in that switch are fractions of the requested size, so one
 * description serves every size. A name that neither source knows ends as a question mark.
 */
#include "Shared/Interface/SymbolGlyph.h"

#include "Shared/EnumLookup.h"
#include "Shared/Interface/SymbolGlyphSampleDrawings.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Vorazar::SymbolGlyph {

namespace {

// One value stands for one picture, not one name: several names can share a picture. questionMark
// doubles as the answer for an unknown name, and hasDrawing() relies on that, so no table entry
// may map to it.
enum class Drawing {
    recordCircle,
    filledCircle,
    warningFilled,
    warning,
    pauseRectangle,
    pauseBars,
    rectangleGroup,
    splitColumns,
    checkmarkCircleFilled,
    infoCircle,
    handTap,
    handRaised,
    screenRecord,
    gear,
    sliders,
    splitGrid,
    arrowsDiagonalSquare,
    capsulePortrait,
    dockRectangle,
    cursorClick,
    cursorArrow,
    pauseCircle,
    waveform,
    rectangleGroupBubble,
    keyboard,
    ellipsisCircle,
    stethoscope,
    arrowToLineLeft,
    arrowToLineRight,
    arrowRight,
    stackMinus,
    windowOnRectangle,
    windowPlus,
    stopSquare,
    magnifyingGlass,
    arrowCounterclockwise,
    window,
    minus,
    plus,
    xmark,
    archiveBoxFilled,
    noteText,
    folder,
    xmarkRectangle,
    minusRectangle,
    appBadgeCheckmark,
    sparkles,
    lockOpen,
    checkmark,
    checkmarkSeal,
    display,
    squareGrid,
    rectangleLeftHalf,
    arrowUturnForward,
    arrowUp,
    arrowLeftAndRight,
    arrowDownRight,
    option,
    eye,
    playTriangle,
    pauseCircleFilled,
    questionMark,
};

// Finds the picture for a symbol name through the table, falling back to questionMark. draw()
// calls it again inside cases that two pictures share, to tell them apart.
Drawing drawingFor(const QString &name)
{
    struct Entry {
        const char *name;
        Drawing drawing;
    };
    // A new name for an existing picture needs only a row here; a new picture also needs a Drawing
    // value and a case in draw(). Some names get a simpler relative: "xmark.circle.fill" draws the
    // bare cross without its disc, and "display.2" draws the split columns.
    static constexpr Entry entries[] = {
        {"record.circle.fill", Drawing::recordCircle},
        {"record.circle", Drawing::recordCircle},
        {"archivebox.fill", Drawing::archiveBoxFilled},
        {"exclamationmark.circle.fill", Drawing::warningFilled},
        {"xmark.circle.fill", Drawing::xmark},
        {"arrow.triangle.swap", Drawing::arrowCounterclockwise},
        {"circle.fill", Drawing::filledCircle},
        {"exclamationmark.triangle.fill", Drawing::warningFilled},
        {"exclamationmark.triangle", Drawing::warning},
        {"pause.rectangle", Drawing::pauseRectangle},
        {"pause.fill", Drawing::pauseBars},
        {"rectangle.3.group", Drawing::rectangleGroup},
        {"rectangle.3.group.fill", Drawing::rectangleGroup},
        {"eye", Drawing::eye},
        {"rectangle.split.3x1", Drawing::splitColumns},
        {"checkmark.circle.fill", Drawing::checkmarkCircleFilled},
        {"info.circle", Drawing::infoCircle},
        {"hand.tap", Drawing::handTap},
        {"hand.draw", Drawing::handTap},
        {"hand.raised.fill", Drawing::handRaised},
        {"rectangle.dashed.badge.record", Drawing::screenRecord},
        {"gearshape", Drawing::gear},
        {"slider.horizontal.3", Drawing::sliders},
        {"rectangle.split.2x2", Drawing::splitGrid},
        {"arrow.down.left.and.arrow.up.right.square", Drawing::arrowsDiagonalSquare},
        {"capsule.portrait", Drawing::capsulePortrait},
        // The switcher's symbol: windows in front of each other, not another system's Command sign.
        {"command", Drawing::windowOnRectangle},
        {"dock.rectangle", Drawing::dockRectangle},
        {"cursorarrow.click.2", Drawing::cursorClick},
        {"cursorarrow", Drawing::cursorArrow},
        {"pause.circle", Drawing::pauseCircle},
        {"pause.circle.fill", Drawing::pauseCircleFilled},
        {"play.fill", Drawing::playTriangle},
        {"hand.point.up.left.fill", Drawing::handTap},
        {"waveform.path", Drawing::waveform},
        // The Diagnostics page's symbols, drawn as their nearest relatives.
        {"waveform.path.ecg", Drawing::waveform},
        {"display.2", Drawing::splitColumns},
        {"list.bullet.rectangle", Drawing::noteText},
        {"xmark.octagon.fill", Drawing::xmark},
        {"exclamationmark.bubble.fill", Drawing::warningFilled},
        {"rectangle.3.group.bubble", Drawing::rectangleGroupBubble},
        {"keyboard", Drawing::keyboard},
        {"keyboard.badge.eye", Drawing::keyboard},
        {"ellipsis.circle", Drawing::ellipsisCircle},
        {"stethoscope", Drawing::stethoscope},
        {"arrow.left.to.line", Drawing::arrowToLineLeft},
        {"arrow.left.to.line.compact", Drawing::arrowToLineLeft},
        {"arrow.right.to.line", Drawing::arrowToLineRight},
        {"arrow.right.to.line.compact", Drawing::arrowToLineRight},
        {"arrow.right", Drawing::arrowRight},
        {"rectangle.stack.badge.minus", Drawing::stackMinus},
        {"macwindow.on.rectangle", Drawing::windowOnRectangle},
        {"rectangle.on.rectangle", Drawing::windowOnRectangle},
        {"macwindow.badge.plus", Drawing::windowPlus},
        {"stop.fill", Drawing::stopSquare},
        {"magnifyingglass", Drawing::magnifyingGlass},
        {"arrow.counterclockwise", Drawing::arrowCounterclockwise},
        {"macwindow", Drawing::window},
        {"minus", Drawing::minus},
        {"plus", Drawing::plus},
        {"xmark", Drawing::xmark},
        {"note.text", Drawing::noteText},
        {"folder", Drawing::folder},
        {"xmark.rectangle", Drawing::xmarkRectangle},
        {"minus.rectangle", Drawing::minusRectangle},
        {"app.badge.checkmark", Drawing::appBadgeCheckmark},
        {"sparkles", Drawing::sparkles},
        {"lock.open", Drawing::lockOpen},
        {"checkmark", Drawing::checkmark},
        {"checkmark.seal", Drawing::checkmarkSeal},
        {"display", Drawing::display},
        {"square.grid.2x2", Drawing::squareGrid},
        {"rectangle.lefthalf.inset.filled", Drawing::rectangleLeftHalf},
        {"arrow.uturn.forward", Drawing::arrowUturnForward},
        {"arrow.up", Drawing::arrowUp},
        {"arrow.left.and.right", Drawing::arrowLeftAndRight},
        {"arrow.down.right", Drawing::arrowDownRight},
        {"option", Drawing::option},
    };
    // The table holds plain Latin-1 literals, so it can be constexpr; the first callable wraps
    // each one for comparison with the QString, and the second argument after it picks the value
    // to return.
    return caseWithRawValue(
               entries, name, [](const Entry &entry) { return QLatin1String(entry.name); }, &Entry::drawing)
        .value_or(Drawing::questionMark);
}

// Paints the bar and dot of an exclamation mark. Both axes are scaled by the box's width, so the
// box should be square. In a box of 100 the bar runs from y 36 to 66 and the dot is centred at 76
// with radius 6. The painter is left without a pen and with a solid brush.
void drawExclamation(QPainter &painter, const QRectF &box, const QColor &color)
{
    const double w = box.width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(box.center().x() - w * 0.05, box.top() + w * 0.36, w * 0.1, w * 0.3), w * 0.04,
                            w * 0.04);
    painter.drawEllipse(QPointF(box.center().x(), box.top() + w * 0.76), w * 0.06, w * 0.06);
}

// Paints a ringed question mark, the picture for names without a drawing. The pen set for the ring
// also colours the letter, because drawText() paints with the pen and not the brush.
void drawQuestionMark(QPainter &painter, const QRectF &box, const QColor &color)
{
    QPen pen(color, box.width() * 0.08);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box.adjusted(box.width() * 0.08, box.width() * 0.08, -box.width() * 0.08, -box.width() * 0.08));
    QFont font = painter.font();
    // A font's pixel size has to be above zero, and the cast to int would round a box lower than 2
    // down to 0.
    font.setPixelSize(qMax(1, int(box.height() * 0.6)));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
}

// An arrow pointing at a bar: towards the left or the right edge.
void drawArrowToLine(QPainter &painter, double s, const QPen &pen, bool towardsRight)
{
    // The bar stands at the edge the arrow points to, and the shaft starts near the opposite edge.
    // At size 100, pointing right, the shaft runs from 14 to 70 and the bar stands at 84, which
    // leaves a gap between tip and bar.
    const double bar = towardsRight ? s * 0.84 : s * 0.16;
    const double tip = towardsRight ? s * 0.7 : s * 0.3;
    const double tail = towardsRight ? s * 0.14 : s * 0.86;
    // A signed step from the tip back towards the tail, which lets the same two head lines serve
    // both directions: 70 - 18 = 52 when pointing right, 30 + 18 = 48 when pointing left.
    const double head = towardsRight ? -s * 0.18 : s * 0.18;
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(bar, s * 0.2), QPointF(bar, s * 0.8));
    painter.drawLine(QPointF(tail, s * 0.5), QPointF(tip, s * 0.5));
    painter.drawLine(QPointF(tip, s * 0.5), QPointF(tip + head, s * 0.32));
    painter.drawLine(QPointF(tip, s * 0.5), QPointF(tip + head, s * 0.68));
}

// A window outline with its title strip.
void drawWindow(QPainter &painter, const QRectF &frame, const QPen &pen)
{
    // Sets its own pen and brush and leaves them set, so a caller that goes on to paint something
    // solid has to set both again. The frame is not filled: whatever was painted under it stays
    // visible.
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The corner radius follows the width alone, which keeps the corners circular in frames that
    // are wider than tall.
    const double radius = frame.width() * 0.1;
    painter.drawRoundedRect(frame, radius, radius);
    painter.drawLine(QPointF(frame.left(), frame.top() + frame.height() * 0.25),
                     QPointF(frame.right(), frame.top() + frame.height() * 0.25));
}

// A four-pointed star centred at `centre`, `radius` to its points.
QPainterPath fourPointStar(QPointF centre, double radius)
{
    QPainterPath star;
    // The curves' control points sit this far from the centre on both axes and pull the edges
    // inwards. With radius 100 they lie 28 away; a smaller factor makes the points thinner.
    const double waist = radius * 0.28;
    star.moveTo(centre.x(), centre.y() - radius);
    star.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + radius, centre.y());
    star.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + radius);
    star.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - radius, centre.y());
    star.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - radius);
    return star;
}

// A line from `from` to `to` with an open head at `to`.
void drawArrow(QPainter &painter, QPointF from, QPointF to, double head, const QPen &pen)
{
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(from, to);
    // Runs from the tip to the tail, so its angle is the direction in which the head's two sides
    // have to fold back. `from` and `to` must differ for that direction to exist.
    const QLineF back(to, from);
    // QLineF angles grow counterclockwise. For an arrow pointing straight up, the way back is 270
    // degrees, so the sides lie at 305 and 235.
    for (const double turn : {35.0, -35.0}) {
        // fromPolar() builds the side at the origin with length `head`; only the translation below
        // puts its start on the tip.
        QLineF side = QLineF::fromPolar(head, back.angle() + turn);
        side.translate(to);
        painter.drawLine(side);
    }
}

} // namespace

// Asks the current icon theme, so the answer can differ between desktops and change with the
// theme.
bool canLoad(const QString &name) { return QIcon::hasThemeIcon(name); }

// Tells whether draw() has a real picture for the name, from the table or from the sample
// drawings. The icon theme is not consulted, so a name can be loadable and still give false here.
bool hasDrawing(const QString &name) { return drawingFor(name) != Drawing::questionMark || SampleDrawings::has(name); }

// Gives the theme's icon when there is one, otherwise an icon made of our own drawings. Only the
// drawings follow `color`; a theme icon comes back in the theme's own colours.
QIcon icon(const QString &name, const QColor &color)
{
    if (canLoad(name))
        return QIcon::fromTheme(name);
    QIcon result;
    // A pixmap is drawn afresh at each size instead of scaling one, so the minimum line width in
    // draw() applies to the small ones. QIcon does not enlarge pixmaps, so a request above 64 gets
    // the 64 one.
    for (const int size : {16, 22, 32, 48, 64})
        result.addPixmap(draw(name, size, color));
    return result;
}

// Draws the symbol on a transparent square of `size` logical pixels. The pixmap holds `size` times
// the ratio in device pixels: 16 at ratio 2 gives 32 x 32, while the painting below still counts
// from 0 to 16.
QPixmap draw(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    // Has to be set before the painter is opened, because the painter takes its scale from the
    // pixmap at that point.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents. The transparent fill also gives it an alpha channel,
    // which the cases that cut shapes out with CompositionMode_Clear need.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const QRectF box(0, 0, s, s);
    // Strokes are 8 % of the size but at least one pixel: 16 gives 1.28, while 10 would give 0.8
    // and is raised to 1.
    const double line = qMax(1.0, s * 0.08);
    const QPen pen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    // Sample drawings go first, so a name they paint never reaches the table, even if it has a row
    // there. The painter is theirs for that call, with antialiasing already on.
    if (SampleDrawings::draw(painter, name, s, color))
        return pixmap;
    // There is no default label, so a compiler can warn when a new Drawing has no case. Each case
    // sets the pen and brush it depends on, since the helpers do not restore them. Coordinates
    // quoted in the comments below are for size 100.
    switch (drawingFor(name)) {
    // Only the ring follows the requested colour; the dot is a fixed red. The ring's stroke covers
    // radius 38 to 46 and the dot ends at 26, so a clear band remains between them.
    case Drawing::recordCircle:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box.center(), s * 0.42, s * 0.42);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(220, 40, 40));
        painter.drawEllipse(box.center(), s * 0.26, s * 0.26);
        break;
    case Drawing::filledCircle:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(box.center(), s * 0.4, s * 0.4);
        break;
    // Both warnings share the triangle and differ in their fill and in the colour of the mark.
    case Drawing::warningFilled:
    case Drawing::warning: {
        QPainterPath triangle;
        triangle.moveTo(s * 0.5, s * 0.08);
        triangle.lineTo(s * 0.94, s * 0.9);
        triangle.lineTo(s * 0.06, s * 0.9);
        triangle.closeSubpath();
        const bool filled = drawingFor(name) == Drawing::warningFilled;
        painter.setPen(pen);
        // The filled form has a fixed amber inside, and its mark is black to stand out on it. The
        // outline takes the requested colour in both forms.
        painter.setBrush(filled ? QBrush(QColor(230, 160, 20)) : QBrush(Qt::NoBrush));
        painter.drawPath(triangle);
        // Comes after the triangle, whose fill would otherwise cover the mark.
        drawExclamation(painter, box, filled ? QColor(Qt::black) : color);
        break;
    }
    case Drawing::pauseRectangle:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(s * 0.08, s * 0.18, -s * 0.08, -s * 0.18), s * 0.1, s * 0.1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The bars run from 36 to 46 and from 54 to 64, evenly about the middle at 50.
        painter.drawRect(QRectF(s * 0.36, s * 0.34, s * 0.1, s * 0.32));
        painter.drawRect(QRectF(s * 0.54, s * 0.34, s * 0.1, s * 0.32));
        break;
    // Wider bars than in the framed form, 22 to 42 and 58 to 78, again even about the middle.
    case Drawing::pauseBars:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(s * 0.22, s * 0.14, s * 0.2, s * 0.72), s * 0.05, s * 0.05);
        painter.drawRoundedRect(QRectF(s * 0.58, s * 0.14, s * 0.2, s * 0.72), s * 0.05, s * 0.05);
        break;
    case Drawing::rectangleGroup:
        // One tall window on the left, two stacked on the right: a layout.
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(s * 0.08, s * 0.16, s * 0.4, s * 0.68), s * 0.06, s * 0.06);
        // The right-hand pair spans 16 to 46 and 54 to 84, so its outer edges line up with the
        // tall window's 16 and 84.
        painter.drawRoundedRect(QRectF(s * 0.56, s * 0.16, s * 0.36, s * 0.3), s * 0.06, s * 0.06);
        painter.drawRoundedRect(QRectF(s * 0.56, s * 0.54, s * 0.36, s * 0.3), s * 0.06, s * 0.06);
        break;
    case Drawing::splitColumns:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(s * 0.08, s * 0.18, -s * 0.08, -s * 0.18), s * 0.06, s * 0.06);
        // The dividers end on the outline at 18 and 82. They split the frame's 8 to 92 into
        // columns of 29, 26 and 29.
        painter.drawLine(QPointF(s * 0.37, s * 0.18), QPointF(s * 0.37, s * 0.82));
        painter.drawLine(QPointF(s * 0.63, s * 0.18), QPointF(s * 0.63, s * 0.82));
        break;
    case Drawing::checkmarkCircleFilled: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(box.center(), s * 0.44, s * 0.44);
        // The check is cut out of the disc.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        // In clear mode only the stroke's shape counts, not its colour: black here erases the disc
        // to full transparency, and the background shows through the check.
        painter.setPen(QPen(Qt::black, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(
            QPolygonF({QPointF(s * 0.3, s * 0.52), QPointF(s * 0.44, s * 0.66), QPointF(s * 0.7, s * 0.36)}));
        // Back to normal painting; anything added after this point would otherwise erase as well.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    case Drawing::infoCircle:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box.center(), s * 0.42, s * 0.42);
        // The round caps add half a line width at both ends, so the stem reaches from 40 to 72 + 4
        // = 76 and stays clear of the dot, which ends at 35.5.
        painter.drawLine(QPointF(s * 0.5, s * 0.44), QPointF(s * 0.5, s * 0.72));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(s * 0.5, s * 0.3), s * 0.055, s * 0.055);
        break;
    case Drawing::handTap:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A raised finger over a palm, with the tap ring above it.
        painter.drawArc(QRectF(s * 0.3, s * 0.04, s * 0.3, s * 0.3), 0, 180 * 16);
        // The two sides of the finger. The right one stops at 50, on the palm's top edge, while
        // the left one runs on to 60 inside the palm.
        painter.drawLine(QPointF(s * 0.4, s * 0.24), QPointF(s * 0.4, s * 0.6));
        painter.drawLine(QPointF(s * 0.5, s * 0.24), QPointF(s * 0.5, s * 0.5));
        painter.drawRoundedRect(QRectF(s * 0.3, s * 0.5, s * 0.44, s * 0.42), s * 0.14, s * 0.14);
        break;
    case Drawing::handRaised: {
        // An open palm: four fingers side by side over the palm, the thumb to the left.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Fingers are 13 wide and 14 apart, which leaves a gap of 1 between neighbours. The last
        // one ends at 30 + 42 + 13 = 85, the right edge of the palm.
        const double finger = s * 0.13;
        // Top edge of each finger from left to right; a smaller value reaches higher, so the
        // second finger is the longest looking.
        const double tops[] = {0.16, 0.06, 0.08, 0.18};
        for (int i = 0; i < 4; ++i)
            painter.drawRoundedRect(QRectF(s * (0.3 + i * 0.14), s * tops[i], finger, s * 0.5), finger / 2, finger / 2);
        // The palm starts at 44, above the fingers' lower ends at 56 to 68, so finger and palm
        // overlap and join into one shape.
        painter.drawRoundedRect(QRectF(s * 0.3, s * 0.44, s * 0.55, s * 0.5), s * 0.16, s * 0.16);
        // The move and turn are for the thumb alone; without save() and restore() they would apply
        // to whatever is painted next.
        painter.save();
        painter.translate(s * 0.3, s * 0.62);
        // Negative angles turn counterclockwise on screen, which leans the thumb's top out to the
        // left. The pivot is the point on the palm's left edge set by the translation above.
        painter.rotate(-35);
        painter.drawRoundedRect(QRectF(-finger, -s * 0.3, finger, s * 0.34), finger / 2, finger / 2);
        painter.restore();
        break;
    }
    case Drawing::screenRecord:
        // Flat caps keep the gaps between the dashes open; the round caps of the shared pen would
        // reach into them.
        painter.setPen(QPen(color, line, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        // The frame is pulled in further at the right and bottom, ending at 78 and 70, so that the
        // dot centred at (74, 72) covers its lower right corner.
        painter.drawRect(box.adjusted(s * 0.08, s * 0.16, -s * 0.22, -s * 0.3));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(s * 0.74, s * 0.72), s * 0.18, s * 0.18);
        break;
    case Drawing::gear:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Every tooth is the same upright line from the rim at 30 out to 44, turned about the
        // centre in steps of 45 degrees. Restoring the painter each time keeps the turns from
        // adding up.
        for (int tooth = 0; tooth < 8; ++tooth) {
            painter.save();
            painter.translate(box.center());
            painter.rotate(tooth * 45.0);
            painter.drawLine(QPointF(0, -s * 0.3), QPointF(0, -s * 0.44));
            painter.restore();
        }
        painter.drawEllipse(box.center(), s * 0.3, s * 0.3);
        painter.drawEllipse(box.center(), s * 0.1, s * 0.1);
        break;
    case Drawing::sliders:
        painter.setPen(pen);
        for (int row = 0; row < 3; ++row) {
            // The rows lie at 24, 50 and 76. The middle knob sits to the right at 64, the outer
            // two at 34.
            const double y = s * (0.24 + row * 0.26);
            const double knob = s * (row == 1 ? 0.64 : 0.34);
            painter.setBrush(Qt::NoBrush);
            painter.drawLine(QPointF(s * 0.1, y), QPointF(s * 0.9, y));
            // Fills the knob that follows; the brush has no effect on the line before it.
            painter.setBrush(color);
            painter.drawEllipse(QPointF(knob, y), s * 0.07, s * 0.07);
        }
        break;
    case Drawing::splitGrid:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(s * 0.08, s * 0.14, -s * 0.08, -s * 0.14), s * 0.06, s * 0.06);
        // Both dividers end exactly on the outline, 14 to 86 down and 8 to 92 across, so they have
        // to change together with the frame's margins.
        painter.drawLine(QPointF(s * 0.5, s * 0.14), QPointF(s * 0.5, s * 0.86));
        painter.drawLine(QPointF(s * 0.08, s * 0.5), QPointF(s * 0.92, s * 0.5));
        break;
    case Drawing::arrowsDiagonalSquare:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08), s * 0.12, s * 0.12);
        painter.drawLine(QPointF(s * 0.3, s * 0.7), QPointF(s * 0.7, s * 0.3));
        // The arrowheads are right angles whose corners are the two ends of the diagonal, (30, 70)
        // and (70, 30).
        painter.drawPolyline(
            QPolygonF({QPointF(s * 0.3, s * 0.5), QPointF(s * 0.3, s * 0.7), QPointF(s * 0.5, s * 0.7)}));
        painter.drawPolyline(
            QPolygonF({QPointF(s * 0.5, s * 0.3), QPointF(s * 0.7, s * 0.3), QPointF(s * 0.7, s * 0.5)}));
        break;
    case Drawing::capsulePortrait:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The radius of 20 is half the width of 40, which makes both ends full half circles.
        painter.drawRoundedRect(QRectF(s * 0.3, s * 0.08, s * 0.4, s * 0.84), s * 0.2, s * 0.2);
        break;
    case Drawing::archiveBoxFilled: {
        // A lid over a box, with the handle slot cut out of the box's front.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(s * 0.08, s * 0.14, s * 0.84, s * 0.2), s * 0.05, s * 0.05);
        painter.drawRoundedRect(QRectF(s * 0.14, s * 0.38, s * 0.72, s * 0.48), s * 0.06, s * 0.06);
        // Cuts the slot through to transparency. No pen is set at this point, so exactly the
        // rounded rectangle is removed.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.drawRoundedRect(QRectF(s * 0.38, s * 0.48, s * 0.24, s * 0.08), s * 0.04, s * 0.04);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    case Drawing::dockRectangle:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(s * 0.08, s * 0.14, -s * 0.08, -s * 0.14), s * 0.08, s * 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The bar lies at 66 to 76, near the bottom of a frame that ends at 86.
        painter.drawRoundedRect(QRectF(s * 0.2, s * 0.66, s * 0.6, s * 0.1), s * 0.04, s * 0.04);
        break;
    case Drawing::cursorClick: {
        QPainterPath arrow;
        // This first point is the pointer's tip, and the four ticks below are laid out around it.
        arrow.moveTo(s * 0.34, s * 0.3);
        arrow.lineTo(s * 0.34, s * 0.9);
        arrow.lineTo(s * 0.48, s * 0.74);
        arrow.lineTo(s * 0.7, s * 0.74);
        arrow.closeSubpath();
        painter.setPen(pen);
        painter.setBrush(color);
        painter.drawPath(arrow);
        painter.setBrush(Qt::NoBrush);
        // Ticks above, to the left and on both upper diagonals of the tip. The diagonal pair
        // mirrors about x = 34: 16 and 52 at the outer ends, 22 and 46 at the inner ones.
        painter.drawLine(QPointF(s * 0.34, s * 0.06), QPointF(s * 0.34, s * 0.16));
        painter.drawLine(QPointF(s * 0.1, s * 0.3), QPointF(s * 0.2, s * 0.3));
        painter.drawLine(QPointF(s * 0.16, s * 0.12), QPointF(s * 0.22, s * 0.18));
        painter.drawLine(QPointF(s * 0.52, s * 0.12), QPointF(s * 0.46, s * 0.18));
        break;
    }
    case Drawing::cursorArrow: {
        // The pointer alone: a filled arrow with its short tail.
        QPainterPath arrow;
        // Starts at the tip and runs down the left side. The third to sixth points are the tail,
        // which leans to the right, and closing the path draws the long right side.
        arrow.moveTo(s * 0.28, s * 0.08);
        arrow.lineTo(s * 0.28, s * 0.8);
        arrow.lineTo(s * 0.45, s * 0.64);
        arrow.lineTo(s * 0.57, s * 0.9);
        arrow.lineTo(s * 0.67, s * 0.85);
        arrow.lineTo(s * 0.55, s * 0.6);
        arrow.lineTo(s * 0.78, s * 0.6);
        arrow.closeSubpath();
        painter.setPen(pen);
        painter.setBrush(color);
        painter.drawPath(arrow);
        break;
    }
    case Drawing::pauseCircle:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        // The bars are strokes here, so they have the same width as the ring and rounded ends.
        painter.drawLine(QPointF(s * 0.4, s * 0.32), QPointF(s * 0.4, s * 0.68));
        painter.drawLine(QPointF(s * 0.6, s * 0.32), QPointF(s * 0.6, s * 0.68));
        break;
    case Drawing::waveform: {
        QPainterPath wave;
        wave.moveTo(s * 0.06, s * 0.5);
        // Peak positions, read in pairs with the heights below; a small y is high up. The loop
        // bound of 6 must match the length of both arrays.
        const double xs[] = {0.2, 0.32, 0.44, 0.56, 0.68, 0.8};
        const double ys[] = {0.3, 0.8, 0.12, 0.88, 0.24, 0.62};
        for (int i = 0; i < 6; ++i)
            wave.lineTo(s * xs[i], s * ys[i]);
        // Ends on the middle line at 50, where the wave also began.
        wave.lineTo(s * 0.94, s * 0.5);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(wave);
        break;
    }
    case Drawing::rectangleGroupBubble:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(s * 0.06, s * 0.1, s * 0.4, s * 0.36), s * 0.06, s * 0.06);
        painter.drawRoundedRect(QRectF(s * 0.54, s * 0.1, s * 0.4, s * 0.36), s * 0.06, s * 0.06);
        painter.drawRoundedRect(QRectF(s * 0.06, s * 0.54, s * 0.4, s * 0.36), s * 0.06, s * 0.06);
        // The fourth place of the two by two arrangement is an ellipse in a cell of the same size,
        // which sets it apart from the three windows.
        painter.drawEllipse(QRectF(s * 0.54, s * 0.54, s * 0.4, s * 0.36));
        break;
    case Drawing::keyboard:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(s * 0.06, s * 0.2, -s * 0.06, -s * 0.2), s * 0.08, s * 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Ten keys, 8 wide and 15 apart, run from 16 to 84 and so sit evenly in the frame. The
        // rows start at 30 and 44, which leaves room for the long key at 60.
        for (int row = 0; row < 2; ++row) {
            for (int key = 0; key < 5; ++key)
                painter.drawRect(QRectF(s * (0.16 + key * 0.15), s * (0.3 + row * 0.14), s * 0.08, s * 0.08));
        }
        painter.drawRect(QRectF(s * 0.3, s * 0.6, s * 0.4, s * 0.07));
        break;
    case Drawing::ellipsisCircle:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The offset of -1, 0 or 1 puts the dots at 30, 50 and 70.
        for (int dot = -1; dot <= 1; ++dot)
            painter.drawEllipse(QPointF(box.center().x() + dot * s * 0.2, box.center().y()), s * 0.06, s * 0.06);
        break;
    case Drawing::stethoscope:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // drawArc() counts in sixteenths of a degree, counterclockwise from three o'clock.
        // Starting at 180 and sweeping 180 gives the lower half of the ellipse, an open cup.
        painter.drawArc(QRectF(s * 0.14, s * 0.08, s * 0.4, s * 0.5), 180 * 16, 180 * 16);
        // The tube starts at (34, 55), close to the cup's lowest point at (34, 58), and rises
        // again at x = 74 towards the round end piece.
        painter.drawArc(QRectF(s * 0.34, s * 0.3, s * 0.4, s * 0.5), 180 * 16, 180 * 16);
        painter.drawEllipse(QPointF(s * 0.78, s * 0.4), s * 0.1, s * 0.1);
        break;
    case Drawing::magnifyingGlass:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.52, s * 0.52));
        // The lens has its centre at 38 and radius 26, so its rim crosses the diagonal at about
        // 56, where the handle begins.
        painter.drawLine(QPointF(s * 0.56, s * 0.56), QPointF(s * 0.86, s * 0.86));
        break;
    case Drawing::arrowCounterclockwise: {
        // Most of a circle, its open end at the top left carrying the arrowhead.
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF ring(s * 0.16, s * 0.16, s * 0.68, s * 0.68);
        // Starts at 120 degrees, up and to the left, and sweeps 300 degrees clockwise as the span
        // is negative. The open sixth lies between 180 and 120 degrees.
        painter.drawArc(ring, 120 * 16, -300 * 16);
        // The arc's starting point worked out by hand: 0.5 and 0.866 are the cosine and sine of 60
        // degrees. With the centre at 50 and radius 34 it comes to about (33, 20.6). A different
        // start angle above needs new factors here.
        const QPointF tip(ring.center().x() - ring.width() / 2 * 0.5, ring.center().y() - ring.height() / 2 * 0.866);
        painter.drawLine(tip, tip + QPointF(s * 0.2, -s * 0.06));
        painter.drawLine(tip, tip + QPointF(s * 0.04, s * 0.2));
        break;
    }
    case Drawing::arrowToLineLeft:
    case Drawing::arrowToLineRight:
        // One helper draws both directions, so the name is looked up again to choose the side.
        drawArrowToLine(painter, s, pen, drawingFor(name) == Drawing::arrowToLineRight);
        break;
    case Drawing::arrowRight:
        painter.setPen(pen);
        painter.drawLine(QPointF(s * 0.16, s * 0.5), QPointF(s * 0.82, s * 0.5));
        // The head goes back 24 and up or down 24, which makes its sides lean at 45 degrees.
        painter.drawLine(QPointF(s * 0.82, s * 0.5), QPointF(s * 0.58, s * 0.26));
        painter.drawLine(QPointF(s * 0.82, s * 0.5), QPointF(s * 0.58, s * 0.74));
        break;
    case Drawing::stackMinus:
        // Two stacked windows and a minus badge: hide windows.
        drawWindow(painter, QRectF(s * 0.2, s * 0.1, s * 0.6, s * 0.42), pen);
        // Moved 12 left and 16 down from the first. Neither frame is filled, so the lines of both
        // remain visible where they overlap.
        drawWindow(painter, QRectF(s * 0.08, s * 0.26, s * 0.6, s * 0.42), pen);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The badge is painted after the windows and covers the lower window's bottom right corner
        // at (68, 68).
        painter.drawEllipse(QPointF(s * 0.74, s * 0.74), s * 0.2, s * 0.2);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        // The minus is erased from the badge, 64 to 84 across and so centred on its middle at 74.
        painter.drawRect(QRectF(s * 0.64, s * 0.71, s * 0.2, s * 0.06));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    case Drawing::windowOnRectangle:
        // A window in front of a larger one behind it: the one window that stays.
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Gets no title strip, unlike the window in front of it.
        painter.drawRoundedRect(QRectF(s * 0.06, s * 0.12, s * 0.66, s * 0.52), s * 0.06, s * 0.06);
        drawWindow(painter, QRectF(s * 0.32, s * 0.4, s * 0.6, s * 0.46), pen);
        break;
    case Drawing::windowPlus:
        drawWindow(painter, QRectF(s * 0.06, s * 0.14, s * 0.66, s * 0.56), pen);
        painter.setPen(pen);
        // The plus is centred on (78, 78), just beyond the window's bottom right corner at (72,
        // 70).
        painter.drawLine(QPointF(s * 0.78, s * 0.62), QPointF(s * 0.78, s * 0.94));
        painter.drawLine(QPointF(s * 0.62, s * 0.78), QPointF(s * 0.94, s * 0.78));
        break;
    case Drawing::playTriangle: {
        QPainterPath triangle;
        triangle.moveTo(s * 0.28, s * 0.16);
        triangle.lineTo(s * 0.84, s * 0.5);
        triangle.lineTo(s * 0.28, s * 0.84);
        triangle.closeSubpath();
        painter.setPen(Qt::NoPen);
        // fillPath() takes its colour directly and draws no outline, so the painter's pen and
        // brush play no part.
        painter.fillPath(triangle, color);
        break;
    }
    case Drawing::pauseCircleFilled: {
        // The disc with the two bars cut out of it.
        QPainterPath disc;
        disc.addEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
        QPainterPath bars;
        bars.addRect(QRectF(s * 0.34, s * 0.3, s * 0.11, s * 0.4));
        bars.addRect(QRectF(s * 0.55, s * 0.3, s * 0.11, s * 0.4));
        painter.setPen(Qt::NoPen);
        // The bars are removed from the shape before painting, so no change of composition mode is
        // needed. They lie wholly inside the disc and leave two closed holes.
        painter.fillPath(disc.subtracted(bars), color);
        break;
    }
    case Drawing::stopSquare:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The same margin of 18 on all sides keeps the square centred.
        painter.drawRoundedRect(QRectF(s * 0.18, s * 0.18, s * 0.64, s * 0.64), s * 0.1, s * 0.1);
        break;
    case Drawing::window:
        // The frame is 84 by 68, which puts the title strip's line at 16 + 17 = 33.
        drawWindow(painter, QRectF(s * 0.08, s * 0.16, s * 0.84, s * 0.68), pen);
        break;
    case Drawing::minus:
        // A pen is enough for this case and the next two, because lines do not use the brush.
        painter.setPen(pen);
        painter.drawLine(QPointF(s * 0.22, s * 0.5), QPointF(s * 0.78, s * 0.5));
        break;
    case Drawing::plus:
        painter.setPen(pen);
        // Both strokes run from 22 to 78 and cross at the centre, so the horizontal one matches
        // the minus sign exactly.
        painter.drawLine(QPointF(s * 0.22, s * 0.5), QPointF(s * 0.78, s * 0.5));
        painter.drawLine(QPointF(s * 0.5, s * 0.22), QPointF(s * 0.5, s * 0.78));
        break;
    case Drawing::xmark:
        painter.setPen(pen);
        painter.drawLine(QPointF(s * 0.24, s * 0.24), QPointF(s * 0.76, s * 0.76));
        painter.drawLine(QPointF(s * 0.76, s * 0.24), QPointF(s * 0.24, s * 0.76));
        break;
    case Drawing::noteText:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(s * 0.16, s * 0.1, s * 0.68, s * 0.8), s * 0.1, s * 0.1);
        // Three text lines with equal spacing, the middle one at the sheet's centre.
        for (double y : {0.32, 0.5, 0.68})
            painter.drawLine(QPointF(s * 0.3, s * y), QPointF(s * 0.7, s * y));
        break;
    case Drawing::folder: {
        QPainterPath folder;
        folder.moveTo(s * 0.08, s * 0.24);
        // The tab's top edge is at 24; the next point slopes down to the folder's own top edge at
        // 34.
        folder.lineTo(s * 0.38, s * 0.24);
        folder.lineTo(s * 0.46, s * 0.34);
        folder.lineTo(s * 0.92, s * 0.34);
        folder.lineTo(s * 0.92, s * 0.8);
        folder.lineTo(s * 0.08, s * 0.8);
        folder.closeSubpath();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(folder);
        break;
    }
    case Drawing::xmarkRectangle:
    case Drawing::minusRectangle:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(s * 0.08, s * 0.18, s * 0.84, s * 0.64), s * 0.1, s * 0.1);
        // The frame is common to both names; only the sign inside depends on which one was asked
        // for.
        if (drawingFor(name) == Drawing::xmarkRectangle) {
            painter.drawLine(QPointF(s * 0.38, s * 0.38), QPointF(s * 0.62, s * 0.62));
            painter.drawLine(QPointF(s * 0.62, s * 0.38), QPointF(s * 0.38, s * 0.62));
        } else {
            painter.drawLine(QPointF(s * 0.34, s * 0.5), QPointF(s * 0.66, s * 0.5));
        }
        break;
    case Drawing::appBadgeCheckmark:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(s * 0.08, s * 0.08, s * 0.7, s * 0.7), s * 0.16, s * 0.16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The badge reaches from 50 to 94 on both axes and covers the lower right corner of the
        // app's outline, which ends at 78.
        painter.drawEllipse(QPointF(s * 0.72, s * 0.72), s * 0.22, s * 0.22);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        // A thinner stroke than usual, 6 % of the size, so the erased check fits into the small
        // badge. Its colour does not matter in clear mode.
        painter.setPen(QPen(Qt::black, s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(
            QPolygonF({QPointF(s * 0.62, s * 0.72), QPointF(s * 0.69, s * 0.79), QPointF(s * 0.82, s * 0.65)}));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    case Drawing::sparkles:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Three stars of falling size, with radius 34, 16 and 10. Their centres are placed so that
        // no point leaves the square: the second reaches 78 + 16 = 94 on the right.
        painter.drawPath(fourPointStar(QPointF(s * 0.42, s * 0.56), s * 0.34));
        painter.drawPath(fourPointStar(QPointF(s * 0.78, s * 0.22), s * 0.16));
        painter.drawPath(fourPointStar(QPointF(s * 0.8, s * 0.8), s * 0.1));
        break;
    case Drawing::lockOpen:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The shackle stands open, lifted off the body's right side.
        painter.drawArc(QRectF(s * 0.46, s * 0.06, s * 0.36, s * 0.4), 0, 180 * 16);
        // Only the right end of the arc gets a leg. It stops at 38, above the body's top at 44,
        // and stands to the right of the body, which ends at 64.
        painter.drawLine(QPointF(s * 0.82, s * 0.26), QPointF(s * 0.82, s * 0.38));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(s * 0.12, s * 0.44, s * 0.52, s * 0.46), s * 0.08, s * 0.08);
        break;
    case Drawing::checkmark:
        // Uses a heavier stroke than the shared pen, 11 % of the size, with the same minimum of
        // one pixel.
        painter.setPen(QPen(color, qMax(1.0, s * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(
            QPolygonF({QPointF(s * 0.18, s * 0.54), QPointF(s * 0.4, s * 0.76), QPointF(s * 0.84, s * 0.26)}));
        break;
    case Drawing::checkmarkSeal: {
        // A scalloped badge with the check inside.
        QPainterPath seal;
        const int bumps = 12;
        // Walks round the circle in 24 steps of 15 degrees. The bound is inclusive because the
        // path is not closed explicitly: the last step, at 360 degrees, returns to the first
        // point.
        for (int i = 0; i <= bumps * 2; ++i) {
            const double angle = M_PI * i / bumps;
            // Even steps lie on the outer radius of 46 and odd ones on 39, which gives twelve
            // points with straight edges between them.
            const double radius = s * (i % 2 == 0 ? 0.46 : 0.39);
            const QPointF point(s * 0.5 + radius * std::cos(angle), s * 0.5 + radius * std::sin(angle));
            if (i == 0)
                seal.moveTo(point);
            else
                seal.lineTo(point);
        }
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(seal);
        painter.drawPolyline(
            QPolygonF({QPointF(s * 0.33, s * 0.52), QPointF(s * 0.45, s * 0.64), QPointF(s * 0.68, s * 0.38)}));
        break;
    }
    case Drawing::display:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(s * 0.08, s * 0.14, s * 0.84, s * 0.56), s * 0.06, s * 0.06);
        // The stand ends at 84 and the foot lies at 86; the width of the strokes closes that small
        // gap.
        painter.drawLine(QPointF(s * 0.5, s * 0.7), QPointF(s * 0.5, s * 0.84));
        painter.drawLine(QPointF(s * 0.32, s * 0.86), QPointF(s * 0.68, s * 0.86));
        break;
    case Drawing::squareGrid:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The cells are 34 wide and start at 10 and 56, so the margins are 10 and the gap between
        // cells is 12.
        for (const double x : {0.1, 0.56})
            for (const double y : {0.1, 0.56})
                painter.drawRoundedRect(QRectF(s * x, s * y, s * 0.34, s * 0.34), s * 0.06, s * 0.06);
        break;
    case Drawing::rectangleLeftHalf:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(s * 0.06, s * 0.16, s * 0.88, s * 0.68), s * 0.08, s * 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The solid part stays 10 inside the outline and ends at 48, just short of the middle.
        painter.drawRoundedRect(QRectF(s * 0.16, s * 0.26, s * 0.32, s * 0.48), s * 0.04, s * 0.04);
        break;
    case Drawing::arrowUturnForward: {
        // Back along the bottom, round the left, then forward along the top to the head.
        QPainterPath turn;
        turn.moveTo(s * 0.78, s * 0.78);
        turn.lineTo(s * 0.4, s * 0.78);
        // arcTo() takes plain degrees, unlike drawArc(). It starts at 270, the bottom of the
        // circle, and sweeps clockwise past the left side to the top at y = 28, where the next
        // line continues.
        turn.arcTo(QRectF(s * 0.14, s * 0.28, s * 0.5, s * 0.5), 270, -180);
        turn.lineTo(s * 0.8, s * 0.28);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(turn);
        // Retraces the end of the path to add the head; its tip at 84 lies a little beyond the
        // path's own end at 80.
        drawArrow(painter, QPointF(s * 0.7, s * 0.28), QPointF(s * 0.84, s * 0.28), s * 0.18, pen);
        break;
    }
    case Drawing::arrowUp:
        drawArrow(painter, QPointF(s * 0.5, s * 0.86), QPointF(s * 0.5, s * 0.14), s * 0.3, pen);
        break;
    case Drawing::arrowLeftAndRight:
        // Both arrows start at the centre, so their shafts meet and read as one line with a head
        // at either end.
        drawArrow(painter, QPointF(s * 0.5, s * 0.5), QPointF(s * 0.1, s * 0.5), s * 0.24, pen);
        drawArrow(painter, QPointF(s * 0.5, s * 0.5), QPointF(s * 0.9, s * 0.5), s * 0.24, pen);
        break;
    case Drawing::arrowDownRight:
        // The head's size is the length of its sides, not a share of the shaft, so 30 looks the
        // same here as in the upward arrow.
        drawArrow(painter, QPointF(s * 0.18, s * 0.18), QPointF(s * 0.82, s * 0.82), s * 0.3, pen);
        break;
    case Drawing::option: {
        // The Alt key as Linux keyboards print it: a key cap with its name, not the ⌥ sign.
        const QRectF cap = box.adjusted(s * 0.04, s * 0.18, -s * 0.04, -s * 0.18);
        // A thinner pen than the shared one, which leaves room for three letters. It stays set for
        // the text below, which is painted in the pen's colour.
        painter.setPen(QPen(color, qMax(1.0, s * 0.06)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(cap, s * 0.12, s * 0.12);
        QFont font = painter.font();
        // The cap is 64 high at size 100, which gives letters of 38 pixels; at size 16 it is 10.24
        // high and they get 6. The lower bound keeps the pixel size valid for tiny icons.
        font.setPixelSize(qMax(1, int(cap.height() * 0.6)));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(cap, Qt::AlignCenter, QStringLiteral("Alt"));
        break;
    }
    case Drawing::eye: {
        // An almond outline with a filled pupil.
        QPainterPath outline;
        outline.moveTo(s * 0.06, s * 0.5);
        // The curve only comes halfway to its control point: with the control at y = 6 the lid
        // peaks at 28, and the lower lid reaches 72. The pupil, 36 to 64, therefore fits between
        // them.
        outline.quadTo(s * 0.5, s * 0.06, s * 0.94, s * 0.5);
        outline.quadTo(s * 0.5, s * 0.94, s * 0.06, s * 0.5);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(box.center(), s * 0.14, s * 0.14);
        break;
    }
    // Reached when the sample drawings declined the name and the table has no row for it, so the
    // caller still gets a visible picture and not an empty pixmap.
    case Drawing::questionMark:
        drawQuestionMark(painter, box, color);
        break;
    }
    return pixmap;
}

} // namespace Vorazar::SymbolGlyph
