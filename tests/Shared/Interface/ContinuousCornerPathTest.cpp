#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <limits>

using namespace Vorazar;

namespace {

TEST(ContinuousCornerPathTest, CornersBendInsideTheRectangle)
{
    const QRectF rect(10, 20, 100, 60);
    const QPainterPath path = ContinuousCornerPath::roundedRect(rect, 9);
    EXPECT_EQ(path.boundingRect(), rect);
    // The corner point itself is cut off, the edge midpoints and the centre are inside.
    EXPECT_FALSE(path.contains(QPointF(10.5, 20.5)));
    EXPECT_FALSE(path.contains(QPointF(109.5, 79.5)));
    EXPECT_TRUE(path.contains(QPointF(60, 20.5)));
    EXPECT_TRUE(path.contains(QPointF(60, 50)));
    // The edge is straight again 1.528 radii from the corner; a circular arc would end at 1.
    EXPECT_TRUE(path.contains(QPointF(10.05, 20 + 9 * 1.6)));
    EXPECT_FALSE(path.contains(QPointF(10.05, 20 + 9 * 1.2)));
}

TEST(ContinuousCornerPathTest, TopRoundedKeepsSquareBottomCorners)
{
    const QPainterPath path = ContinuousCornerPath::topRoundedRect(QRectF(0, 0, 40, 5), 4);
    EXPECT_FALSE(path.contains(QPointF(0.2, 0.2)));
    EXPECT_TRUE(path.contains(QPointF(0.2, 4.8)));
    EXPECT_TRUE(path.contains(QPointF(39.8, 4.8)));
}

TEST(ContinuousCornerPathTest, LargeRadiiAreClampedAndBadInputGivesPlainOrEmptyPaths)
{
    // A radius larger than the rectangle stays inside it.
    EXPECT_EQ(ContinuousCornerPath::roundedRect(QRectF(0, 0, 20, 10), 50).boundingRect(), QRectF(0, 0, 20, 10));
    // No radius: the plain rectangle, corner included.
    for (const double radius : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_TRUE(ContinuousCornerPath::roundedRect(QRectF(0, 0, 20, 10), radius).contains(QPointF(0.1, 0.1)));
    EXPECT_TRUE(ContinuousCornerPath::roundedRect(QRectF(0, 0, 0, 10), 2).isEmpty());
    EXPECT_TRUE(
        ContinuousCornerPath::roundedRect(QRectF(0, 0, std::numeric_limits<double>::infinity(), 10), 2).isEmpty());
}

TEST(SymbolGlyphTest, EverySymbolOfTheGlyphsAndThePanelHasADrawingOfOurOwn)
{
    const char *names[] = {
        "arrow.left.to.line.compact",
        "arrow.right.to.line.compact",
        "arrow.left.to.line",
        "arrow.right.to.line",
        "rectangle.stack.badge.minus",
        "macwindow.on.rectangle",
        "macwindow.badge.plus",
        "stop.fill",
        "exclamationmark.triangle.fill",
        "hand.raised.fill",
    };
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SymbolGlyph::hasDrawing(QLatin1String(name)));
        const QImage image = SymbolGlyph::draw(QLatin1String(name), 16, Qt::black).toImage();
        int inked = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                inked += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(inked, 10) << "the glyph draws something";
    }
    // The left and right arrows are drawings of their own, not one shape twice.
    EXPECT_NE(SymbolGlyph::draw(QStringLiteral("arrow.left.to.line"), 16, Qt::black).toImage(),
              SymbolGlyph::draw(QStringLiteral("arrow.right.to.line"), 16, Qt::black).toImage());
}

} // namespace

namespace {

TEST(ContinuousCornerPathTest, AShadowFadesOutOverItsRadiusBelowTheShiftedEdge)
{
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        ContinuousCornerPath::paintShadow(painter, QRectF(20, 20, 80, 60), 8, QColor::fromRgbF(0, 0, 0, 0.22f), 8,
                                          QPointF(0, 4));
    }
    // Under the card's middle: full opacity up to the shifted edge at y 84, then a gradual fade to
    // nothing 8 points further, never a hard step.
    EXPECT_NEAR(image.pixelColor(60, 70).alphaF(), 0.22, 0.02);
    int previous = image.pixelColor(60, 84).alpha();
    int levels = 0;
    for (int y = 85; y <= 92; ++y) {
        const int alpha = image.pixelColor(60, y).alpha();
        EXPECT_LE(alpha, previous) << "at y " << y;
        EXPECT_LT(previous - alpha, 20) << "no hard edge at y " << y;
        levels += alpha < previous;
        previous = alpha;
    }
    EXPECT_GE(levels, 6);
    EXPECT_EQ(image.pixelColor(60, 94).alpha(), 0);
}

} // namespace
