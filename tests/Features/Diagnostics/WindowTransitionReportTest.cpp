/*
 * Checks how a window transition report is turned into a flat map of text and read back. Writing
 * is held to exact strings, including rounding and negative rectangle sizes, under both locales so
 * that a decimal comma cannot slip in. Reading is strict about the id, placement and animation,
 * whose absence or bad form rejects the report, and lenient about the other fields, which fall
 * back or stay unset. The outcome and identifier tests come first because the report's failure
 * flag, reason keys and `supersedes` key rest on them.
 */
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "GermanLocale.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;
using Vorazar::Testing::inBothLocales;
using Reason = WindowAnimationFailureReason;
using Outcome = WindowTransitionAnimationOutcome;
using Details = QMap<QString, QString>;

namespace {

// In capitals because that is the form written into the details, so the constant can be compared
// with the output directly.
const QString reportIdText = QStringLiteral("5F3C2A8E-1B4D-4E6F-9A0B-C1D2E3F40516");
const QString previousIdText = QStringLiteral("00000000-0000-0000-0000-00000000000A");

// Sets only what the five basic keys need. Timings, frames, write errors and the verified flag
// stay unset, so a test sees just the keys it adds.
WindowTransitionReport minimalReport()
{
    WindowTransitionReport report;
    report.transition.id = QUuid::fromString(reportIdText);
    report.placement = WindowPlacementOutcome::placed;
    report.animation = Outcome::compositor();
    return report;
}

// The exact written form of `minimalReport()`; the two must change together. The reader tests also
// start from this map and alter one or more of its entries.
Details minimalDetails()
{
    return {
        {"transition_id", reportIdText}, {"placement", "placed"},       {"animation", "compositor"},
        {"animation_failure", "false"},  {"recording_active", "false"},
    };
}

} // namespace

// Shows that failure depends on both the kind and the reason. `immediate` with `reduceMotion` is
// no failure, but `sampled` with the same reason is, and so is `compositorFailed`. Of the sampled
// cases here only `desktopWithoutStage` is not a failure, so the expected flag alone does not
// decide it.
TEST(WindowTransitionAnimationOutcome, FlagsFollowTheKindAndExpectedReasons)
{
    struct Case {
        Outcome outcome;
        const char *name;
        bool failure;
        bool recovery;
        bool sampledAX;
    };
    const Case cases[] = {
        {Outcome::compositorFailed(Reason::reduceMotion), "compositor_failed", true, false, false},
        {Outcome::immediate(Reason::reduceMotion), "immediate", false, false, false},
        {Outcome::immediate(Reason::displayUnavailable), "immediate", true, false, false},
        {Outcome::sampled(Reason::reduceMotion), "sampled", true, false, true},
        {Outcome::sampled(Reason::crossDisplay), "sampled", true, false, true},
        {Outcome::sampled(Reason::unsupportedWindow), "sampled", true, false, true},
        {Outcome::sampled(Reason::desktopWithoutStage), "sampled", false, false, true},
        {Outcome::sampled(Reason::captureContention), "sampled", true, false, true},
        {Outcome::sampledRecovery(Reason::screenshotTimeout), "sampled_recovery", true, true, true},
        {Outcome::immediateRecovery(Reason::unknown), "immediate_recovery", true, true, false},
        {Outcome::nativeRecovery(Reason::windowNotInCatalog), "native_recovery", true, true, false},
        {Outcome::noOp(), "no_op", false, false, false},
        {Outcome::compositor(), "compositor", false, false, false},
        {Outcome::native(), "native", false, false, false},
        {Outcome::cancelled(), "cancelled", false, false, false},
        {Outcome::superseded(), "superseded", false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.outcome).toStdString());
        EXPECT_EQ(c.outcome.name(), QLatin1StringView(c.name));
        EXPECT_EQ(c.outcome.isFailure(), c.failure);
        EXPECT_EQ(c.outcome.isRecovery(), c.recovery);
        EXPECT_EQ(c.outcome.usedSampledAccessibility(), c.sampledAX);
        // The name and the reason together must be enough to rebuild the outcome, since these are
        // what the details store.
        EXPECT_EQ(Outcome::fromName(c.outcome.name(), c.outcome.reason()), c.outcome);
    }
}

