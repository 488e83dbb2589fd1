/*
 * Renders small layout drawings into transparent images and reads single pixels to check where a
 * drawing leaves ink, how strong it is and in which colour. Every widget goes through render(),
 * which first sets a fixed palette and size, so the expected colours and coordinates do not depend
 * on the desktop theme. At the usual 38 by 26 size the drawing area is (3, 3, 32, 20), and the
 * sample points are chosen from that. inkMask() drops the colours where shape alone matters, and
 * the last test compares whole renderings.
 */
#include "Features/Layouts/Views/LayoutGlyph.h"
#include "Features/Layouts/WindowTilingCalculator.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace Vorazar;

namespace {

// The blue (0, 100, 220) is what the accent checks further down look for, so a change here has to
// be made there too.
QPalette testPalette()
{
    QPalette palette;
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0, 100, 220));
    return palette;
}

QImage render(QWidget &widget, QSize size)
{
    widget.setPalette(testPalette());
    widget.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so a pixel the glyph does not paint
    // keeps alpha 0 from the fill above.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Turns alpha into two values, white for any ink and black for none. Glyphs in different colours
// or strengths then compare equal when they cover the same pixels.
QImage inkMask(const QImage &image)
{
    QImage mask(image.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            mask.setPixel(x, y, qAlpha(image.pixel(x, y)) > 0 ? 0xffffffff : 0xff000000);
    return mask;
}

TEST(LayoutGlyphTest, DrawingAreaIsTheLargest16BoxInsideThePadding)
{
    // Padding of 3 on each side leaves 32 by 20, already 16:10, so nothing more is cut. In the
    // wide case 100 by 20 remains: a height of 20 allows a width of 32, and x becomes 3 + (100 -
    // 32) / 2 = 37.
    EXPECT_EQ(LayoutGlyphDrawing::drawingArea(QRectF(0, 0, 38, 26)), QRectF(3, 3, 32, 20));
    // Too wide: the height decides and the box is centred.
    EXPECT_EQ(LayoutGlyphDrawing::drawingArea(QRectF(0, 0, 106, 26)), QRectF(37, 3, 32, 20));
    // A width of 6 is used up by the padding on both sides.
    EXPECT_TRUE(LayoutGlyphDrawing::drawingArea(QRectF(0, 0, 6, 20)).isEmpty());
}

TEST(LayoutGlyphTest, LeftHalfFillsItsFrameAndLeavesTheRightHalfEmpty)
{
    LayoutGlyph glyph(WindowAction::leftHalf, LayoutGlyphStyle::neutral);
    const QImage image = render(glyph, QSize(38, 26));
    // Drawing area (3, 3, 32, 20); the left half's frame is (5, 5, 13, 16).
    EXPECT_NEAR(qAlpha(image.pixel(11, 13)), 0.72 * 255, 2) << "fill inside the frame";
    // The frame ends at x = 5 + 13 = 18, so 26 is well clear of its edge.
    EXPECT_EQ(qAlpha(image.pixel(26, 13)), 0) << "background in the right half";
    EXPECT_EQ(qAlpha(image.pixel(11, 4)), 0) << "between the outline and the inset frame";
    EXPECT_GT(qAlpha(image.pixel(19, 3)), 0) << "outline on the edge";
    EXPECT_EQ(qAlpha(image.pixel(19, 1)), 0) << "padding outside the outline";
}

TEST(LayoutGlyphTest, StylesDifferOnlyInColours)
{
    QImage masks[3];
    QRgb fills[3];
    const LayoutGlyphStyle styles[] = {LayoutGlyphStyle::neutral, LayoutGlyphStyle::onAccent,
                                       LayoutGlyphStyle::accented};
    for (int i = 0; i < 3; ++i) {
        LayoutGlyph glyph(WindowAction::topRight, styles[i]);
        const QImage image = render(glyph, QSize(38, 26));
        masks[i] = inkMask(image);
        // (26, 7) lies inside the top-right frame, so this picks up the fill and not the outline.
        fills[i] = image.pixel(26, 7);
    }
    EXPECT_EQ(masks[0], masks[1]);
    EXPECT_EQ(masks[0], masks[2]);
    // A QColor made from a QRgb ignores alpha, so this line and the next compare red, green and
    // blue only. The last check compares raw values, alpha included.
    EXPECT_EQ(QColor(fills[1]), QColor(Qt::white));
    EXPECT_EQ(QColor(fills[2]), QColor(0, 100, 220));
    EXPECT_NE(fills[0], fills[1]);
}

TEST(LayoutGlyphTest, ActionsWithoutAFrameDrawOnlyTheOutline)
{
    LayoutGlyph maximize(WindowAction::maximize, LayoutGlyphStyle::neutral);
    const QImage outlineAndFill = render(maximize, QSize(38, 26));
    // Maximize does paint the centre, so alpha 0 at the same point below means that the fill is
    // missing, not that the point is badly chosen.
    ASSERT_GT(qAlpha(outlineAndFill.pixel(19, 13)), 0);
    for (const WindowAction action :
         {WindowAction::hideAll, WindowAction::nextDisplay, WindowAction::cycleLeftSplit, WindowAction::tileGrid}) {
        SCOPED_TRACE(toString(action).toStdString());
        LayoutGlyph glyph(action, LayoutGlyphStyle::neutral);
        const QImage image = render(glyph, QSize(38, 26));
        EXPECT_EQ(qAlpha(image.pixel(19, 13)), 0);
        EXPECT_GT(qAlpha(image.pixel(19, 3)), 0);
    }
}

TEST(LayoutGlyphTest, TilesComeFromTheTilingCalculator)
{
    const QSizeF area(32, 20);
    struct Case {
        WindowTilingArrangement arrangement;
        int count;
    };
    for (const Case c : {Case{WindowTilingArrangement::grid, 4}, Case{WindowTilingArrangement::columns, 3},
                         Case{WindowTilingArrangement::columns, 5}, Case{WindowTilingArrangement::mainLeft, 3},
                         Case{WindowTilingArrangement::rows, 0}}) {
        SCOPED_TRACE(toString(c.arrangement).toStdString() + " " + std::to_string(c.count));
        const auto tiles = WindowTilingCalculator::tiles(c.arrangement, c.count, Rect(0, 0, 32, 20), 2, 2);
        // Each tile is a subpath of its own and gives one polygon, so the polygon count is the
        // tile count. With 0 windows both sides have to be empty.
        EXPECT_EQ(LayoutGlyphDrawing::tiles(c.arrangement, c.count, area).toSubpathPolygons().size(), tiles.size());
    }
    // A literal number, so the agreement above cannot rest on both sides being wrong in the same
    // way.
    EXPECT_EQ(LayoutGlyphDrawing::tiles(WindowTilingArrangement::grid, 4, area).toSubpathPolygons().size(), 4);
}

TEST(LayoutGlyphTest, WindowActionGlyphPicksTheDrawing)
{
    const QSize size(38, 26);
    const auto same = [&](QWidget &a, QWidget &b) { return render(a, size) == render(b, size); };
    {
        WindowActionGlyph grid(WindowAction::tileGrid, std::nullopt, LayoutGlyphStyle::neutral);
        TilingGlyph four(WindowTilingArrangement::grid, 4, LayoutGlyphStyle::neutral);
        EXPECT_TRUE(same(grid, four)) << "the grid's representative count is 4";
    }
    {
        WindowActionGlyph columns(WindowAction::tileColumns, std::nullopt, LayoutGlyphStyle::neutral);
        TilingGlyph three(WindowTilingArrangement::columns, 3, LayoutGlyphStyle::neutral);
        EXPECT_TRUE(same(columns, three));
        WindowActionGlyph five(WindowAction::tileColumns, 5, LayoutGlyphStyle::neutral);
        TilingGlyph tilingFive(WindowTilingArrangement::columns, 5, LayoutGlyphStyle::neutral);
        EXPECT_TRUE(same(five, tilingFive));
        // Proves that the image comparison can tell window counts apart.
        EXPECT_FALSE(same(five, three));
    }
    {
        WindowActionGlyph layout(WindowAction::leftHalf, std::nullopt, LayoutGlyphStyle::accented);
        LayoutGlyph leftHalf(WindowAction::leftHalf, LayoutGlyphStyle::accented);
        EXPECT_TRUE(same(layout, leftHalf));
    }
    {
        // The symbol takes the tint, whatever the style.
        WindowActionGlyph neutral(WindowAction::hideOthers, std::nullopt, LayoutGlyphStyle::neutral);
        WindowActionGlyph onAccent(WindowAction::hideOthers, std::nullopt, LayoutGlyphStyle::onAccent);
        EXPECT_TRUE(same(neutral, onAccent));
        // Two blank images would also be equal, so at least one mostly opaque pixel must come
        // within 12 per channel of the highlight colour.
        const QImage image = render(neutral, size);
        bool tinted = false;
        for (int y = 0; y < size.height() && !tinted; ++y)
            for (int x = 0; x < size.width() && !tinted; ++x) {
                const QColor c = image.pixelColor(x, y);
                tinted = c.alpha() > 128 && qAbs(c.red() - 0) < 12 && qAbs(c.green() - 100) < 12
                    && qAbs(c.blue() - 220) < 12;
            }
        EXPECT_TRUE(tinted);
    }
}

} // namespace
