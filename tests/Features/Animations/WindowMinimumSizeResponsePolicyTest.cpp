/*
 * Exercises the choice between adopting the size an application kept after a frame write and
 * leaving the target alone. The requested frame, the observed frames in order, the visible area
 * and an optional source frame go into target, which returns the frame to adopt or an empty
 * optional for no adjustment. matchesDockReservation answers a narrower question, whether space
 * reserved by a Dock accounts for a smaller frame, and the Dock test shows that answer overriding
 * what would otherwise read as a maximum size. Every input is passed in the call, and each table
 * row runs under a SCOPED_TRACE that names it on failure.
 */
#include "Features/Animations/WindowMinimumSizeResponsePolicy.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

// The area spans x 0 to 1440 and y 25 to 900, so a request at y 0 lies partly outside it and a
// width of 1500 cannot fit.
const Rect visible{0, 25, 1440, 875};

// Identical frames are settled by definition, so in tests built on this helper only the count
// decides whether there is enough evidence.
QList<Rect> repeated(const Rect &frame, int count) { return QList<Rect>(count, frame); }

// Two observations are too few and three are enough, provided the last three agree within a point.
// Heights 301, 300, 300 settle on 300, and an unrelated frame before them does no harm.
TEST(WindowMinimumSizeResponsePolicy, AdoptsTheSizeTheApplicationKept)
{
    const Rect requested{100, 100, 400, 300};
    struct Case {
        const char *name;
        Rect requested;
        QList<Rect> observations;
        // The frame before the write. With three observations, a size smaller than requested is
        // adopted as a maximum only if it differs from this frame's size.
        std::optional<Rect> source;
        std::optional<Rect> expected;
    };
    // A kept size that would overrun the visible area holds the requested right edge: the request
    // ends at 1000 + 400 = 1400, the observed frame at 1500, past 1440, so x becomes 1400 - 500 =
    // 900. A wider frame that still fits, ending at 100 + 500 = 600, keeps its origin.
    const Case cases[] = {
        {"two observations are not enough", requested, repeated({100, 100, 500, 300}, 2), std::nullopt, std::nullopt},
        {"a minimum width", requested, repeated({100, 100, 500, 300}, 3), std::nullopt, Rect{100, 100, 500, 300}},
        {"pushed back from the right edge",
         {1000, 100, 400, 300},
         repeated({1000, 100, 500, 300}, 3),
         std::nullopt,
         Rect{900, 100, 500, 300}},
        {"not settled: 2 points apart in height",
         requested,
         {{100, 100, 500, 302}, {100, 100, 500, 300}, {100, 100, 500, 300}},
         std::nullopt,
         std::nullopt},
        {"settled within a point among the last three only",
         requested,
         {{0, 0, 10, 10}, {100, 100, 500, 301}, {100, 100, 500, 300}, {100, 100, 500, 300}},
         std::nullopt,
         Rect{100, 100, 500, 300}},
        {"origin moved by 2 points", requested, repeated({102, 100, 500, 300}, 3), std::nullopt, std::nullopt},
        {"a maximum width", requested, repeated({100, 100, 350, 300}, 3), Rect{100, 100, 600, 300},
         Rect{100, 100, 350, 300}},
        {"smaller but the application did not resize", requested, repeated({100, 100, 350, 300}, 3),
         Rect{100, 100, 350, 300}, std::nullopt},
        {"smaller without a source", requested, repeated({100, 100, 350, 300}, 3), std::nullopt, std::nullopt},
        {"the write landed", requested, repeated({100.5, 100, 400.5, 299.5}, 3), Rect{0, 0, 10, 10}, std::nullopt},
        {"request outside the visible frame",
         {100, 0, 400, 300},
         repeated({100, 0, 500, 300}, 3),
         std::nullopt,
         std::nullopt},
        {"larger than the visible frame",
         {100, 100, 400, 300},
         repeated({100, 100, 1500, 300}, 3),
         std::nullopt,
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowMinimumSizeResponsePolicy::target(c.requested, c.observations, visible, c.source, std::nullopt),
                  c.expected);
    }
}

