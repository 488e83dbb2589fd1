/*
 * Checks that an error event is rebuilt from permitted fields before it is sent, so that home
 * paths, function names and free text are left out. The helpers build a raw event holding such
 * text; sanitizedProperties() returns a rebuilt map, or nothing when the event must not be sent,
 * and framesOf() digs out the frames for comparison. Which images are sent depends on the frames
 * that survive. Separate tests cover the fixed failure texts and the capture settings.
 */
#include "Features/Analytics/AnalyticsErrorTracking.h"
#include "Features/Analytics/ProductAnalyticsSdk.h"

#include <gtest/gtest.h>

#include <QVariantList>

using namespace Vorazar;

namespace {

const QString debugId = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");

// Builds a raw stack frame. The function name and source path are there to be removed; module and
// image_addr are added when given, since a default QVariant is invalid and counts as absent.
QVariantMap frame(const QVariant &instruction, const QVariant &module = {}, const QVariant &image = {})
{
    QVariantMap result{{"instruction_addr", instruction}, {"function", "secretFunction"}, {"filename", "/home/a.cpp"}};
    if (module.isValid())
        result.insert("module", module);
    if (image.isValid())
        result.insert("image_addr", image);
    return result;
}

QVariantMap exception(const QVariantList &frames, const QVariantList &images = {})
{
    QVariantMap properties{{"error_code", "support_diagnostics"},
                           {"$exception_list",
                            QVariantList{QVariantMap{{"type", "NSError"},
                                                     {"value", "failed in /home/someone"},
                                                     {"stacktrace", QVariantMap{{"frames", frames}}}}}},
                           {"user_path", "/home/someone"}};
    if (!images.isEmpty())
        properties.insert("$debug_images", images);
    return properties;
}

// Missing levels fall through as empty values: value(0) of an empty list and toMap() of an invalid
// QVariant both give empty results, so an event without a stack trace yields an empty list.
QVariantList framesOf(const QVariantMap &rebuilt)
{
    return rebuilt.value("$exception_list")
        .toList()
        .value(0)
        .toMap()
        .value("stacktrace")
        .toMap()
        .value("frames")
        .toList();
}

} // namespace

TEST(AnalyticsErrorTrackingTest, FailuresCarryTheirFixedTexts)
{
    EXPECT_EQ(fingerprint(AnalyticsFailure::developmentTest), "vorazar.development_test");
    for (const auto failure : allAnalyticsFailures) {
        EXPECT_EQ(analyticsFailureFromRawValue(rawValue(failure)), failure);
        const auto properties = AnalyticsErrorTracking::properties(failure);
        EXPECT_EQ(properties.size(), 4);
        EXPECT_EQ(properties.value("$issue_description"), errorDescription(failure));
    }
    EXPECT_EQ(analyticsFailureFromRawValue(u"featureFlagRefresh"), std::nullopt);
}

TEST(AnalyticsErrorTrackingTest, EventsWithoutAKnownCodeOrAnExceptionListAreNotSent)
{
    auto properties = exception({frame("0x1")});
    EXPECT_TRUE(AnalyticsErrorTracking::sanitizedProperties(properties));
    properties.insert("error_code", "unknown_code");
    EXPECT_FALSE(AnalyticsErrorTracking::sanitizedProperties(properties));
    properties.remove("error_code");
    EXPECT_FALSE(AnalyticsErrorTracking::sanitizedProperties(properties));
    // The event has an entry at first, but insert() replaces the whole list with an empty one. A
    // known code alone is not enough.
    properties = exception({});
    properties.insert("$exception_list", QVariantList{});
    EXPECT_FALSE(AnalyticsErrorTracking::sanitizedProperties(properties));
}

