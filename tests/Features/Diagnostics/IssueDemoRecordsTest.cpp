/*
 * Checks how issue demo records become JSON and how they are read back. Events and window
 * snapshots go through encodeLine, which gives one compact object ending in a newline, while the
 * manifest goes through encodeDocument, which gives indented text. Most manifest tests start from
 * one shared fixture and change just the fields they look at. Where encoding should succeed the
 * result is dereferenced straight away, and where it should be refused its error is compared. The
 * last test goes the other way, through fromJson, and covers missing keys and values of the wrong
 * type.
 */
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Diagnostics/IssueDemoFormat.h"
#include "Features/Diagnostics/IssueDemoRecords.h"
#include "Shared/Geometry.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

// The 789 milliseconds are there on purpose: the encoded text is expected to end in 12:34:56Z,
// which shows that the fraction is dropped. A test that compares a date after a round trip needs
// one with whole seconds instead.
QDateTime recordsTestDate() { return QDateTime(QDate(2025, 3, 1), QTime(12, 34, 56, 789), Qt::UTC); }

// Leaves endedAt, durationSeconds, the video fields and the last two app values unset, because the
// test for absent keys relies on that. Filling one of them in here makes that test fail, and so
// does any string that contains "null".
IssueDemoManifest recordsTestManifest()
{
    IssueDemoManifest manifest;
    manifest.sessionIdentifier = QUuid::fromString(QStringLiteral("1a2b3c4d-0000-4000-8000-00000000abcd"));
    manifest.startedAt = recordsTestDate();
    manifest.reproductionNotes = QStringLiteral("drag to /left");
    manifest.app = {QStringLiteral("Vorazar"),
                    QStringLiteral("1.0"),
                    QStringLiteral("7"),
                    QStringLiteral("dev.vorazar"),
                    42,
                    std::nullopt,
                    std::nullopt};
    // This is 2 to the power of 34, too large for 32 bits, so a narrowing anywhere on the way to
    // the text would change the digits expected later.
    manifest.system.physicalMemoryBytes = 17179869184;
    IssueDemoDisplayRecord display;
    // The largest unsigned 32-bit value, which would come out as -1 if it passed through a signed
    // 32-bit integer.
    display.displayIdentifier = 4294967295u;
    display.name = QStringLiteral("Built-in");
    display.frameCocoa = {0, 0, 1440, 900};
    manifest.displays = {display};
    manifest.settings = {{QStringLiteral("zeta"), QStringLiteral("1")}, {QStringLiteral("alpha"), QStringLiteral("2")}};
    manifest.captureWarnings = {QStringLiteral("no cursor")};
    return manifest;
}

// An unset optional must leave its key out altogether, not write it with a null value. The window
// is given an empty title together with permission to include it, so the title key has to be
// missing as well.
TEST(IssueDemoRecordsTest, AbsentOptionalsLeaveNoKeyAndNoNull)
{
    const IssueDemoWindowRecord window = IssueDemoWindowRecord::make(
        7, QStringLiteral("Files"), std::nullopt, QString(), {1, 2, 3, 4}, false, std::nullopt, true);
    const QJsonObject windowJson = *window.toJson();
    // QJsonObject returns its keys sorted, so the expected list is in alphabetical order.
    // Comparing the whole list also catches a key that should not be there.
    EXPECT_EQ(windowJson.keys(), (QStringList{"appName", "frameAccessibility", "isMinimized", "processIdentifier"}));

    IssueDemoWindowSnapshot snapshot;
    snapshot.timestamp = recordsTestDate();
    snapshot.windows = {window};
    const QByteArray snapshotLine = *IssueDemoFormat::encodeLine(snapshot);
    EXPECT_FALSE(snapshotLine.contains("frontmostBundleIdentifier"));

    const QByteArray manifest = *IssueDemoFormat::encodeDocument(recordsTestManifest());
    // The search runs over the raw bytes without quotes around the key, so a fixture value that
    // contains one of these words would fail the check too.
    for (const char *key :
         {"endedAt", "durationSeconds", "sourceCommit", "displayVersion", "videoFile", "videoWidth", "videoHeight"})
        EXPECT_FALSE(manifest.contains(key)) << key;
    EXPECT_FALSE(manifest.contains("null"));
    EXPECT_FALSE(snapshotLine.contains("null"));
}

