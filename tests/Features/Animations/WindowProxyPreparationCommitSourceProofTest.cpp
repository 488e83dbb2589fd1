/*
 * Checks when a frame seen at commit time may stand in for the source that a preparation captured.
 * A proof ties a capture to one generation, transition, window, process and destination, and
 * remembers where the window stood before and after the stage was rebuilt. To be accepted, a frame
 * has to pass the identity match, fit the captured content, lie close to the path between the two
 * sightings and have its write covered. Acceptance leaves the proof unchanged; consume() is what
 * ends its use.
 */
#include "Features/Animations/WindowProxyPreparationCommitSourceProof.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

using Proof = WindowProxyPreparationCommitSourceProof;

const QUuid transition = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000c3}"));
const QUuid otherTransition = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000c4}"));

const Rect previous{100, 100, 800, 600};
const Rect rebuilt{300, 100, 800, 600}; // the window moved right while the stage was rebuilt
const Rect destination{0, 0, 720, 900};

// The order is generation, transition, window, process, previous source, rebuilt source,
// destination, captured size and the scaled-to-fit flag.
Proof proof() { return Proof{3, transition, 42, 300, previous, rebuilt, destination, Size{800, 600}, false}; }

// Fills in the identity that matches proof(), so a refusal comes from the frames, the coverage,
// the process or the destination that a test passes.
bool accepts(const Proof &p, std::optional<Rect> observed, const Rect &expected, bool coverage = true,
             std::optional<std::int32_t> process = 300, const Rect &to = destination)
{
    return p.accepts(observed, expected, to, 3, transition, 42, process, coverage);
}

TEST(WindowProxyPreparationCommitSourceProofTest, MatchesOnlyItsOwnRunAndExactDestination)
{
    const Proof p = proof();
    struct Case {
        const char *name;
        Proof proof;
        std::uint64_t generation;
        QUuid transition;
        std::uint32_t windowID;
        std::optional<std::int32_t> process;
        Rect destination;
        bool expected;
    };
    // These two are also given their own process value in the table, so equality alone would
    // match. A process identifier has to be positive as well.
    Proof unowned = p;
    unowned.processIdentifier = 0;
    Proof negative = p;
    negative.processIdentifier = -1;
    // The destination is compared exactly, without the 4-point tolerance used for sources: 0.1 off
    // is already another destination.
    const Case cases[] = {
        {"same", p, 3, transition, 42, 300, destination, true},
        {"proof owner 0", unowned, 3, transition, 42, 0, destination, false},
        {"proof owner negative", negative, 3, transition, 42, -1, destination, false},
        {"no process given", p, 3, transition, 42, std::nullopt, destination, false},
        {"another process", p, 3, transition, 42, 301, destination, false},
        {"another generation", p, 4, transition, 42, 300, destination, false},
        {"another transition", p, 3, otherTransition, 42, 300, destination, false},
        {"another window", p, 3, transition, 43, 300, destination, false},
        {"destination 0.1 off", p, 3, transition, 42, 300, destination.offsetBy(0.1, 0), false},
        {"destination 0.1 wider", p, 3, transition, 42, 300, {0, 0, 720.1, 900}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.proof.matches(c.generation, c.transition, c.windowID, c.process, c.destination), c.expected);
    }
}

TEST(WindowProxyPreparationCommitSourceProofTest, CaptureIsCompleteUpToFourPointsLargerUnlessScaledToFit)
{
    // Scaling to fit lifts the size limit but not the demand for a usable frame, as the
    // empty-frame row shows.
    Proof scaled = proof();
    scaled.scalesToFit = true;
    Proof unusableSize = proof();
    unusableSize.capturedContentSize = {800, 0};
    Proof unusableSource = proof();
    unusableSource.rebuiltSource = {notANumber, 0, 800, 600};
    struct Case {
        const char *name;
        Proof proof;
        Rect frame;
        bool expected;
    };
    // Only growth counts against the capture: a smaller frame is complete, and each axis may
    // exceed the captured 800 by 600 by up to 4 points.
    const Case cases[] = {
        {"same size", proof(), {0, 0, 800, 600}, true},
        {"smaller", proof(), {0, 0, 400, 300}, true},
        {"4 points wider and taller", proof(), {0, 0, 804, 604}, true},
        {"4.5 points wider", proof(), {0, 0, 804.5, 600}, false},
        {"4.5 points taller", proof(), {0, 0, 800, 604.5}, false},
        {"4.5 points wider, scaled to fit", scaled, {0, 0, 804.5, 600}, true},
        {"empty frame, scaled to fit", scaled, {0, 0, 0, 600}, false},
        {"unusable captured size", unusableSize, {0, 0, 800, 600}, false},
        {"unusable rebuilt source", unusableSource, {0, 0, 800, 600}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.proof.captureIsComplete(c.frame), c.expected);
    }
}