TEST(WindowTransitionAnimationOutcome, ReasonsBelongOnlyToTheCarryingKinds)
{
    // A kind that carries a reason gets `unknown` when none was given, whereas `compositor` drops
    // a reason passed to it. An outcome therefore has a reason exactly when its kind calls for
    // one, in the kinds tried here.
    EXPECT_EQ(Outcome::fromName(u"sampled", std::nullopt), Outcome::sampled(Reason::unknown));
    EXPECT_EQ(Outcome::fromName(u"compositor", Reason::reduceMotion), Outcome::compositor());
    EXPECT_EQ(Outcome::compositor().reason(), std::nullopt);
    // Equality takes in the kind and the reason; matching only one of them is not enough.
    EXPECT_NE(Outcome::sampled(Reason::reduceMotion), Outcome::sampled(Reason::unknown));
    EXPECT_NE(Outcome::sampled(Reason::reduceMotion), Outcome::immediate(Reason::reduceMotion));
    // Names are the stored ones in exact letter case: `no_op` is read, `noOp` is not.
    EXPECT_EQ(Outcome::fromName(u"Compositor", std::nullopt), std::nullopt);
    EXPECT_EQ(Outcome::fromName(u"noOp", std::nullopt), std::nullopt);
}

TEST(WindowTransitionIdentifier, SupersedingKeepsIdAndFlag)
{
    const WindowTransitionIdentifier previous{QUuid::fromString(previousIdText), std::nullopt, false};
    const WindowTransitionIdentifier current{QUuid::fromString(reportIdText), std::nullopt, true};
    // Gives a copy that points at the previous transition. The current id and recording flag stay,
    // even though the previous flag is false.
    const auto replacing = current.superseding(previous);
    EXPECT_EQ(replacing.id, current.id);
    EXPECT_EQ(replacing.supersedes, previous.id);
    EXPECT_TRUE(replacing.diagnosticRecordingActive);
    // Passing no predecessor clears an existing link instead of keeping it.
    EXPECT_EQ(replacing.superseding(std::nullopt).supersedes, std::nullopt);
    // The two differ only in `supersedes`, so this shows that the hash takes that field in.
    EXPECT_NE(qHash(replacing), qHash(current));
}

TEST(WindowTransitionReportDetails, MinimalReportWritesFiveKeys)
{
    EXPECT_EQ(minimalReport().diagnosticDetails(), minimalDetails());
    // The log line holds the same pairs as the map, in key order, which puts `transition_id` last.
    EXPECT_EQ(minimalReport().logDescription(),
              "animation=compositor animation_failure=false placement=placed recording_active=false "
              "transition_id="
                  + reportIdText);
}

TEST(WindowTransitionReportDetails, ReasonKeys)
{
    struct Case {
        Outcome outcome;
        const char *failure;
        const char *reason;
        const char *phase;
        const char *expected;
    };
    const Case cases[] = {
        {Outcome::immediate(Reason::reduceMotion), "false", "reduce_motion", "eligibility", "true"},
        {Outcome::immediate(Reason::displayUnavailable), "true", "display_unavailable", "eligibility", "false"},
        {Outcome::compositorFailed(Reason::commitWriteFailed), "true", "commit_write_failed", "commit", "false"},
        {Outcome::sampledRecovery(Reason::screenshotTimeout), "true", "screenshot_timeout", "preparation", "false"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.outcome).toStdString());
        auto report = minimalReport();
        report.animation = c.outcome;
        const auto details = report.diagnosticDetails();
        // Five basic keys plus `reason`, `reason_phase` and `reason_expected`. The size check also
        // catches any further key written by mistake.
        EXPECT_EQ(details.size(), 8);
        EXPECT_EQ(details.value("animation_failure"), QLatin1StringView(c.failure));
        EXPECT_EQ(details.value("reason"), QLatin1StringView(c.reason));
        EXPECT_EQ(details.value("reason_phase"), QLatin1StringView(c.phase));
        EXPECT_EQ(details.value("reason_expected"), QLatin1StringView(c.expected));
    }
}