TEST(AnalyticsErrorTrackingTest, OnlyTheLast128FramesAreExaminedAndBadAddressesDropTheirFrame)
{
    QVariantList frames;
    // Each address is the frame's index in hexadecimal, which later shows which frames were kept:
    // 200 - 128 = 72, so the first survivor is 0x48 and the earliest 72 frames are gone.
    for (int index = 0; index < 200; ++index)
        frames.append(frame(QStringLiteral("0x%1").arg(index, 0, 16)));
    const auto many = AnalyticsErrorTracking::sanitizedProperties(exception(frames));
    ASSERT_TRUE(many);
    const auto kept = framesOf(*many);
    ASSERT_EQ(kept.size(), 128);
    EXPECT_EQ(kept.first().toMap().value("instruction_addr"), QStringLiteral("0x%1").arg(72, 0, 16));
    // keys() of a QVariantMap is sorted, so this list also proves that function and filename are
    // gone.
    EXPECT_EQ(kept.first().toMap().keys(), QStringList({"in_app", "instruction_addr", "platform"}));
    EXPECT_EQ(kept.first().toMap().value("platform"), "apple");

    struct Case {
        QVariant address;
        bool kept;
    };
    // An address needs a lower-case 0x and 1 to 16 hexadecimal digits, which may be in either
    // case. The second entry has 17 digits and the third exactly 16; the number 4096 is refused
    // because it is not a string.
    const Case cases[] = {
        {"0x", false},
        {"0x12345678901234567", false},
        {"0x1234567890abcdef", true},
        {"0xg1", false},
        {"0X1f", false},
        {4096, false},
        {"0xABCdef", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toString().toStdString());
        const auto rebuilt = AnalyticsErrorTracking::sanitizedProperties(exception({frame(c.address)}));
        ASSERT_TRUE(rebuilt) << "still sent without frames";
        EXPECT_EQ(framesOf(*rebuilt).size(), c.kept ? 1 : 0);
        // No empty stacktrace is left behind: the key goes together with the last frame.
        EXPECT_EQ(rebuilt->value("$exception_list").toList().value(0).toMap().contains("stacktrace"), c.kept);
    }
}

TEST(AnalyticsErrorTrackingTest, FramesNameOnlyKnownImages)
{
    // A module is cut down to its file name and kept if known: /usr/bin/vorazar becomes vorazar
    // and counts as in_app, while libQt6Core.so.6 is kept without being in_app. The unknown
    // libx.so keeps its frame but loses its name, so its home path is not sent.
    const auto rebuilt = AnalyticsErrorTracking::sanitizedProperties(exception(
        {frame("0x1", "libQt6Core.so.6"), frame("0x2", "/usr/bin/vorazar"), frame("0x3", "/home/someone/libx.so")}));
    ASSERT_TRUE(rebuilt);
    const auto frames = framesOf(*rebuilt);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0].toMap().value("module"), "libQt6Core.so.6");
    EXPECT_EQ(frames[0].toMap().value("package"), "libQt6Core.so.6");
    EXPECT_EQ(frames[0].toMap().value("in_app"), false);
    EXPECT_EQ(frames[1].toMap().value("module"), "vorazar");
    EXPECT_EQ(frames[1].toMap().value("in_app"), true);
    EXPECT_FALSE(frames[2].toMap().contains("module"));
    EXPECT_FALSE(frames[2].toMap().contains("package"));
    EXPECT_EQ(frames[2].toMap().value("in_app"), false);

    const auto entry = rebuilt->value("$exception_list").toList().value(0).toMap();
    // The raw type and message are replaced too, with the new text chosen by error_code.
    EXPECT_EQ(entry.value("type"), "VorazarFailure");
    EXPECT_EQ(entry.value("value"), errorDescription(AnalyticsFailure::supportDiagnostics));
    EXPECT_FALSE(rebuilt->contains("user_path"));
}

