/*
 * Pins down the reasons for which a window animation can fall short, and the check that picks one
 * of them. The first tests go through the list of reasons and hold each one's stored text, phase
 * and expected flag to fixed values, including its position in the list. The last test starts from
 * an input that passes every check, spoils one or more fields and asks which reason is reported,
 * thereby fixing which check wins when several fail.
 */
#include "Features/Diagnostics/WindowAnimationFailureReason.h"
#include "Features/Diagnostics/WindowTransitionEligibility.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Vorazar;
using Reason = WindowAnimationFailureReason;
using Phase = WindowAnimationFailurePhase;

// The stored text must be unique for each reason and must read back to the same one. The set
// catches two reasons sharing a text, which a round trip alone would report less clearly.
TEST(WindowAnimationFailureReason, RawValuesRoundTripExactly)
{
    QSet<QString> seen;
    for (const auto reason : allWindowAnimationFailureReasons) {
        SCOPED_TRACE(toString(reason).toStdString());
        const QString raw = rawValue(reason);
        EXPECT_FALSE(seen.contains(raw));
        seen.insert(raw);
        EXPECT_EQ(windowAnimationFailureReasonFromRawValue(raw), reason);
        // Reading is case-sensitive: the same text in capitals yields no reason, not a fallback to
        // `unknown`.
        EXPECT_EQ(windowAnimationFailureReasonFromRawValue(raw.toUpper()), std::nullopt);
    }
    // Mixed case, a camel-case spelling and a trailing space all miss the match, so nothing is
    // trimmed or normalized before the lookup.
    EXPECT_EQ(windowAnimationFailureReasonFromRawValue(u"Reduce_Motion"), std::nullopt);
    EXPECT_EQ(windowAnimationFailureReasonFromRawValue(u"reduceMotion"), std::nullopt);
    EXPECT_EQ(windowAnimationFailureReasonFromRawValue(u"reduce_motion "), std::nullopt);
    EXPECT_EQ(windowAnimationFailureReasonFromRawValue(u""), std::nullopt);
}

// Literal values are repeated here on purpose: the round trip would still pass if a text were
// changed, but data already written with the old text would no longer be read.
TEST(WindowAnimationFailureReason, SpotChecksOfTheTable)
{
    struct Case {
        Reason reason;
        const char *raw;
        Phase phase;
        bool expected;
    };
    // The expected flag does not follow from the phase. Within eligibility, `accessibilityDenied`
    // is expected while `missingWindowIdentity` is not.
    const Case cases[] = {
        {Reason::unknown, "unknown", Phase::eligibility, false},
        {Reason::accessibilityDenied, "accessibility_denied", Phase::eligibility, true},
        {Reason::frameNotSettable, "frame_not_settable", Phase::eligibility, true},
        {Reason::frameHeldInTile, "frame_held_in_tile", Phase::eligibility, true},
        {Reason::missingWindowIdentity, "missing_window_identity", Phase::eligibility, false},
        {Reason::invalidRequest, "invalid_request", Phase::eligibility, false},
        {Reason::multiWindowArrangement, "multi_window_arrangement", Phase::eligibility, true},
        {Reason::noFocusedWindow, "no_focused_window", Phase::eligibility, true},
        {Reason::desktopWithoutStage, "desktop_without_stage", Phase::eligibility, true},
        {Reason::captureContention, "capture_contention", Phase::preparation, false},
        {Reason::captureConfigurationUnavailable, "capture_configuration_unavailable", Phase::preparation, false},
        {Reason::sourceMoved, "source_moved", Phase::preparation, false},
        {Reason::commitSourceChanged, "commit_source_changed", Phase::commit, false},
        {Reason::retargetGeometryUnavailable, "retarget_geometry_unavailable", Phase::commit, false},
        {Reason::predecessorTimeout, "predecessor_timeout", Phase::commit, false},
        {Reason::motionTimeout, "motion_timeout", Phase::commit, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(rawValue(c.reason), QLatin1StringView(c.raw));
        EXPECT_EQ(phase(c.reason), c.phase);
        EXPECT_EQ(isExpected(c.reason), c.expected);
    }
}

TEST(WindowAnimationFailureReason, PhasesAndExpectedReasonsCoverTheRightRanges)
{
    // Indexed by the phase's integer value, so the phases must number 0, 1 and 2; a further phase
    // needs a larger array.
    int perPhase[3] = {};
    QList<int> expectedIndexes;
    for (std::size_t i = 0; i < allWindowAnimationFailureReasons.size(); ++i) {
        const auto reason = allWindowAnimationFailureReasons[i];
        ++perPhase[int(phase(reason))];
        if (isExpected(reason))
            expectedIndexes.append(int(i));
    }
    // The three counts add up to 44, the length of the list, so a new reason changes exactly one
    // of them.
    EXPECT_EQ(perPhase[0], 19);
    EXPECT_EQ(perPhase[1], 16);
    EXPECT_EQ(perPhase[2], 9);
    // These are positions in the list: 1 to 9 and 15 to 18, thirteen in all. Inserting or moving a
    // reason shifts them even when no flag changes, so update this list together with the order.
    EXPECT_EQ(expectedIndexes, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 18}));
    EXPECT_EQ(rawValue(Phase::eligibility), u"eligibility");
    EXPECT_EQ(rawValue(Phase::preparation), u"preparation");
    EXPECT_EQ(rawValue(Phase::commit), u"commit");
}

