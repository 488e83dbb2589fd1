/*
 * Checks three independent sets of interface rules: border opacity by contrast, fonts derived from
 * a base font, and the choice of animation under reduced motion. The animation tests first check
 * the choice alone, then its effect on a real widget property.
 */
#include "Shared/Interface/InterfaceContrast.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/MotionAnimation.h"

#include <gtest/gtest.h>

#include <QPropertyAnimation>
#include <QWidget>

using namespace Vorazar;

namespace {

TEST(InterfaceContrastTest, BorderOpacityFollowsTheContrast)
{
    // The first opacity is for standard contrast, the second for increased.
    EXPECT_DOUBLE_EQ(borderOpacity(ColorSchemeContrast::standard, 0.12, 0.6), 0.12);
    EXPECT_DOUBLE_EQ(borderOpacity(ColorSchemeContrast::increased, 0.12, 0.6), 0.6);
    // The desktop publishes no contrast, so a fresh reading is standard.
    InterfaceContrast contrast;
    EXPECT_EQ(contrast.wrappedValue(), ColorSchemeContrast::standard);
    contrast.systemContrast = ColorSchemeContrast::increased;
    EXPECT_DOUBLE_EQ(contrast.borderOpacity(0.12, 0.6), 0.6);
}

TEST(InterfaceTypographyTest, RolesDeriveFromTheBaseFont)
{
    QFont base(QStringLiteral("Sans"));
    base.setPointSizeF(12);
    const InterfaceTypography typography(base);

    // 12 points become 15, the same factor of 1.25 that takes 20 pixels to 25 below.
    EXPECT_DOUBLE_EQ(typography.sectionTitle().pointSizeF(), 15);
    EXPECT_EQ(typography.sectionTitle().weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(typography.controlTitle().pointSizeF(), 12);
    EXPECT_EQ(typography.controlTitle().weight(), QFont::Medium);
    // Only the ranking of the smaller roles is fixed, not their exact sizes.
    EXPECT_LT(typography.supporting().pointSizeF(), 12);
    EXPECT_LT(typography.metadata().pointSizeF(), typography.supporting().pointSizeF());
    EXPECT_EQ(typography.font(TypographyRole::metadata), typography.metadata());

    // A font sized in pixels reports a point size of -1, so the roles must scale the pixel size
    // instead.
    QFont pixels = base;
    pixels.setPixelSize(20);
    EXPECT_EQ(InterfaceTypography(pixels).sectionTitle().pixelSize(), 25);
}

TEST(MotionAnimationTest, ReducedMotionChoosesItsOwnAnimationOrNone)
{
    const MotionAnimation normal{300, QEasingCurve::OutCubic};
    const MotionAnimation gentle{120, QEasingCurve::Linear};
    struct Case {
        bool reduceMotion;
        std::optional<MotionAnimation> reduced;
        std::optional<MotionAnimation> expected;
    };
    // The reduced animation counts only when motion is reduced; an empty result means no animation
    // at all.
    const Case cases[] = {
        {false, gentle, normal},
        {false, std::nullopt, normal},
        {true, gentle, gentle},
        {true, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.reduceMotion << " " << c.reduced.has_value());
        EXPECT_EQ(motionAnimation(c.reduceMotion, normal, c.reduced), c.expected);
    }
}

TEST(MotionAnimationTest, AChangeWithoutAnimationAppliesAtOnce)
{
    QWidget widget;
    EXPECT_EQ(applyWithMotion(widget, "minimumWidth", 120, true, MotionAnimation{}, std::nullopt), nullptr);
    EXPECT_EQ(widget.minimumWidth(), 120);

    QPropertyAnimation *running = applyWithMotion(widget, "minimumWidth", 200, false, MotionAnimation{}, std::nullopt);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->state(), QAbstractAnimation::Running);
    EXPECT_EQ(running->endValue(), QVariant(200));
    // No event loop runs here, so the animation cannot have reached its end value yet.
    EXPECT_LT(widget.minimumWidth(), 200);
}

} // namespace
