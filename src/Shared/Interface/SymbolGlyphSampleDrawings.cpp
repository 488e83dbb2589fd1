/*
 * Draws a fixed set of named symbols as vector shapes on the caller's painter. Both the query and
 * the drawing call turn the name into an enum value through one table, so they agree on which
 * names are known. Every coordinate is a fraction of the side `s`, measured from the painter's
 * current origin, so a glyph scales with its square. Painter state changed while drawing is put
 * back before returning.
 */
#include "Shared/Interface/SymbolGlyphSampleDrawings.h"

#include "Shared/EnumLookup.h"

#include <QPainter>
#include <QPainterPath>

namespace Vorazar::SymbolGlyph::SampleDrawings {

namespace {

enum class SampleGlyph {
    compass,
    noteText,
    musicNote,
    envelope,
    chevronLeft,
    chevronRight,
    lockFill,
    circle,
    waveformBars,
    backwardFill,
    forwardFill,
    pauseCircleFill,
    none,
};

// Looks the name up in the table and gives `none` when no row matches. A new symbol needs an
// enumerator, a row here and a case in `draw`; with the row but no case, `has` would report a
// symbol that paints nothing.
SampleGlyph sampleGlyphFor(const QString &name)
{
    struct Entry {
        const char *name;
        SampleGlyph glyph;
    };
    static constexpr Entry sampleGlyphEntries[] = {
        {"safari", SampleGlyph::compass},           {"note.text", SampleGlyph::noteText},
        {"music.note", SampleGlyph::musicNote},     {"envelope", SampleGlyph::envelope},
        {"chevron.left", SampleGlyph::chevronLeft}, {"chevron.right", SampleGlyph::chevronRight},
        {"lock.fill", SampleGlyph::lockFill},       {"circle", SampleGlyph::circle},
        {"waveform", SampleGlyph::waveformBars},    {"backward.fill", SampleGlyph::backwardFill},
        {"forward.fill", SampleGlyph::forwardFill}, {"pause.circle.fill", SampleGlyph::pauseCircleFill},
    };
    return caseWithRawValue(
               sampleGlyphEntries, name, [](const Entry &entry) { return QLatin1String(entry.name); }, &Entry::glyph)
        .value_or(SampleGlyph::none);
}

// Two filled triangles pointing left or right.
void drawDoubleTriangle(QPainter &painter, double s, const QColor &color, bool forward)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The triangles overlap slightly: with a side of 100 they span 8 to 54 and 46 to 92, which
    // leaves an equal margin of 8 on both sides.
    for (const double start : {0.08, 0.46}) {
        QPainterPath triangle;
        const double x0 = s * start;
        const double x1 = s * (start + 0.46);
        if (forward) {
            triangle.moveTo(x0, s * 0.24);
            triangle.lineTo(x1, s * 0.5);
            triangle.lineTo(x0, s * 0.76);
        } else {
            triangle.moveTo(x1, s * 0.24);
            triangle.lineTo(x0, s * 0.5);
            triangle.lineTo(x1, s * 0.76);
        }
        triangle.closeSubpath();
        painter.drawPath(triangle);
    }
}

} // namespace

bool has(const QString &name) { return sampleGlyphFor(name) != SampleGlyph::none; }