namespace {

// The starting point of every eligibility case. `reduceMotion` and `isExplicitDisplayMove` are
// favourable when false, unlike most other fields.
WindowTransitionEligibility::Input allFavourable()
{
    WindowTransitionEligibility::Input input;
    input.accessibilityGranted = true;
    input.animationsEnabled = true;
    input.reduceMotion = false;
    input.isExplicitDisplayMove = false;
    input.isSameDisplay = true;
    input.screenRecordingGranted = true;
    input.isProxyEligible = true;
    input.isFrameSettable = true;
    input.isSourceOnDisplay = true;
    input.hasWindowID = true;
    input.hasSourceDisplay = true;
    input.allowsWindowProxy = true;
    // Left false because coverage can excuse other failures and would hide the ones a case sets
    // up.
    input.coversDisplayMove = false;
    return input;
}

} // namespace

// Most cases break two checks at once and expect the one that is tested earlier; swapping those
// two checks in the code would report the other reason. The pairs chain from cross display through
// reduce motion, screen recording, proxy eligibility, settable frame, source position and proxy
// permission to the window id.
TEST(WindowTransitionEligibility, FirstFailingCheckInItsOrder)
{
    using Input = WindowTransitionEligibility::Input;
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(Input &);
        // `std::nullopt` means that the transition is eligible.
        std::optional<Reason> expected;
    };
    const Case cases[] = {
        {"eligible", [](Input &) {}, std::nullopt},
        {"accessibility before animations",
         [](Input &i) {
             i.accessibilityGranted = false;
             i.animationsEnabled = false;
         },
         Reason::accessibilityDenied},
        {"animations off",
         [](Input &i) {
             // Animations being off must win over reduce motion, although both keep the window
             // from animating.
             i.animationsEnabled = false;
             i.reduceMotion = true;
         },
         Reason::animationsDisabled},
        {"explicit move before missing display",
         [](Input &i) {
             // Three conditions fail together here: the explicit move has to be reported ahead of
             // both the other display and the missing one.
             i.isExplicitDisplayMove = true;
             i.isSameDisplay = false;
             i.hasSourceDisplay = false;
         },
         Reason::explicitDisplayMove},
        {"explicit covered move is eligible",
         [](Input &i) {
             // The same move to another display as above, but covered and with its source display
             // known. Coverage lifts both the explicit-move and the cross-display obstacle.
             i.isExplicitDisplayMove = true;
             i.isSameDisplay = false;
             i.coversDisplayMove = true;
         },
         std::nullopt},
        {"coverage never excuses a missing display",
         [](Input &i) {
             // The limit of coverage: without a source display the result stays
             // `displayUnavailable`.
             i.hasSourceDisplay = false;
             i.coversDisplayMove = true;
         },
         Reason::displayUnavailable},
        {"cross display before reduce motion",
         [](Input &i) {
             i.isSameDisplay = false;
             i.reduceMotion = true;
         },
         Reason::crossDisplay},
        {"reduce motion before screen recording",
         [](Input &i) {
             i.reduceMotion = true;
             i.screenRecordingGranted = false;
         },
         Reason::reduceMotion},
        {"screen recording before proxy eligibility",
         [](Input &i) {
             i.screenRecordingGranted = false;
             i.isProxyEligible = false;
         },
         Reason::screenRecordingDenied},
        {"unsupported window before settable",
         [](Input &i) {
             i.isProxyEligible = false;
             i.isFrameSettable = false;
         },
         Reason::unsupportedWindow},
        {"not settable before source off display",
         [](Input &i) {
             i.isFrameSettable = false;
             i.isSourceOnDisplay = false;
         },
         Reason::frameNotSettable},
        {"source off display",
         [](Input &i) {
             i.isSourceOnDisplay = false;
             i.allowsWindowProxy = false;
         },
         Reason::sourceOffDisplay},
        {"coverage excuses source off display",
         [](Input &i) {
             // Without coverage the same field gives `sourceOffDisplay`, as the case above shows.
             i.isSourceOnDisplay = false;
             i.coversDisplayMove = true;
         },
         std::nullopt},
        {"proxy not allowed before window id",
         [](Input &i) {
             i.allowsWindowProxy = false;
             i.hasWindowID = false;
         },
         Reason::interruptedWithoutProxy},
        {"window id tested last", [](Input &i) { i.hasWindowID = false; }, Reason::missingWindowIdentity},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so no change carries over into the next one.
        Input input = allFavourable();
        c.change(input);
        EXPECT_EQ(WindowTransitionEligibility::compositorIneligibilityReason(input), c.expected);
    }
}