// A title survives only if the caller allows it and it has text. "Inbox" with include false is
// dropped for the first reason, and an empty title with include true for the second.
TEST(IssueDemoRecordsTest, TitleKeptOnlyWhenIncludedAndNotEmpty)
{
    struct Case {
        const char *title;
        bool include;
        bool kept;
    };
    for (const Case c : {Case{"Inbox", true, true}, Case{"Inbox", false, false}, Case{"", true, false}}) {
        const auto record = IssueDemoWindowRecord::make(1, QStringLiteral("Mail"), QStringLiteral("org.mail"),
                                                        QString::fromUtf8(c.title), {}, false, 12u, c.include);
        EXPECT_EQ(record.title.has_value(), c.kept) << c.title << c.include;
        // Looks at the JSON as well as the field, so a dropped title can't come back as an empty
        // string in the output.
        EXPECT_EQ(record.toJson()->contains(QStringLiteral("title")), c.kept);
    }
}

// A width of -40 from x 100 covers 60 to 100, so the description gives x=60.0 and w=40.0, while y
// and the positive height stay as they are.
TEST(IssueDemoRecordsTest, DescribeStandardizesNegativeSizes)
{
    EXPECT_EQ(IssueDemoEvent::describe(Rect(100, 20, -40, 10)), QStringLiteral("x=60.0,y=20.0,w=40.0,h=10.0"));
    // The record keeps the stored size as it is.
    EXPECT_EQ(IssueDemoRect(Rect(100, 20, -40, 10)).width, -40);
}

// JSON has no form for NaN or infinity, so one such number at any of the depths tried here gives
// an error for the whole record instead of a partial line. Each step leaves a single bad value in
// place, so that the error can come from that value alone.
TEST(IssueDemoRecordsTest, NonFiniteNumbersRefuseTheWholeRecord)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();

    IssueDemoWindowSnapshot snapshot;
    snapshot.timestamp = recordsTestDate();
    snapshot.windows = {IssueDemoWindowRecord::make(1, QStringLiteral("A"), {}, {}, {0, 0, nan, 1}, false, {}, false)};
    EXPECT_EQ(IssueDemoFormat::encodeLine(snapshot).error(), JsonCodingError::nonFiniteNumber);

    // Removes the window with the NaN first; otherwise the next check would pass without the mouse
    // location being looked at.
    snapshot.windows.clear();
    snapshot.mouseLocationCocoa = {infinity, 0};
    EXPECT_EQ(IssueDemoFormat::encodeLine(snapshot).error(), JsonCodingError::nonFiniteNumber);

    IssueDemoManifest manifest = recordsTestManifest();
    manifest.durationSeconds = -infinity;
    EXPECT_EQ(IssueDemoFormat::encodeDocument(manifest).error(), JsonCodingError::nonFiniteNumber);
    // Puts a finite duration back, so that the refusal below has to come from the display nested
    // in the list.
    manifest.durationSeconds = 3.5;
    manifest.displays[0].scaleFactor = nan;
    EXPECT_EQ(IssueDemoFormat::encodeDocument(manifest).error(), JsonCodingError::nonFiniteNumber);
}