// Fills the optional fields and compares the whole map, so a missing, extra or renamed key fails.
// The reason keys are absent because a `compositor` outcome carries no reason.
TEST(WindowTransitionReportDetails, EveryOptionalFieldWritesItsKeys)
{
    inBothLocales([] {
        auto report = minimalReport();
        report.transition.supersedes = QUuid::fromString(previousIdText);
        report.transition.diagnosticRecordingActive = false; // the report's own flag is written
        report.diagnosticRecordingActive = true;
        report.placement = WindowPlacementOutcome::failed;
        // Seconds go in and milliseconds with one decimal come out: 0.01234 becomes 12.34 and is
        // written as 12.3, while 0.02049 becomes 20.49 and is written as 20.5. The four values are
        // preparation, submission, recovery and total; the phases are preflight, capture, stage
        // and presentation.
        report.timings = {0.01234, 0.00125, 1.5, 2.25, WindowTransitionPhases{0.001, 0.02049, 0.1234567, 12.0}};
        // A negative width is turned into a positive one by moving the origin: x = 100 - 20 = 80
        // and w = 20.
        report.targetFrame = Rect(100, 50, -20, 10);
        report.observedFrame = Rect(10.04, 20, 300.26, 400);
        report.finalFrameVerified = false;
        // A code of 0 is still written, since leaving it out would make the pair unreadable for
        // the reader.
        report.accessibilityWriteErrors = WindowAccessibilityWriteErrors{-25204, 0};
        const Details expected = {
            {"transition_id", reportIdText},
            {"placement", "failed"},
            {"animation", "compositor"},
            {"animation_failure", "false"},
            {"recording_active", "true"},
            {"supersedes", previousIdText},
            {"preparation_ms", "12.3"},
            {"submission_ms", "1.2"}, // an exact binary tie rounds to even, as printf does
            {"recovery_ms", "1500.0"},
            {"total_ms", "2250.0"},
            {"preflight_ms", "1.0"},
            {"capture_ms", "20.5"},
            {"stage_ms", "123.5"},
            {"presentation_ms", "12000.0"},
            {"target_frame", "x=80.0,y=50.0,w=20.0,h=10.0"},
            {"observed_frame", "x=10.0,y=20.0,w=300.3,h=400.0"},
            {"final_frame_verified", "false"},
            {"ax_position_error", "-25204"},
            {"ax_size_error", "0"},
        };
        EXPECT_EQ(report.diagnosticDetails(), expected);
    });
}

TEST(WindowTransitionReportDetails, PhasesWriteOnlyTheirPresentKeys)
{
    auto report = minimalReport();
    // Only the stage time is given, so the phases exist but hold a single value.
    report.timings.phases = WindowTransitionPhases::make(std::nullopt, std::nullopt, 0.004, std::nullopt);
    const auto details = report.diagnosticDetails();
    EXPECT_EQ(details.value("stage_ms"), u"4.0");
    // Absent times leave their keys out; they are not written as 0, which would read back as a
    // measured time.
    for (const char *absent : {"preflight_ms", "capture_ms", "presentation_ms", "total_ms"})
        EXPECT_FALSE(details.contains(absent)) << absent;
    const auto read = WindowTransitionReport::fromDiagnosticDetails(details);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->timings.phases);
    // "4.0" divided by 1000 gives the same double as the literal 0.004, so an exact comparison
    // holds.
    EXPECT_EQ(read->timings.phases->stage, 0.004);
    EXPECT_EQ(read->timings.phases->preflight, std::nullopt);
    // With nothing to hold, `make` returns no phases at all, so an empty set of phases cannot be
    // confused with a present one.
    EXPECT_EQ(WindowTransitionPhases::make(std::nullopt, std::nullopt, std::nullopt, std::nullopt), std::nullopt);
}

