/*
 * Draws each symbol the settings use and counts the pixels it leaves, so a name without a drawing,
 * or with a blank one, fails under its own name. A second test checks the outline of the
 * continuous corners by its bounds and by single points just inside the edges. Neither test
 * compares against stored pictures, so a drawing can change its shape freely as long as it still
 * paints something.
 */
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <gtest/gtest.h>

#include <QImage>

namespace Vorazar {
namespace {

TEST(SymbolGlyphTest, TheSettingsSymbolsHaveDrawingsThatPaintSomething)
{
    // A symbol newly used in the settings has to be added here by hand, or nothing in this test
    // notices that its drawing is absent.
    const char *names[] = {"checkmark.circle.fill",
                           "info.circle",
                           "hand.tap",
                           "exclamationmark.triangle.fill",
                           "rectangle.dashed.badge.record",
                           "gearshape",
                           "slider.horizontal.3",
                           "rectangle.split.2x2",
                           "rectangle.split.3x1",
                           "arrow.down.left.and.arrow.up.right.square",
                           "capsule.portrait",
                           "command",
                           "dock.rectangle",
                           "cursorarrow.click.2",
                           "cursorarrow",
                           "pause.circle",
                           "waveform.path",
                           "rectangle.3.group.bubble",
                           "keyboard",
                           "stethoscope",
                           "magnifyingglass",
                           "arrow.counterclockwise",
                           "macwindow",
                           "minus",
                           "plus",
                           "xmark",
                           "record.circle",
                           "keyboard.badge.eye",
                           "ellipsis.circle",
                           "record.circle.fill",
                           "archivebox.fill",
                           "note.text",
                           "folder",
                           "xmark.rectangle",
                           "minus.rectangle",
                           "app.badge.checkmark",
                           "display.2",
                           "list.bullet.rectangle",
                           "waveform.path.ecg",
                           "xmark.octagon.fill",
                           "exclamationmark.bubble.fill",
                           "sparkles",
                           "lock.open",
                           "checkmark",
                           "checkmark.seal",
                           "display",
                           "square.grid.2x2",
                           "rectangle.lefthalf.inset.filled",
                           "arrow.uturn.forward",
                           "arrow.up",
                           "arrow.left.and.right",
                           "arrow.down.right",
                           "option",
                           "play.fill",
                           "pause.circle.fill",
                           "hand.point.up.left.fill"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        // Asked apart from the pixel count, so that a picture painted for an unknown name could
        // not pass as a drawing.
        EXPECT_TRUE(SymbolGlyph::hasDrawing(QString::fromLatin1(name)));
        const QImage image = SymbolGlyph::draw(QString::fromLatin1(name), 24, Qt::black).toImage();
        int painted = 0;
        // The bounds come from the image rather than from the 24 asked for, so the whole picture
        // is scanned whatever its pixel size. Faint edge pixels count too, as any alpha above 0
        // adds one.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += qAlpha(image.pixel(x, y)) > 0;
        // Low enough for a thin symbol such as the minus, yet above what a few stray pixels would
        // give.
        EXPECT_GT(painted, 10);
    }
}

TEST(ContinuousCornersTest, StaysInsideItsRectAndKeepsTheEdgesStraight)
{
    const QRectF rect(0, 0, 100, 40);
    const QPainterPath path = ContinuousCornerPath::roundedRect(rect, 10);
    // Equal bounds mean that the outline reaches all four sides and bulges past none of them.
    EXPECT_EQ(path.boundingRect(), rect);
    EXPECT_TRUE(path.contains(QPointF(50, 0.5)));
    EXPECT_FALSE(path.contains(QPointF(0.5, 0.5))) << "the corner is cut";
    // A default QRectF has no width or height, which gives an empty path instead of a degenerate
    // one.
    EXPECT_TRUE(ContinuousCornerPath::roundedRect(QRectF(), 10).isEmpty());
    // A radius larger than the shape is limited to half the shorter side.
    EXPECT_EQ(ContinuousCornerPath::roundedRect(QRectF(0, 0, 20, 20), 100).boundingRect(), QRectF(0, 0, 20, 20));
}

} // namespace
} // namespace Vorazar
