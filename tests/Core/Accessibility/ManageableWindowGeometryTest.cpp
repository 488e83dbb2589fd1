/*
 * Runs a table of frames through the validity and minimum size checks of ManageableWindowGeometry.
 * An invalid frame is expected to fail the size check too, whatever its numbers.
 */
#include "Core/Accessibility/ManageableWindowGeometry.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vorazar;

namespace {

const double nan = std::nan("");

TEST(ManageableWindowGeometryTest, ValidityAndSize)
{
    struct Case {
        const char *name;
        Rect frame;
        bool valid;
        bool largeEnough;
    };
    // Limits are met exactly: 80 x 50 passes, 79 or 49 does not. Two finite values of 1.7e308 add
    // up to infinity, past the largest double of about 1.8e308. 1e19 exceeds the int64 limit of
    // about 9.2e18, while -2^63 is itself an int64 and passes.
    const Case cases[] = {
        {"ordinary", {100, 100, 800, 600}, true, true},
        {"exactly 80 x 50", {0, 0, 80, 50}, true, true},
        {"79 wide", {0, 0, 79, 400}, true, false},
        {"49 high", {0, 0, 400, 49}, true, false},
        {"negative origin", {-1920, -300, 400, 300}, true, true},
        {"zero width", {0, 0, 0, 300}, false, false},
        {"negative height", {0, 300, 400, -300}, false, false},
        {"infinite x", {infinite, 0, 400, 300}, false, false},
        {"NaN width", {0, 0, nan, 300}, false, false},
        {"maxX overflows", {1.7e308, 0, 1.7e308, 300}, false, false},
        {"origin beyond int64", {1e19, 0, 400, 300}, false, false},
        {"origin below int64", {0, -1e19, 400, 300}, false, false},
        {"origin at -2^63", {-9223372036854775808.0, 0, 400, 300}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ManageableWindowGeometry::isValid(c.frame), c.valid);
        EXPECT_EQ(ManageableWindowGeometry::isLargeEnough(c.frame), c.largeEnough);
    }
}

} // namespace