// Fixes the text form of a rectangle for negative sizes, ties, tiny negative values and large
// numbers, in both locales.
TEST(IssueDemoEventDescribe, RectangleTextRoundsLikePrintfInEveryLocale)
{
    struct Case {
        Rect rect;
        const char *expected;
    };
    // Negative sizes move the origin: with y = 50 and height -20 the text has y=30.0 and h=20.0.
    // In the last row -0.04 keeps its sign as -0.0, and 1e7 is written out without exponent or
    // grouping.
    const Case cases[] = {
        {Rect(10.04, 20, 300.26, 400), "x=10.0,y=20.0,w=300.3,h=400.0"},
        {Rect(100, 0, -40, 10), "x=60.0,y=0.0,w=40.0,h=10.0"},
        {Rect(100, 50, 10, -20), "x=100.0,y=30.0,w=10.0,h=20.0"},
        // Exact binary ties round to even as printf does; 0.35 lies just below its tie.
        {Rect(0.25, 1.25, 2.75, 0.35), "x=0.2,y=1.2,w=2.8,h=0.3"},
        {Rect(-0.04, -1234567.25, 1e7, 0), "x=-0.0,y=-1234567.2,w=10000000.0,h=0.0"},
    };
    inBothLocales([&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.expected);
            EXPECT_EQ(IssueDemoEvent::describe(c.rect), QLatin1StringView(c.expected));
        }
    });
}

// Each case spoils one required key and expects no report at all, not a partly filled one.
TEST(WindowTransitionReportReader, RejectsMissingOrUnreadableRequiredKeys)
{
    struct Case {
        const char *name;
        const char *key;
        const char *value; // nullptr removes the key
    };
    // Qt's own UUID parser takes the form with braces, so the reader needs a stricter check of its
    // own. "compositorFailed" is refused because the stored name is `compositor_failed`.
    const Case cases[] = {
        {"no id", "transition_id", nullptr},
        {"id not a uuid", "transition_id", "5F3C2A8E"},
        {"id in braces", "transition_id", "{5F3C2A8E-1B4D-4E6F-9A0B-C1D2E3F40516}"},
        {"id with trailing space", "transition_id", "5F3C2A8E-1B4D-4E6F-9A0B-C1D2E3F40516 "},
        {"no placement", "placement", nullptr},
        {"placement letter case", "placement", "Placed"},
        {"unknown placement", "placement", "moved"},
        {"no animation", "animation", nullptr},
        {"animation letter case", "animation", "Compositor"},
        {"animation case name", "animation", "compositorFailed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from a readable map each time, so the one changed key is the only possible
        // cause of the rejection.
        auto details = minimalDetails();
        if (c.value)
            details.insert(c.key, c.value);
        else
            details.remove(c.key);
        EXPECT_EQ(WindowTransitionReport::fromDiagnosticDetails(details), std::nullopt);
    }
}

// The null UUID is a valid id here, so `isNull()` on the parsed value cannot serve as the sign of
// a failed parse.
TEST(WindowTransitionReportReader, AcceptsEitherLetterCaseAndTheNilUuid)
{
    for (const QString &id : {reportIdText.toLower(), QStringLiteral("00000000-0000-0000-0000-000000000000")}) {
        auto details = minimalDetails();
        details.insert("transition_id", id);
        const auto report = WindowTransitionReport::fromDiagnosticDetails(details);
        ASSERT_TRUE(report) << id.toStdString();
        // The text is always written in capitals, whichever case was read.
        EXPECT_EQ(uuidText(report->transition.id), id.toUpper());
    }
}

// Puts bad text into several optional keys at once; the report must still be read, with each field
// falling back on its own.
TEST(WindowTransitionReportReader, LenientFieldsFallBackWithoutRejecting)
{
    auto details = minimalDetails();
    details.insert("animation", "sampled");
    // The wrong letter case makes the reason unreadable, so `sampled` ends up with `unknown`
    // instead of `reduceMotion`.
    details.insert("reason", "Reduce_Motion");
    details.insert("supersedes", "not-a-uuid");
    // Only the exact text "true" counts, so "TRUE" reads as false.
    details.insert("recording_active", "TRUE");
    // A present but unreadable flag becomes false, not unset; the field stays empty only when the
    // key is missing.
    details.insert("final_frame_verified", "yes");
    // Well formed, yet not read back: frames are written for people, and the field stays unset.
    details.insert("target_frame", "x=1.0,y=2.0,w=3.0,h=4.0");
    details.insert("animation_failure", "false"); // derived again, not read
    details.insert("reason_expected", "true");
    const auto report = WindowTransitionReport::fromDiagnosticDetails(details);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->animation, Outcome::sampled(Reason::unknown));
    // True although the map says "false", because the failure is worked out from `sampled` with
    // `unknown`.
    EXPECT_TRUE(report->isAnimationFailure());
    EXPECT_EQ(report->transition.supersedes, std::nullopt);
    // One stored key fills both the transition's flag and the report's own flag.
    EXPECT_FALSE(report->transition.diagnosticRecordingActive);
    EXPECT_FALSE(report->diagnosticRecordingActive);
    EXPECT_EQ(report->finalFrameVerified, false);
    EXPECT_EQ(report->targetFrame, std::nullopt);
    EXPECT_EQ(report->accessibilityWriteErrors, std::nullopt);
}