TEST(WindowProxyPreparationCommitSourceProofTest, AcceptsFramesBetweenTheTwoSightings)
{
    const Proof p = proof();
    struct Case {
        const char *name;
        std::optional<Rect> observed;
        Rect expected;
        bool coverage;
        bool accepted;
    };
    // The two sightings differ only in x, from 100 to 300, so the path is a horizontal line at y =
    // 100. An offset of (100, 4) is within the tolerance and (100, 10) is not. Either sighting may
    // be the expected frame, but an unrelated one is refused even when the observed frame is good.
    const Case cases[] = {
        {"at the previous source, expecting the rebuilt one", previous, rebuilt, true, true},
        {"at the rebuilt source", rebuilt, previous, true, true},
        {"half way between", previous.offsetBy(100, 0), rebuilt, true, true},
        {"4 points beside the path", previous.offsetBy(100, 4), rebuilt, true, true},
        {"write not yet covered", previous, rebuilt, false, false},
        {"nothing observed", std::nullopt, rebuilt, true, false},
        {"observed off the path", previous.offsetBy(100, 10), rebuilt, true, false},
        {"observed beyond the rebuilt source", rebuilt.offsetBy(10, 0), rebuilt, true, false},
        {"expecting a frame the preparation never saw", previous, destination, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(accepts(p, c.observed, c.expected, c.coverage), c.accepted);
    }
    // The same frames were accepted in the first row, so the missing process is the only reason
    // for this refusal.
    EXPECT_FALSE(accepts(p, previous, rebuilt, true, std::nullopt));
    Proof small = p;
    // 800 - 795 = 5 exceeds the 4 points allowed, until scaling to fit is turned on below.
    small.capturedContentSize = {795, 600}; // the window outgrew the captured image by 5 points
    EXPECT_FALSE(accepts(small, previous, rebuilt));
    small.scalesToFit = true;
    EXPECT_TRUE(accepts(small, previous, rebuilt));
    EXPECT_FALSE(accepts(p, previous, rebuilt, true, 300, destination.offsetBy(0, 0.1)));
}

TEST(WindowProxyPreparationCommitSourceProofTest, ScalarSourceMustStandWithinFourPointsOfTheExpectedFrame)
{
    const Proof p = proof();
    // Takes the same inputs as accepts(), but measures the observed frame against the expected one
    // alone.
    const auto scalar = [&](std::optional<Rect> observed, const Rect &expected, bool coverage = true) {
        return p.acceptsScalarSource(observed, expected, destination, 3, transition, 42, 300, coverage);
    };
    EXPECT_TRUE(scalar(rebuilt, rebuilt));
    // The 4 points apply to each axis on its own; the straight-line distance here is about 5.7.
    EXPECT_TRUE(scalar(rebuilt.offsetBy(4, -4), rebuilt));
    EXPECT_FALSE(scalar(rebuilt.offsetBy(4.5, 0), rebuilt));
    // Between the sightings is not enough with a single expected frame.
    EXPECT_FALSE(scalar(previous.offsetBy(100, 0), rebuilt));
    EXPECT_FALSE(scalar(rebuilt, rebuilt, false));
    EXPECT_FALSE(scalar(std::nullopt, rebuilt));
    const Rect outgrown{300, 100, 805, 600};
    // Observed and expected are identical, yet 805 is 5 points wider than the captured 800, so the
    // size check still refuses.
    EXPECT_FALSE(scalar(outgrown, outgrown));
}

TEST(WindowProxyPreparationCommitSourceProofTest, AConsumedProofAcceptsNothing)
{
    Proof p = proof();
    // Passing first shows that the refusals below come from the consumption and not from the
    // arguments.
    ASSERT_TRUE(accepts(p, previous, rebuilt));
    p.consume();
    EXPECT_TRUE(p.consumed);
    // Matching fails too, so a consumed proof no longer identifies even its own run.
    EXPECT_FALSE(p.matches(3, transition, 42, 300, destination));
    EXPECT_FALSE(accepts(p, previous, rebuilt));
    EXPECT_FALSE(p.acceptsScalarSource(rebuilt, rebuilt, destination, 3, transition, 42, 300, true));
}

} // namespace
