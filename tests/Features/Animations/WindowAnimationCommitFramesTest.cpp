/*
 * Checks how a window's observed frame is judged while a commit writes position and size as two
 * separate steps. WindowAnimationCommitFrames lists the frames such a write passes through,
 * accepts observations near them, and keeps a pending record that its owner retires at the target.
 * WindowAnimationCommitSourcePolicy goes further: it also accepts frames partway between known
 * ones, refuses those that come too close to areas to avoid, and works out the rectangles that
 * cover the whole transition. Frame comparisons allow 4 points in each value.
 */
#include "Features/Animations/WindowAnimationCommitFrames.h"

#include <gtest/gtest.h>

#include <limits>

namespace Vorazar {
namespace {

using Order = WindowFrameWriteOrder;
using Decision = WindowAnimationCommitSourcePolicy::Decision;

TEST(WindowAnimationCommitFrames, FramesPassThroughTheIntermediateOfTheOrder)
{
    const Rect from{0, 0, 100, 100};
    // Origin and size both differ from the source, so each write order has a distinct halfway
    // frame: the new origin with the old size, or the old origin with the new size.
    const Rect to{200, 50, 300, 400};
    EXPECT_EQ(WindowAnimationCommitFrames::frames(from, to, Order::positionFirst),
              (QList<Rect>{from, {200, 50, 100, 100}, to}));
    EXPECT_EQ(WindowAnimationCommitFrames::frames(from, to, Order::sizeFirst),
              (QList<Rect>{from, {0, 0, 300, 400}, to}));
}

TEST(WindowAnimationCommitFrames, AcceptsWithinFourPointsOfAWrittenFrame)
{
    const Rect expected{100, 100, 400, 300};
    const Rect pending{500, 100, 400, 300};
    struct Case {
        const char *name;
        Rect observed;
        QList<Rect> pending;
        bool accepted;
    };
    // The third row is about 404 points from the expected x but only 3.99 from the pending one, so
    // a match with any one written frame is enough.
    const Case cases[] = {
        {"4.0 off in x and height", {104, 100, 400, 304}, {}, true},
        {"4.01 off in one value", {104.01, 100, 400, 300}, {}, false},
        {"4.01 off but a pending frame matches", {504.01 - 0.02, 100, 400, 300}, {pending}, true},
        {"zero width, identical expected", {100, 100, 0, 300}, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowAnimationCommitFrames::accepts(c.observed, expected, c.pending), c.accepted);
    }
    // The table compares against a usable expected frame; here both sides are the same zero-width
    // frame, and it is still refused.
    EXPECT_FALSE(WindowAnimationCommitFrames::accepts({100, 100, 0, 300}, {100, 100, 0, 300}, {}));
}

TEST(WindowAnimationCommitFrames, OnlyTheOwnerRetiresOnTheTarget)
{
    const QUuid owner = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    const Rect from{0, 0, 100, 100};
    const Rect to{200, 50, 300, 400};
    // The record is retired only when the frame matches the target and both identifiers, the
    // caller's and the current transition's, equal the owner. The checks below break one condition
    // at a time and then confirm that all three frames are still held.
    WindowAnimationCommitFrames::Pending pending;
    pending.begin(owner, from, to, Order::positionFirst);
    ASSERT_EQ(pending.owner, owner);
    ASSERT_EQ(pending.frames.size(), 3);

    // The source and the intermediate do not retire the record.
    EXPECT_FALSE(pending.retireVerifiedFrame(from, owner, owner));
    EXPECT_FALSE(pending.retireVerifiedFrame({200, 50, 100, 100}, owner, owner));
    // Another transition, or no current one, cannot retire it.
    EXPECT_FALSE(pending.retireVerifiedFrame(to, owner, std::nullopt));
    EXPECT_FALSE(pending.retireVerifiedFrame(to, other, other));
    EXPECT_FALSE(pending.retireVerifiedFrame(to, owner, other));
    EXPECT_EQ(pending.frames.size(), 3);

    // The frame is 2 points off in x and y, within the tolerance. Success resets the record to its
    // default state, so a second attempt finds nothing to retire.
    EXPECT_TRUE(pending.retireVerifiedFrame({202, 52, 300, 400}, owner, owner));
    EXPECT_EQ(pending, WindowAnimationCommitFrames::Pending{});
    EXPECT_FALSE(pending.retireVerifiedFrame(to, owner, owner));
}

TEST(WindowAnimationCommitSourcePolicy, LiesOnSegment)
{
    const Rect a{0, 0, 100, 100};
    const Rect b{0, 0, 300, 100};
    // Width 201 puts the frame about halfway along the resize, and the other values stray by at
    // most 3 points from the segment.
    EXPECT_TRUE(WindowAnimationCommitSourcePolicy::liesOnSegment({2, -3, 201, 103}, a, b));
    EXPECT_FALSE(WindowAnimationCommitSourcePolicy::liesOnSegment({0, 0, 100, 110}, a, b));
    // Beyond the end of the segment.
    EXPECT_FALSE(WindowAnimationCommitSourcePolicy::liesOnSegment({0, 0, 310, 100}, a, b));
    // Two components must agree on one parameter: halfway in x, a quarter in width.
    EXPECT_FALSE(WindowAnimationCommitSourcePolicy::liesOnSegment({100, 0, 150, 100}, a, {200, 0, 300, 100}));
    // Both x and width are halfway here. In the refused frame above, x allows parameters from 0.48
    // to 0.52 and width from 0.23 to 0.27, so no single point on the segment fits both.
    EXPECT_TRUE(WindowAnimationCommitSourcePolicy::liesOnSegment({100, 0, 200, 100}, a, {200, 0, 300, 100}));
    // Endpoints within 4 points in every value: nothing constrains the segment.
    EXPECT_FALSE(WindowAnimationCommitSourcePolicy::liesOnSegment(a, a, {3, 3, 103, 103}));
}

TEST(WindowAnimationCommitSourcePolicy, Decision)
{
    const Rect expected{100, 100, 400, 300};
    const Rect pending{100, 100, 800, 300};
    const Rect halfway{100, 100, 600, 300};
    // Starts at x = 1000. The halfway frame ends at 700, so a padding of 64 reaches 764 and stays
    // clear, while 400 reaches 1100 and overlaps. Even the pending frame, which ends at 900, stays
    // clear with 64.
    const QList<Rect> otherDisplay{{1000, 0, 1000, 800}};
    struct Case {
        const char *name;
        std::optional<Rect> observed;
        QList<Rect> avoiding;
        double padding;
        Decision expected;
    };
    // Observations are optional, and an absent or unusable one is rejected rather than taken as a
    // match. Padding must be a number no less than zero, with -0.0 counting as zero, even when
    // there is nothing to avoid.
    const Case cases[] = {
        {"a pending frame, nothing to avoid", pending, {}, 0, Decision::accepted},
        {"halfway along the owned resize", halfway, otherDisplay, 64, Decision::accepted},
        {"halfway, but the padding touches another display", halfway, otherDisplay, 400, Decision::rejected},
        {"negative padding", pending, {}, -1, Decision::rejected},
        {"negative zero padding", pending, {}, -0.0, Decision::accepted},
        {"nan padding", pending, {}, std::numeric_limits<double>::quiet_NaN(), Decision::rejected},
        {"absent observation", std::nullopt, {}, 0, Decision::rejected},
        {"a frame the application chose", Rect{300, 400, 200, 200}, {}, 0, Decision::rejected},
        {"unusable observation", Rect{100, 100, 0, 300}, {}, 0, Decision::rejected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            WindowAnimationCommitSourcePolicy::decision(true, c.observed, expected, {pending}, c.avoiding, c.padding),
            c.expected);
    }
    // The same inputs as the first row, which is accepted; only the leading flag differs, and it
    // alone forces a rejection.
    EXPECT_EQ(WindowAnimationCommitSourcePolicy::decision(false, pending, expected, {pending}, {}, 0),
              Decision::rejected);
}

TEST(WindowAnimationCommitSourcePolicy, CoverageFrames)
{
    const Rect destination{100, 100, 400, 300};
    // An unusable destination gives no coverage at all, even though the expected frame is fine.
    EXPECT_TRUE(WindowAnimationCommitSourcePolicy::coverageFrames(destination, {}, {0, 0, 0, 10}).isEmpty());
    EXPECT_EQ(WindowAnimationCommitSourcePolicy::coverageFrames(destination, {}, destination),
              QList<Rect>{destination.insetBy(-8, -8)});

    // A move with a pending frame: every frame the window can show lies inside the coverage.
    const Rect expected{0, 0, 200, 200};
    const Rect pending{600, 300, 300, 100};
    // The pending frame is passed twice to include a duplicate in the input.
    const QList<Rect> coverage =
        WindowAnimationCommitSourcePolicy::coverageFrames(expected, {pending, pending}, destination);
    ASSERT_FALSE(coverage.isEmpty());
    // Coverage extends 8 points beyond a frame; asking for 7.9 leaves room for rounding at the
    // edges.
    const auto covered = [&](const Rect &frame) {
        for (const Rect &c : coverage) {
            if (c.contains(frame.insetBy(-7.9, -7.9)))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(covered(expected));
    EXPECT_TRUE(covered(pending));
    EXPECT_TRUE(covered(destination));
    // Position and size can change separately, so mixed frames must be covered as well, here {100,
    // 100, 200, 200} and {600, 300, 400, 300}.
    EXPECT_TRUE(covered({destination.origin, expected.size}));
    EXPECT_TRUE(covered({pending.origin, destination.size}));
    // No kept frame lies inside another.
    for (qsizetype i = 0; i < coverage.size(); ++i) {
        // Containment has a direction, so each pair is tried both ways round.
        for (qsizetype j = 0; j < coverage.size(); ++j)
            EXPECT_TRUE(i == j || !coverage[i].contains(coverage[j])) << i << " contains " << j;
    }
}

} // namespace
} // namespace Vorazar