// A time that cannot be read leaves `total` unset and keeps the report. The entire text must be a
// finite number with a decimal point, whatever the locale.
TEST(WindowTransitionReportReader, MillisecondsParseAsWholeCLocaleNumbers)
{
    struct Case {
        const char *text;
        std::optional<double> seconds;
    };
    // Values are divided by 1000: "12.5" gives 0.0125 s and "1e3" gives 1 s. A sign, an exponent
    // and a missing leading zero are fine; spaces, units, a comma, hexadecimal, infinities and a
    // value too large for a double such as 1e400 are not.
    const Case cases[] = {
        {"12.5", 0.0125},
        {"+12.5", 0.0125},
        {"-3", -0.003},
        {"1e3", 1.0},
        {".5", 0.0005},
        {" 12.5", std::nullopt},
        {"\t12.5", std::nullopt},
        {"\n12.5", std::nullopt},
        {"12.5 ", std::nullopt},
        {"12.5ms", std::nullopt},
        {"12,5", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"nan", std::nullopt},
        {"1e400", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
    };
    inBothLocales([&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.text);
            auto details = minimalDetails();
            details.insert("total_ms", c.text);
            const auto report = WindowTransitionReport::fromDiagnosticDetails(details);
            ASSERT_TRUE(report);
            EXPECT_EQ(report->timings.total, c.seconds);
        }
        // A `const char *` in the table would end at its first NUL, so these texts are built as
        // QStrings. They show that a NUL before or after the number spoils it, where a parser
        // working on C strings could stop early and accept "12.5".
        auto details = minimalDetails();
        details.insert("total_ms", QStringLiteral("12.5") + QChar(u'\0'));
        EXPECT_EQ(WindowTransitionReport::fromDiagnosticDetails(details)->timings.total, std::nullopt);
        details.insert("total_ms", QChar(u'\0') + QStringLiteral("12.5"));
        EXPECT_EQ(WindowTransitionReport::fromDiagnosticDetails(details)->timings.total, std::nullopt);
    });
}