// The same entries must give the same bytes whatever order they were inserted in, so that two
// encodings of equal data can be compared directly.
TEST(IssueDemoRecordsTest, LargeMapsEncodeSortedAndByteIdentical)
{
    QMap<QString, QString> forward;
    QMap<QString, QString> backward;
    for (int i = 0; i < 500; ++i)
        forward.insert(QStringLiteral("key_%1").arg(i), QString::number(i));
    // Inserts the same 500 pairs from 499 down to 0, the reverse of the map above.
    for (int i = 499; i >= 0; --i)
        backward.insert(QStringLiteral("key_%1").arg(i), QString::number(i));
    IssueDemoEventRecord first{recordsTestDate(), 5, QStringLiteral("session"), QStringLiteral("tick"), forward};
    IssueDemoEventRecord second = first;
    second.details = backward;
    EXPECT_EQ(*IssueDemoFormat::encodeLine(first), *IssueDemoFormat::encodeLine(second));

    IssueDemoManifest one = recordsTestManifest();
    one.settings = forward;
    IssueDemoManifest two = recordsTestManifest();
    two.settings = backward;
    const QByteArray document = *IssueDemoFormat::encodeDocument(one);
    EXPECT_EQ(document, *IssueDemoFormat::encodeDocument(two));
    // Keys are ordered as text and not as numbers: "key_10" comes before "key_2" because 1 sorts
    // before 2. The closing quote in the search keeps "key_2" from matching "key_20".
    EXPECT_LT(document.indexOf("\"key_10\""), document.indexOf("\"key_2\""));
    // The manifest's own members are sorted in the same way as the entries of the settings map.
    EXPECT_LT(document.indexOf("\"app\""), document.indexOf("\"captureWarnings\""));
}

// Pins the exact text of dates, identifiers, slashes and large integers. The document puts a space
// after each colon and indents by four spaces, and the line form has neither.
TEST(IssueDemoRecordsTest, ScalarFormsInBothEncoders)
{
    IssueDemoManifest manifest = recordsTestManifest();
    manifest.endedAt = recordsTestDate().addSecs(60);
    // A value with slashes, to show that they are written plainly and not as an escaped pair.
    manifest.settings.insert(QStringLiteral("root"), QStringLiteral("/home/user/Issue Demos"));
    const QByteArray document = *IssueDemoFormat::encodeDocument(manifest);
    EXPECT_TRUE(document.contains("\"startedAt\": \"2025-03-01T12:34:56Z\"")) << document.constData();
    EXPECT_TRUE(document.contains("\"endedAt\": \"2025-03-01T12:35:56Z\""));
    // The fixture gives the identifier in lower case; it is written in upper case, and the quotes
    // directly around it show that no braces are added.
    EXPECT_TRUE(document.contains("\"1A2B3C4D-0000-4000-8000-00000000ABCD\""));
    EXPECT_TRUE(document.contains("\"/home/user/Issue Demos\""));
    EXPECT_TRUE(document.contains("\"displayIdentifier\": 4294967295"));
    EXPECT_TRUE(document.contains("\"physicalMemoryBytes\": 17179869184"));
    EXPECT_TRUE(document.contains("\n    \"app\": {"));

    // A date in another zone is written in UTC.
    IssueDemoEventRecord event{recordsTestDate().toTimeZone(QTimeZone(3600)),
                               0,
                               QStringLiteral("capture"),
                               QStringLiteral("saved"),
                               {{QStringLiteral("path"), QStringLiteral("markers/a.png")}}};
    const QByteArray line = *IssueDemoFormat::encodeLine(event);
    // The event's local time is 13:34:56 at one hour ahead of UTC, so 12:34:56Z is expected. An
    // elapsed time of 0 is a real value and keeps its key, unlike an unset optional. The newline
    // at the end is part of what encodeLine returns, so callers can append lines without adding a
    // separator.
    EXPECT_EQ(line,
              QByteArrayLiteral("{\"category\":\"capture\",\"details\":{\"path\":\"markers/a.png\"},"
                                "\"elapsedMilliseconds\":0,\"name\":\"saved\","
                                "\"timestamp\":\"2025-03-01T12:34:56Z\"}\n"));
}