bool draw(QPainter &painter, const QString &name, double s, const QColor &color)
{
    const SampleGlyph glyph = sampleGlyphFor(name);
    // Leaves before `save`, so an unknown name does not touch the painter. Past this point each
    // case must end in `break`, not `return`, or the matching `restore` is skipped.
    if (glyph == SampleGlyph::none)
        return false;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Strokes scale with the glyph but stay at least one unit wide: a side of 50 gives 4, a side
    // of 10 would give 0.8 and gets 1.
    const double line = qMax(1.0, s * 0.08);
    const QPen pen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QPointF centre(s / 2, s / 2);
    switch (glyph) {
    case SampleGlyph::compass: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, s * 0.42, s * 0.42);
        QPainterPath needle;
        // A thin diamond, symmetric about the centre: long tips at top right and bottom left, with
        // a narrow waist between 0.45 and 0.55.
        needle.moveTo(s * 0.68, s * 0.32);
        needle.lineTo(s * 0.55, s * 0.55);
        needle.lineTo(s * 0.32, s * 0.68);
        needle.lineTo(s * 0.45, s * 0.45);
        needle.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(needle);
        break;
    }
    case SampleGlyph::noteText: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(s * 0.16, s * 0.1, s * 0.68, s * 0.8), s * 0.1, s * 0.1);
        // The last text line is shorter, ending at 0.56 instead of 0.7, like the end of a
        // paragraph.
        for (const double y : {0.34, 0.5, 0.66})
            painter.drawLine(QPointF(s * 0.3, s * y), QPointF(s * (y < 0.6 ? 0.7 : 0.56), s * y));
        break;
    }
    case SampleGlyph::musicNote: {
        painter.setPen(QPen(color, line * 1.2, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(s * 0.6, s * 0.72), QPointF(s * 0.6, s * 0.12));
        painter.drawLine(QPointF(s * 0.6, s * 0.14), QPointF(s * 0.82, s * 0.28));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The head reaches from 0.30 to 0.62 across, so it covers the foot of the stem at 0.6.
        painter.drawEllipse(QPointF(s * 0.46, s * 0.74), s * 0.16, s * 0.12);
        break;
    }
    case SampleGlyph::envelope: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF body(s * 0.1, s * 0.22, s * 0.8, s * 0.56);
        painter.drawRoundedRect(body, s * 0.06, s * 0.06);
        QPainterPath flap;
        // The flap starts one stroke width inside the corners to stay clear of the rounded
        // outline. The path is open and needs the empty brush set above, otherwise it would be
        // filled as a triangle.
        flap.moveTo(body.left() + line, body.top() + line);
        flap.lineTo(centre.x(), s * 0.54);
        flap.lineTo(body.right() - line, body.top() + line);
        painter.drawPath(flap);
        break;
    }
    case SampleGlyph::chevronLeft:
    case SampleGlyph::chevronRight: {
        const bool right = glyph == SampleGlyph::chevronRight;
        painter.setPen(QPen(color, line * 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The two directions mirror each other about 0.5: the tip is at 0.66 or 0.34, the tail at
        // 0.38 or 0.62.
        const double tip = right ? s * 0.66 : s * 0.34;
        const double tail = right ? s * 0.38 : s * 0.62;
        painter.drawPolyline(QPolygonF({QPointF(tail, s * 0.2), QPointF(tip, s * 0.5), QPointF(tail, s * 0.8)}));
        break;
    }
    case SampleGlyph::lockFill: {
        painter.setPen(QPen(color, line * 1.2));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the
        // ellipse. It ends at mid-height, 0.1 + 0.25 = 0.35, where the two straight legs take
        // over; they run to 0.46, just under the body's top edge at 0.44.
        painter.drawArc(QRectF(s * 0.3, s * 0.1, s * 0.4, s * 0.5), 0, 180 * 16);
        painter.drawLine(QPointF(s * 0.3, s * 0.35), QPointF(s * 0.3, s * 0.46));
        painter.drawLine(QPointF(s * 0.7, s * 0.35), QPointF(s * 0.7, s * 0.46));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(s * 0.18, s * 0.44, s * 0.64, s * 0.46), s * 0.08, s * 0.08);
        break;
    }
    case SampleGlyph::circle:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, s * 0.4, s * 0.4);
        break;
    case SampleGlyph::waveformBars: {
        painter.setPen(QPen(color, s * 0.08, Qt::SolidLine, Qt::RoundCap));
        const double heights[] = {0.2, 0.44, 0.68, 0.36, 0.56, 0.26};
        for (int i = 0; i < 6; ++i) {
            // Six bars from 0.14 to 0.86, centred on the square. Each extends equally above and
            // below the middle: a height of 0.44 runs from 0.28 to 0.72, plus the round caps.
            const double x = s * (0.14 + i * 0.144);
            painter.drawLine(QPointF(x, s * (0.5 - heights[i] / 2)), QPointF(x, s * (0.5 + heights[i] / 2)));
        }
        break;
    }
    case SampleGlyph::backwardFill:
    case SampleGlyph::forwardFill:
        drawDoubleTriangle(painter, s, color, glyph == SampleGlyph::forwardFill);
        break;
    case SampleGlyph::pauseCircleFill: {
        QPainterPath disc;
        disc.addEllipse(centre, s * 0.46, s * 0.46);
        QPainterPath bars;
        bars.addRect(QRectF(s * 0.36, s * 0.3, s * 0.1, s * 0.4));
        bars.addRect(QRectF(s * 0.54, s * 0.3, s * 0.1, s * 0.4));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(disc.subtracted(bars)); // the bars show what lies beneath
        break;
    }
    // Already returned above; listed so that the switch names every enumerator.
    case SampleGlyph::none:
        break;
    }
    painter.restore();
    return true;
}

} // namespace Vorazar::SymbolGlyph::SampleDrawings