// A size equal to the source's is weaker evidence, so it takes five observations instead of three,
// and an origin that has left the source's.
TEST(WindowMinimumSizeResponsePolicy, KeptSourceSizeNeedsFiveObservationsAndAMove)
{
    const Rect requested{100, 100, 400, 300};
    const Rect observed{100, 100, 500, 300};
    // The window had the observed size before the write: it may simply have ignored the write.
    const Rect sourceElsewhere{600, 400, 500, 300};
    const Rect sourceInPlace{100, 100, 500, 300};
    // Four observations would do for a new size, but are one short when the size is the source's.
    EXPECT_EQ(WindowMinimumSizeResponsePolicy::target(requested, repeated(observed, 4), visible, sourceElsewhere,
                                                      std::nullopt),
              std::nullopt);
    // The origin went from 600, 400 to the requested 100, 100 while the width stayed 500 against
    // 400, so the position was taken and the size was not.
    EXPECT_EQ(WindowMinimumSizeResponsePolicy::target(requested, repeated(observed, 5), visible, sourceElsewhere,
                                                      std::nullopt),
              observed);
    // Five observations, but the window never left its source frame.
    EXPECT_EQ(
        WindowMinimumSizeResponsePolicy::target(requested, repeated(observed, 5), visible, sourceInPlace, std::nullopt),
        std::nullopt);
}

// A terminal moved from the left half to the right one keeps its cell-rounded size, the size it
// had before: that is the requested size as the application rounds it, so the move is adopted.
TEST(WindowMinimumSizeResponsePolicy, AdoptsTheRequestedSizeAsTheApplicationRoundsIt)
{
    // The sums give heights 875 and 865: the rounded size is 2 points narrower and 10 shorter than
    // the request, whose right edge is 728 + 710 = 1438.
    const Rect requested{728, 25, 710, 884 - 25 + 16};
    const Rect rounded{728, 25, 708, 874 - 25 + 16};
    const Rect leftHalf{0, 25, 708, 874 - 25 + 16};
    struct Case {
        const char *name;
        QList<Rect> observations;
        std::optional<Rect> source;
        std::optional<Size> roundedRequestedSize;
        std::optional<Rect> expected;
    };
    // With the rounding known, three observations suffice although the size equals the source's.
    // The origin comes from the request and the size from the observations, so x 728.5 becomes 728
    // while the width stays 708.5. A rounding to 702 is 6 points off the observed 708 and explains
    // nothing. In the last row 728 + 860 = 1588 passes 1440, so x becomes 1438 - 860 = 578.
    const Case cases[] = {
        {"rounded as the application says", repeated(rounded, 3), leftHalf, rounded.size, rounded},
        {"within a point of it", repeated({728.5, 25, 708.5, 865.5}, 3), leftHalf, rounded.size,
         Rect{728, 25, 708.5, 865.5}},
        {"unknown rounding: the application did not resize", repeated(rounded, 3), leftHalf, std::nullopt,
         std::nullopt},
        {"another size than the rounded one", repeated(rounded, 3), leftHalf, Size{702, 865}, std::nullopt},
        {"the window stayed where it was", repeated(leftHalf, 3), leftHalf, rounded.size, std::nullopt},
        {"not settled", {rounded, rounded}, leftHalf, rounded.size, std::nullopt},
        {"the write landed", repeated(requested, 3), leftHalf, rounded.size, std::nullopt},
        // A large font: the rounding holds a minimum wider than the half; the right edge stays put.
        {"rounded past the right edge", repeated({728, 25, 860, 865}, 3), leftHalf, Size{860, 865},
         Rect{requested.maxX() - 860, 25, 860, 865}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowMinimumSizeResponsePolicy::target(requested, c.observations, visible, c.source, std::nullopt,
                                                          c.roundedRequestedSize),
                  c.expected);
    }
}