TEST(AnalyticsErrorTrackingTest, ImagesOfSurvivingFramesAreRebuilt)
{
    const QVariantMap good{{"image_addr", "0x1000"}, {"debug_id", debugId}, {"code_file", "/usr/lib/libc.so.6"},
                           {"image_size", 4096},     {"arch", "x86_64"},    {"image_vmaddr", "0x0"},
                           {"type", "macho"}};
    auto unused = good;
    unused.insert("image_addr", "0x9000");
    auto notUuid = good;
    notUuid.insert("image_addr", "0x2000");
    notUuid.insert("debug_id", "build-id");
    auto foreign = good;
    foreign.insert("image_addr", "0x3000");
    foreign.insert("code_file", "/home/someone/plugin.so");
    foreign.insert("image_size", 0);
    foreign.insert("arch", "riscv64");

    // Of four images two remain: no frame points at 0x9000, and build-id is not a UUID. The
    // foreign image stays because its debug id is valid, but its zero size and its arch are
    // dropped and its path is redacted.
    const auto rebuilt = AnalyticsErrorTracking::sanitizedProperties(
        exception({frame("0x1", {}, "0x1000"), frame("0x2", {}, "0x2000"), frame("0x3", {}, "0x3000")},
                  {good, unused, notUuid, foreign}));
    ASSERT_TRUE(rebuilt);
    const auto images = rebuilt->value("$debug_images").toList();
    ASSERT_EQ(images.size(), 2);
    const auto first = images[0].toMap();
    // The incoming macho is replaced by elf, and debug_id comes out in upper case.
    EXPECT_EQ(first.value("type"), "elf");
    EXPECT_EQ(first.value("debug_id"), debugId.toUpper());
    EXPECT_EQ(first.value("code_file"), "libc.so.6");
    EXPECT_EQ(first.value("image_size").toLongLong(), 4096);
    EXPECT_EQ(first.value("arch"), "x86_64");
    EXPECT_EQ(first.value("image_vmaddr"), "0x0");
    const auto second = images[1].toMap();
    EXPECT_EQ(second.value("code_file"), "redacted");
    EXPECT_FALSE(second.contains("image_size"));
    EXPECT_FALSE(second.contains("arch"));

    // Without surviving frames no image is sent.
    const auto frameless = AnalyticsErrorTracking::sanitizedProperties(exception({frame("0x")}, {good}));
    ASSERT_TRUE(frameless);
    EXPECT_FALSE(frameless->contains("$debug_images"));
}

TEST(AnalyticsErrorTrackingTest, AtMost64ImagesAndOnlyAUuidSession)
{
    QVariantList frames;
    QVariantList images;
    for (int index = 1; index <= 70; ++index) {
        // Distinct addresses keep the 70 images apart, and 70 frames stay under the limit of 128,
        // so the limit of 64 images is what cuts the list.
        const QString address = QStringLiteral("0x%1").arg(index * 0x1000, 0, 16);
        frames.append(frame("0x1", {}, address));
        images.append(QVariantMap{{"image_addr", address}, {"debug_id", debugId}});
    }
    auto properties = exception(frames, images);
    properties.insert("$session_id", "not-a-uuid");
    auto rebuilt = AnalyticsErrorTracking::sanitizedProperties(properties);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->value("$debug_images").toList().size(), 64);
    EXPECT_FALSE(rebuilt->contains("$session_id"));

    properties.insert("$session_id", debugId);
    rebuilt = AnalyticsErrorTracking::sanitizedProperties(properties);
    // A valid session id is passed on as it came, in lower case, unlike debug_id. The bad one
    // above cost just that field, not the event.
    EXPECT_EQ(rebuilt->value("$session_id"), debugId);
}

TEST(AnalyticsErrorTrackingTest, NothingIsCapturedAutomatically)
{
    ProductAnalyticsErrorTrackingSettings settings;
    AnalyticsErrorTracking::configure(settings);
    EXPECT_FALSE(settings.autoCapture);
    EXPECT_FALSE(settings.captureExceptionSteps);
    EXPECT_FALSE(settings.inAppByDefault);
    EXPECT_EQ(settings.inAppIncludes, QStringList({"Vorazar"}));
}