// The title holds a real line break, which must be escaped inside the JSON string. Written raw it
// would cut the object in two, and the three records would no longer split into three lines.
TEST(IssueDemoRecordsTest, JsonLinesAreOneObjectPerLine)
{
    IssueDemoWindowSnapshot snapshot;
    snapshot.timestamp = recordsTestDate();
    snapshot.frontmostBundleIdentifier = QStringLiteral("org.files");
    snapshot.windows = {IssueDemoWindowRecord::make(3, QStringLiteral("Files"), QStringLiteral("org.files"),
                                                    QStringLiteral("Line\nbreak"), {1, 2, 3, 4}, true, 9u, true)};
    QByteArray file;
    for (int i = 0; i < 3; ++i) {
        snapshot.elapsedMilliseconds = i;
        file += *IssueDemoFormat::encodeLine(snapshot);
    }
    ASSERT_TRUE(file.endsWith('\n'));
    EXPECT_FALSE(file.contains('\r'));
    // Takes off the last newline before splitting, since it would otherwise produce a fourth,
    // empty piece.
    const QList<QByteArray> lines = file.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), 3);
    for (const QByteArray &line : lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.constData();
        ASSERT_TRUE(document.isObject());
        // Two spaces in a row would mean that indentation has slipped in; the test data has none
        // of its own.
        EXPECT_FALSE(line.contains("  "));
    }
}

// Writing and reading must give an equal record, a missing required key and a value of the wrong
// type must give different errors, and an identifier outside its range must be refused rather than
// cut down.
TEST(IssueDemoRecordsTest, RecordsReadBackAndMissingRequiredKeysFail)
{
    IssueDemoManifest manifest = recordsTestManifest();
    // Replaces the fixture's date with one on a whole second, because the dropped milliseconds
    // would make the comparison fail.
    manifest.startedAt = QDateTime(QDate(2025, 3, 1), QTime(12, 34, 56), Qt::UTC);
    manifest.endedAt = manifest.startedAt.addSecs(9);
    // The dates are 9 seconds apart but the duration is 9.25, so reading back has to use the
    // stored number and not work it out from the dates.
    manifest.durationSeconds = 9.25;
    manifest.displays[0].videoFile = QStringLiteral("display-1-1.mp4");
    manifest.displays[0].videoWidth = 2880;
    manifest.displays[0].videoHeight = 1800;
    manifest.app.sourceCommit = QStringLiteral("abc123");
    const QJsonObject object = *manifest.toJson();
    // Goes through the encoded bytes and a fresh parse, not just the object in memory, so number
    // and date formatting are covered too.
    EXPECT_EQ(IssueDemoManifest::fromJson(QJsonDocument::fromJson(IssueDemoFormat::document(object)).object()),
              manifest);

    QJsonObject missing = object;
    // The fixture never sets markerCount, yet the key is written and must be there on reading.
    missing.remove(QStringLiteral("markerCount"));
    EXPECT_EQ(IssueDemoManifest::fromJson(missing).error(), JsonCodingError::missingMember);
    QJsonObject wrong = object;
    wrong.insert(QStringLiteral("privacy"), QStringLiteral("none"));
    EXPECT_EQ(IssueDemoManifest::fromJson(wrong).error(), JsonCodingError::wrongType);

    IssueDemoWindowSnapshot snapshot;
    snapshot.timestamp = manifest.startedAt;
    snapshot.windows = {IssueDemoWindowRecord::make(3, QStringLiteral("Files"), std::nullopt, QStringLiteral("Docs"),
                                                    {1, 2, -3, 4}, true, 9u, true)};
    EXPECT_EQ(IssueDemoWindowSnapshot::fromJson(*snapshot.toJson()), snapshot);
    QJsonObject badWindow = *snapshot.windows[0].toJson();
    // In turn: below zero, not a whole number, one past the largest unsigned 32-bit value, and
    // beyond the signed 64-bit range. Converting without a range check could turn some of these
    // into a valid-looking identifier.
    for (const QJsonValue &bad : {QJsonValue(-1), QJsonValue(1.5), QJsonValue(4294967296.0), QJsonValue(1e19)}) {
        badWindow.insert(QStringLiteral("windowIdentifier"), bad);
        EXPECT_EQ(IssueDemoWindowRecord::fromJson(badWindow).error(), JsonCodingError::wrongType) << bad.toDouble();
    }
}

} // namespace