TEST(WindowMinimumSizeResponsePolicy, MixedResizeNeedsASourceAndAt32Points)
{
    const Rect requested{100, 100, 400, 300};
    // Larger than the observed frames on both axes, so a window now 420 by 290 has clearly changed
    // its size.
    const Rect source{300, 300, 700, 500};
    struct Case {
        const char *name;
        Rect observed;
        std::optional<Rect> source;
        std::optional<Rect> expected;
    };
    // Width and height are each held to the limit, which is inclusive: 432 against 400 is 32 and
    // passes, while 267 against 300 is 33 and fails although the width is only 20 off.
    const Case cases[] = {
        {"wider by 20, shorter by 10", {100, 100, 420, 290}, source, Rect{100, 100, 420, 290}},
        {"without a source", {100, 100, 420, 290}, std::nullopt, std::nullopt},
        {"wider by exactly 32", {100, 100, 432, 290}, source, Rect{100, 100, 432, 290}},
        {"wider by 40", {100, 100, 440, 290}, source, std::nullopt},
        {"shorter by 33", {100, 100, 420, 267}, source, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowMinimumSizeResponsePolicy::target(requested, repeated(c.observed, 3), visible, c.source,
                                                          std::nullopt),
                  c.expected);
    }
}

TEST(WindowMinimumSizeResponsePolicy, DockReservationExplainsASmallerFrame)
{
    // A Dock reserving 80 points at the right edge.
    const Rect platformVisible{0, 25, 1360, 875};
    const Rect requested = visible;
    const Rect observed{0, 25, 1360, 875};
    // The platform area ends at 1440 - 80 = 1360, exactly where the observed frame ends.
    EXPECT_TRUE(WindowMinimumSizeResponsePolicy::matchesDockReservation(requested, observed, visible, platformVisible));
    EXPECT_FALSE(WindowMinimumSizeResponsePolicy::matchesDockReservation(requested, observed, visible, std::nullopt));
    // The source is 600 wide, so these observations would pass as a maximum width; the Dock
    // explanation has to win, or the reservation would be mistaken for a limit of the application.
    EXPECT_EQ(WindowMinimumSizeResponsePolicy::target(requested, repeated(observed, 3), visible,
                                                      Rect{100, 100, 600, 400}, platformVisible),
              std::nullopt);
    // Without the platform frame the same observations read as a maximum size.
    EXPECT_EQ(WindowMinimumSizeResponsePolicy::target(requested, repeated(observed, 3), visible,
                                                      Rect{100, 100, 600, 400}, std::nullopt),
              observed);

    struct Case {
        const char *name;
        Rect requested;
        Rect observed;
        bool matches;
    };
    // The distance to the right edge carries over to the Dock edge: 600 + 740 = 1340 is 100 short
    // of 1440, and 600 + 660 = 1260 is 100 short of 1360. A difference of half a point, 1439.5
    // against 1440, does not count as smaller.
    const Case cases[] = {
        // A half of the placement frame on the right: the Dock cuts its right part.
        {"right half cut to the platform edge", {720, 25, 720, 875}, {720, 25, 640, 875}, true},
        // A window ending 100 points short of the right edge keeps that gap from the Dock edge.
        {"gap kept from the Dock edge", {600, 25, 740, 875}, {600, 25, 660, 875}, true},
        {"within a point", {0, 25, 1440, 875}, {0, 25, 1360.8, 875}, true},
        {"unrelated width", {0, 25, 1440, 875}, {0, 25, 1000, 875}, false},
        {"not smaller", {0, 25, 1440, 875}, {0, 25, 1439.5, 875}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            WindowMinimumSizeResponsePolicy::matchesDockReservation(c.requested, c.observed, visible, platformVisible),
            c.matches);
    }
    // A platform frame as wide as the placement frame means no Dock on that axis.
    EXPECT_FALSE(WindowMinimumSizeResponsePolicy::matchesDockReservation({0, 25, 1440, 875}, {0, 25, 1360, 875},
                                                                         visible, Rect{0, 25, 1439.5, 875}));
}

} // namespace
} // namespace Vorazar
