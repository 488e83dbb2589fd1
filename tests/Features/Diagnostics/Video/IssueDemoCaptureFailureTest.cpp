/*
 * Pins down the parts of the screen recording code that need no display or writer: the arithmetic
 * for video size and bit rate, the text made from error chains and capture errors, and the JSON
 * form of a display's diagnostics. The tests share no fixture, and each compares fixed input with
 * literal output, so a change of wording, limit or enumerator order shows up here.
 */
#include "Features/Diagnostics/IssueDemoScreenRecording.h"
#include "Features/Diagnostics/Video/IssueDemoCaptureError.h"
#include "Features/Diagnostics/Video/IssueDemoVideoDiagnostics.h"
#include "Shared/EnumCases.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

TEST(IssueDemoScreenVideoTest, encodedSizesAndBitRates)
{
    struct SizeCase {
        int width, height, encodedWidth, encodedHeight;
    };
    // The longer side is held to 2560 and both sides are rounded down to even numbers, with 2 as
    // the least. 3456 x 2234 scales by 2560/3456 to a height of 1654.8, hence 1654; 1117 needs no
    // scaling but becomes 1116.
    const SizeCase sizes[] = {
        {3456, 2234, 2560, 1654}, {1512, 982, 1512, 982},   {1728, 1117, 1728, 1116}, {1, 1, 2, 2},
        {2560, 1600, 2560, 1600}, {2880, 1800, 2560, 1600},
    };
    for (const auto &c : sizes) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(IssueDemoScreenVideo::videoDimensions(c.width, c.height),
                  std::make_pair(c.encodedWidth, c.encodedHeight));
    }
    struct RateCase {
        double pixels;
        std::int64_t bitRate;
    };
    // The middle case shows the rate of 2.2 bits per pixel: 2,073,600 x 2.2 = 4,561,920. The
    // others meet the limits: 921,600 pixels would give 2,027,520 and are raised to 2,500,000, and
    // 6,553,600 would give 14,417,920 and are cut to 12,000,000.
    const RateCase rates[] = {{1280.0 * 720, 2'500'000}, {1920.0 * 1080, 4'561'920}, {2560.0 * 2560, 12'000'000}};
    for (const auto &c : rates)
        EXPECT_EQ(IssueDemoScreenVideo::averageBitRate(c.pixels), c.bitRate) << c.pixels;
}

TEST(IssueDemoCaptureFailureTest, describesAtMostFourLevelsOfAChain)
{
    std::optional<ErrorChain> chain;
    // Built from the innermost error outwards, each pass wrapping the chain so far as its cause.
    // Level1 ends up outermost, and Level5 is the one the description leaves out.
    for (int level = 5; level >= 1; --level)
        chain =
            ErrorChain(QStringLiteral("Level%1").arg(level), -level, QStringLiteral("Failure %1.").arg(level), chain);
    EXPECT_EQ(IssueDemoCaptureFailure::describe(*chain),
              QStringLiteral("Level1 (-1): Failure 1. \u2192 Level2 (-2): Failure 2. \u2192 Level3 (-3): Failure 3. "
                             "\u2192 Level4 (-4): Failure 4."));
    EXPECT_EQ(IssueDemoCaptureFailure::describe(errorChain(IssueDemoCaptureError::alreadyRecording)),
              QStringLiteral("app.vorazar.Vorazar.IssueDemoCaptureError (0): A screen recording is already active."));
}

TEST(IssueDemoCaptureFailureTest, everyCaptureErrorHasItsSentence)
{
    const QStringList expected{
        QStringLiteral("A screen recording is already active."),
        QStringLiteral("No displays are available to record."),
        QStringLiteral("The screen video writer could not be configured."),
        QStringLiteral("The screen video writer could not start."),
        QStringLiteral("A screen video frame could not be written."),
        QStringLiteral("No screen video frames were received."),
    };
    // The list index is cast to the enumerator, so the sentences must stand in the order of the
    // enumerator values, from 0 to 5.
    for (int code = 0; code < expected.size(); ++code)
        EXPECT_EQ(description(static_cast<IssueDemoCaptureError>(code)), expected[code]) << code;
}

TEST(IssueDemoVideoDiagnosticsTest, roundTripsAndRefusesWhatItCannotWrite)
{
    IssueDemoVideoDiagnostics report;
    // Larger than a signed 32-bit integer can hold, so the round trip fails if the identifier is
    // narrowed on the way.
    report.displayIdentifier = 4'000'000'000u;
    report.fileName = QStringLiteral("display-1-4000000000.mp4");
    report.receivedSamples = 40;
    report.skippedSamples = 3;
    report.backpressureDrops = 2;
    report.writtenFrames = 35;
    report.firstFrameElapsedSeconds = 0.25;
    report.lastFrameElapsedSeconds = 3.5;
    report.writerStatus = 2;
    report.streamFailure = QStringLiteral("Sim (1): gone");
    const auto object = report.toJson();
    ASSERT_TRUE(object.has_value());
    // The report has no writer failure, and an absent value leaves its key out instead of writing
    // null.
    EXPECT_FALSE(object->contains(QStringLiteral("writerFailure")));
    EXPECT_EQ(IssueDemoVideoDiagnostics::fromJson(*object), report);
    EXPECT_EQ(IssueDemoVideoDiagnostics::fromJson(QJsonObject{{QStringLiteral("fileName"), 3}}).error(),
              JsonCodingError::missingMember);

    // JSON has no way to write infinity, so the export has to report an error instead of producing
    // a document.
    report.lastFrameElapsedSeconds = std::numeric_limits<double>::infinity();
    EXPECT_EQ(IssueDemoVideoDiagnostics::document({report}).error(), JsonCodingError::nonFiniteNumber);
}

} // namespace
} // namespace Vorazar
