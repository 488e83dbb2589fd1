/*
 * Checks that the input shield for a panel is the overlap of the covered area and the panel, with
 * no shield when that overlap is empty or either rectangle is unusable.
 */
#include "Features/Animations/WindowProxyInputShieldGeometry.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

TEST(WindowProxyInputShieldGeometryTest, ShieldIsTheCoveredPartOfEachPanel)
{
    const Rect left{0, 0, 1440, 900};
    const Rect right{1440, 0, 1920, 1080};
    const Rect spanning{1200, 100, 600, 400}; // over both displays
    // The area runs from x = 1200 to 1800 and is split at 1440 into 240 and 360 points, so the two
    // shields meet without overlapping.
    EXPECT_EQ(WindowProxyInputShieldGeometry::frame(spanning, left), (Rect{1200, 100, 240, 400}));
    EXPECT_EQ(WindowProxyInputShieldGeometry::frame(spanning, right), (Rect{1440, 100, 360, 400}));
    // A display whose part is empty, or that is only touched at an edge, gets no shield.
    EXPECT_EQ(WindowProxyInputShieldGeometry::frame({100, 100, 300, 300}, right), std::nullopt);
    // This area ends at x = 1440, exactly where the right panel starts, so the overlap has no
    // width.
    EXPECT_EQ(WindowProxyInputShieldGeometry::frame({1340, 100, 100, 300}, right), std::nullopt);

    struct Case {
        const char *name;
        Rect covering;
    };
    const Case unusable[] = {
        {"NaN x", {notANumber, 100, 300, 300}}, {"infinite width", {100, 100, infinite, 300}}, {"null", Rect::null()},
        {"infinite", Rect::infinite()},         {"zero height", {100, 100, 300, 0}},
    };
    // Each bad rectangle is tried in both roles, as the covered area and as the panel.
    for (const auto &c : unusable) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowProxyInputShieldGeometry::frame(c.covering, left), std::nullopt);
        EXPECT_EQ(WindowProxyInputShieldGeometry::frame(left, c.covering), std::nullopt);
    }
}

} // namespace