// The two codes are kept only as a pair: if one is missing or unreadable, the other is dropped
// too, while the report itself stays valid.
TEST(WindowTransitionReportReader, WriteErrorsNeedBothCodesInRange)
{
    struct Case {
        const char *position; // nullptr leaves the key out
        const char *size;
        std::optional<WindowAccessibilityWriteErrors> expected;
    };
    // The limits are those of a signed 32-bit integer: 2147483647 is accepted and 2147483648 is
    // not. Digits are read as decimal, so "007" is 7, and a plus sign is allowed before digits but
    // not alone.
    const Case cases[] = {
        {"-25204", "0", WindowAccessibilityWriteErrors{-25204, 0}},
        {"-2147483648", "+2147483647",
         WindowAccessibilityWriteErrors{std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max()}},
        {"007", "-0", WindowAccessibilityWriteErrors{7, 0}},
        {"-25204", nullptr, std::nullopt},
        {nullptr, "0", std::nullopt},
        {"2147483648", "0", std::nullopt},
        {"0", "-2147483649", std::nullopt},
        {"99999999999999999999", "0", std::nullopt},
        {"", "0", std::nullopt},
        {"+", "0", std::nullopt},
        {" 1", "0", std::nullopt},
        {"1.0", "0", std::nullopt},
    };
    for (const auto &c : cases) {
        // Names an absent key in words, because building a `std::string` from a null pointer is
        // undefined.
        SCOPED_TRACE(std::string(c.position ? c.position : "(absent)") + " / " + (c.size ? c.size : "(absent)"));
        auto details = minimalDetails();
        if (c.position)
            details.insert("ax_position_error", c.position);
        if (c.size)
            details.insert("ax_size_error", c.size);
        const auto report = WindowTransitionReport::fromDiagnosticDetails(details);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->accessibilityWriteErrors, c.expected);
    }
}

// Writes a report, reads it and compares it with the original apart from the two frames. Any other
// field that is lost or altered on the way fails the test.
TEST(WindowTransitionReportReader, RoundTripLosesOnlyFramesAndSubMillisecondDigits)
{
    WindowTransitionReport report;
    // The flag is true here and on the report itself. Only one key is stored and it fills both, so
    // differing values could not survive the trip.
    report.transition = {QUuid::fromString(reportIdText), QUuid::fromString(previousIdText), true};
    report.placement = WindowPlacementOutcome::unverified;
    report.animation = Outcome::nativeRecovery(Reason::windowNotInCatalog);
    // Chosen to fit one decimal of a millisecond, such as 0.0125 s = 12.5 ms, so rounding loses
    // nothing. The unset recovery and capture times must come back unset, and the presentation
    // time of 0.0 must come back as present.
    report.timings = {0.0125, 0.5, std::nullopt, 1.25, WindowTransitionPhases{0.001, std::nullopt, 0.25, 0.0}};
    report.targetFrame = Rect(0, 0, 100, 100);
    report.observedFrame = Rect(1, 1, 99, 99);
    report.finalFrameVerified = true;
    report.diagnosticRecordingActive = true;
    report.accessibilityWriteErrors = WindowAccessibilityWriteErrors{-25200, -25205};

    const auto read = WindowTransitionReport::fromDiagnosticDetails(report.diagnosticDetails());
    ASSERT_TRUE(read);
    auto expected = report;
    // The frames are the only fields the reader leaves out, so they are cleared before comparing.
    expected.targetFrame.reset();
    expected.observedFrame.reset();
    EXPECT_EQ(*read, expected);
    // Writing the report that was read must give the same map without the frame keys, so a second
    // trip through text changes nothing further.
    EXPECT_EQ(read->diagnosticDetails(), [&] {
        auto details = report.diagnosticDetails();
        details.remove("target_frame");
        details.remove("observed_frame");
        return details;
    }());
}
