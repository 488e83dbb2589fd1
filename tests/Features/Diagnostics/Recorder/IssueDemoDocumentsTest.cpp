/*
 * Checks the written side of an issue demo: the README, the manifest and the settings snapshot.
 * The first tests pass plain values to the IssueDemoDocuments functions and compare the returned
 * text or records, with no recorder involved. The later ones drive a recorder from the fixture:
 * makeRecorder comes first, openRecordingSession follows where a session is needed, and the files
 * are then read back from sessionFolder. Those tests share the fixture's preferences, environment,
 * desktop and file double, and change them before the call that reads them.
 */
#include "Features/Diagnostics/Recorder/IssueDemoDocuments.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorderFixture.h"
#include "Features/EdgeSnap/EdgeSnapZoneAssignment.h"
#include "Features/Layouts/LayoutCatalog.h"
#include "Features/Shortcuts/ShortcutFormatter.h"
#include "Platform/Displays.h"
#include "Platform/ModifierFlags.h"
#include "Shared/AppVersion.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>

namespace Vorazar::Testing {
namespace {

TEST(IssueDemoDocuments, DurationRoundsHalvesUpAndNeverGoesNegative)
{
    // Rounding to whole seconds comes before the split into minutes, so 59.5 becomes 60 and prints
    // 1:00, not 0:60. There is no hours field: 3725 is 62 * 60 + 5 and prints 62:05.
    const std::pair<double, const char *> cases[] = {
        {0.4, "0:00"}, {0.5, "0:01"}, {59.5, "1:00"}, {75.4, "1:15"}, {600, "10:00"}, {-3, "0:00"}, {3725, "62:05"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(IssueDemoDocuments::durationString(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(IssueDemoDocuments, NumbersAreShortestAndKeepAFraction)
{
    // A whole number gains ".0", a third needs sixteen digits to read back as the same double, and
    // a value already in exponent form gets no fraction added.
    const std::pair<double, const char *> cases[] = {
        {8, "8.0"}, {0.45, "0.45"}, {0.18, "0.18"}, {-2, "-2.0"}, {1.0 / 3, "0.3333333333333333"}, {1e300, "1e+300"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(IssueDemoDocuments::numberText(value), QString::fromLatin1(text)) << value;
}

TEST(IssueDemoDocuments, HardwareModelFallsBackToUnknown)
{
    QTemporaryDir directory;
    // Only the path is made here; the file first exists inside the loop, so the check before it
    // sees a missing file.
    const QString path = directory.filePath(QStringLiteral("product_name"));
    EXPECT_EQ(IssueDemoDocuments::hardwareModel(path), QStringLiteral("unknown")); // missing
    // The explicit length of 8 keeps the zero byte inside the array (3 + 1 + 4 bytes); built from
    // the bare literal it would end at "Box" and the cut at the zero byte would go untested.
    for (const auto &[bytes, model] : {std::pair<QByteArray, QString>{"", QStringLiteral("unknown")},
                                       {" \n", QStringLiteral("unknown")},
                                       {"ThinkPad X1 Carbon\n", QStringLiteral("ThinkPad X1 Carbon")},
                                       {QByteArray("Box\0junk", 8), QStringLiteral("Box")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closing flushes the buffered bytes, which hardwareModel needs because it opens the path
        // on its own.
        file.close();
        EXPECT_EQ(IssueDemoDocuments::hardwareModel(path), model) << bytes.toStdString();
    }
}

TEST(IssueDemoDocuments, ReadMeWhileRecordingWithoutNotesOrWarnings)
{
    // A default ReadMe carries no duration, and that absence is what prints as "recording".
    const QString text = IssueDemoDocuments::readMeText({});
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The split keeps empty parts, so blank lines count and the indexes below are real line
    // positions. This check has to be fatal, since lines[32] would be out of range in a shorter
    // text. A closing newline would add a 34th, empty entry.
    ASSERT_EQ(lines.size(), 33);
    EXPECT_EQ(lines[0], QStringLiteral("# Vorazar Issue Demo"));
    EXPECT_EQ(lines[2], QStringLiteral("Duration: recording"));
    EXPECT_EQ(lines[4], QStringLiteral("Issue markers: 0"));
    EXPECT_EQ(lines[6], QStringLiteral("Window titles in structured snapshots: omitted"));
    EXPECT_EQ(lines[10], QStringLiteral("No reproduction notes were entered."));
    EXPECT_EQ(lines[20],
              QStringLiteral(
                  "- `manifest.json`: app, system, hardware, display, permission, privacy, and settings metadata."));
    EXPECT_EQ(lines[30], QStringLiteral("## Capture warnings"));
    EXPECT_EQ(lines[32], QStringLiteral("- No capture warnings were reported."));
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
}

TEST(IssueDemoDocuments, ReadMeOfAFinishedSessionKeepsNotesAndListsWarnings)
{
    IssueDemoDocuments::ReadMe readMe;
    readMe.durationSeconds = 75.4;
    readMe.markerCount = 3;
    readMe.includesWindowTitles = true;
    // The line break and the two-space indent inside the notes must come through unchanged, so
    // they are not trimmed line by line or joined up.
    readMe.reproductionNotes = QStringLiteral("Drag the xterm\n  to the left edge");
    readMe.captureWarnings = {QStringLiteral("Display 2 stopped"), QStringLiteral("Unified log export failed: x")};
    const QString text = IssueDemoDocuments::readMeText(readMe);
    // The newlines on both sides pin the whole line, so a longer value such as 11:15 could not
    // match.
    EXPECT_TRUE(text.contains(QStringLiteral("\nDuration: 1:15\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIssue markers: 3\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("snapshots: included\n")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("## Reproduction notes\n\nDrag the xterm\n  to the left edge\n\n## What")));
    EXPECT_TRUE(
        text.endsWith(QStringLiteral("## Capture warnings\n\n- Display 2 stopped\n- Unified log export failed: x")));
}

// The video lines name each display as the desktop and the manifest do, or by its number
// where the desktop gave it no name.
TEST(IssueDemoDocuments, ReadMeNamesTheVideosDisplaysAsTheDesktopDoes)
{
    IssueDemoDocuments::ReadMe readMe;
    readMe.durationSeconds = 10;
    IssueDemoVideoDiagnostics named;
    named.displayIdentifier = 60;
    named.fileName = QStringLiteral("display-1-60.mp4");
    // The copy differs only in number and file name, so the different labels below can only come
    // from the name lookup.
    IssueDemoVideoDiagnostics unnamed = named;
    unnamed.displayIdentifier = 241;
    unnamed.fileName = QStringLiteral("display-2-241.mp4");
    readMe.videoReports = {named, unnamed};
    // Display 241 has an entry, but an empty one: finding the key is not enough, the name itself
    // must have text before it replaces the number.
    readMe.displayNames = {{60, QStringLiteral("left")}, {241, QString()}};
    const QString text = IssueDemoDocuments::readMeText(readMe);
    EXPECT_TRUE(text.contains(QStringLiteral("\n- left (`display-1-60.mp4`): 0 screen samples received")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n- Display 241 (`display-2-241.mp4`): 0 screen samples received")))
        << text.toStdString();
}

TEST(IssueDemoDocuments, DisplaysListEveryNumberedScreenAndVideoOnlyForRecordedOnes)
{
    Platform::Screen first;
    first.displayID = 7;
    first.localizedName = QStringLiteral("Left");
    first.frame = Rect{0, 0, 1920, 1080};
    // The visible frame is 30 units shorter than the full frame, so a record that mixed up the two
    // would show.
    first.visibleFrame = Rect{0, 0, 1920, 1050};
    first.backingScaleFactor = 1.5;
    Platform::Screen unnumbered = first;
    // A screen without a number cannot be matched to a recording, so it gets no record: three
    // screens go in and two records come out, in the order given.
    unnumbered.displayID.reset();
    Platform::Screen second = first;
    second.displayID = 9;
    second.localizedName = QStringLiteral("Right");

    // The capture is matched by display number, not by position: the only capture belongs to
    // display 9, which is the third screen and the second record.
    const auto records = IssueDemoDocuments::displayRecords(
        {first, unnumbered, second}, {IssueDemoCaptureInfo{9, QStringLiteral("display-9.mp4"), 1920, 1080}});
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].displayIdentifier, 7u);
    EXPECT_EQ(records[0].visibleFrameCocoa, IssueDemoRect(0, 0, 1920, 1050));
    EXPECT_EQ(records[0].scaleFactor, 1.5);
    // The three video fields are filled or left empty together; display 7 was not captured, so it
    // has none of them.
    EXPECT_FALSE(records[0].videoFile || records[0].videoWidth || records[0].videoHeight);
    EXPECT_EQ(records[1].name, QStringLiteral("Right"));
    EXPECT_EQ(records[1].videoFile, QStringLiteral("display-9.mp4"));
    EXPECT_EQ(records[1].videoWidth, 1920);
    EXPECT_EQ(records[1].videoHeight, 1080);
}

TEST(IssueDemoDocuments, AppRecordFallsBackWhenTheBuildSaysNothing)
{
    const auto bare = IssueDemoDocuments::appRecord(AppBundleInfo{}, 42);
    EXPECT_EQ(bare.name, QStringLiteral("Vorazar"));
    EXPECT_EQ(bare.version, QStringLiteral("unknown"));
    EXPECT_EQ(bare.build, QStringLiteral("unknown"));
    // Only the presence of a fallback identifier is required here, not its exact text.
    EXPECT_FALSE(bare.bundleIdentifier.isEmpty());
    EXPECT_EQ(bare.processIdentifier, 42);
    // A missing commit stays absent instead of becoming "unknown" like the version and the build.
    EXPECT_FALSE(bare.sourceCommit);
    EXPECT_TRUE(bare.displayVersion);

    AppBundleInfo info;
    info.displayName = QStringLiteral("Vorazar Dev");
    info.shortVersion = QStringLiteral("1.4.2");
    info.bundleVersion = QStringLiteral("77");
    info.bundleIdentifier = QStringLiteral("org.example.dev");
    info.sourceCommit = QString(40, QLatin1Char('a'));
    const auto stamped = IssueDemoDocuments::appRecord(info, 1);
    EXPECT_EQ(stamped.name, QStringLiteral("Vorazar Dev"));
    EXPECT_EQ(stamped.version, QStringLiteral("1.4.2"));
    EXPECT_EQ(stamped.build, QStringLiteral("77"));
    EXPECT_EQ(stamped.bundleIdentifier, QStringLiteral("org.example.dev"));
    EXPECT_EQ(stamped.sourceCommit, QString(40, QLatin1Char('a')));
    // Compared with what AppVersion gives for the same bundle, so the display format is defined in
    // one place and a change to it needs no edit here.
    EXPECT_EQ(stamped.displayVersion, AppVersion::fromBundle(info).display());
}

// Recorder tests with a fixed hardware model, so the manifest does not depend on the machine that
// runs them, and with a reader for the manifest on disk.
class IssueDemoDocumentsRecorderTest : public IssueDemoRecorderFixture {
protected:
    void SetUp() override
    {
        // The base set-up goes first, so nothing it assigns can overwrite the model set below.
        IssueDemoRecorderFixture::SetUp();
        environment.hardwareModel = [] { return QStringLiteral("Test Box"); };
    }

    // A manifest that cannot be opened or parsed reads as an empty object, for which every "does
    // not contain" check holds. The tests therefore assert that writeManifest succeeded before
    // they look at it.
    QJsonObject manifestObject() const
    {
        QFile file(QDir(sessionFolder).filePath(QStringLiteral("manifest.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

TEST_F(IssueDemoDocumentsRecorderTest, SettingsDefaults)
{
    const auto settings = makeRecorder().settingsSnapshot();
    // The size is exact, so a setting added to or taken from the snapshot needs this sum changed.
    // The middle term follows the catalog by itself, with one entry for each action that can have
    // a shortcut.
    EXPECT_EQ(settings.size(), 29 + qsizetype(LayoutCatalog::shortcutAssignableActions.size()) + 8);
    // Every value is text: switches as true or false, and numbers with a fraction even where they
    // are counts, as in "4.0" for maximumTiledWindows.
    const std::pair<const char *, const char *> defaults[] = {
        {"masterEnabled", "true"},
        {"snapIslandOnlyNotchedDisplays", "false"},
        {"snapIslandTileScale", "1.0"},
        {"snapIslandTriggerWidth", "200.0"},
        {"snapGap", "8.0"},
        {"maximumTiledWindows", "4.0"},
        {"dockHoverDelay", "0.45"},
        {"windowAnimationDuration", "0.18"},
        {"cycleSplitWidthsWithArrowShortcuts", "false"},
        {"launchAtLogin", "false"},
        {"edgeSnap.left", "leftHalf"},
        {"edgeSnap.top", "maximize"},
        {"edgeSnap.bottom", "bottomHalf"},
        {"edgeSnap.bottomRight", "bottomRight"},
    };
    for (const auto &[key, value] : defaults)
        EXPECT_EQ(settings.value(QString::fromLatin1(key)), QString::fromLatin1(value)) << key;
    EXPECT_EQ(settings.value(QStringLiteral("snapIslandLayouts")),
              SnapIslandConfiguration::defaultLayoutNames().join(QLatin1Char(',')));
}

TEST_F(IssueDemoDocumentsRecorderTest, SettingsFollowChangesShortcutsAndIslandList)
{
    // The first and the last action must differ, or clearing the second shortcut would undo the
    // first.
    const WindowAction first = LayoutCatalog::shortcutAssignableActions.front();
    const WindowAction second = LayoutCatalog::shortcutAssignableActions.back();
    preferences.setShortcut(ShortcutDefinition{123, ModifierFlag::control | ModifierFlag::option}, first);
    preferences.setShortcut(std::nullopt, second);
    // The configuration is copied, edited and stored back whole; editing the copy alone would
    // leave the preference as it was. The edge assignments below work the same way.
    auto island = preferences.snapIslandConfiguration.value();
    island.layoutNames = {};
    preferences.snapIslandConfiguration = island;
    auto assignments = preferences.edgeSnapAssignments.value();
    // A split is written with a "split:" prefix, which sets it apart from a zone holding a plain
    // action such as leftHalf.
    assignments.setAssignment(EdgeSnapZone::left, EdgeSnapZoneAssignment::split(EdgeSnapSplit::thirds));
    preferences.edgeSnapAssignments = assignments;
    preferences.snapGap = 12.5;

    const auto settings = makeRecorder().settingsSnapshot();
    EXPECT_EQ(settings.value(QStringLiteral("shortcut.") + rawValue(first)),
              ShortcutFormatter::string(123, ModifierFlag::control | ModifierFlag::option, nullptr));
    // The comparison above would hold for whatever the formatter returns; this one pins the real
    // text, with Ctrl ahead of Alt.
    EXPECT_TRUE(settings.value(QStringLiteral("shortcut.") + rawValue(first)).startsWith(QStringLiteral("Ctrl+Alt+")));
    // A cleared shortcut keeps its key and says so in words, so a reader can tell it from a
    // missing setting.
    EXPECT_EQ(settings.value(QStringLiteral("shortcut.") + rawValue(second)), QStringLiteral("disabled"));
    EXPECT_EQ(settings.value(QStringLiteral("snapIslandLayouts")), QString());
    EXPECT_EQ(settings.value(QStringLiteral("edgeSnap.left")), QStringLiteral("split:thirds"));
    EXPECT_EQ(settings.value(QStringLiteral("snapGap")), QStringLiteral("12.5"));
}

TEST_F(IssueDemoDocumentsRecorderTest, ManifestAtStartHasNoEndAndNoVideoWithoutCaptures)
{
    makeRecorder();
    // A fatal failure inside a helper only leaves the helper; the wrapper ends the test too. The
    // argument true turns window titles on, which the privacy section must repeat.
    ASSERT_NO_FATAL_FAILURE(openRecordingSession(true));
    // Without an end date the end and the duration are left out of the JSON entirely, not written
    // as null or zero.
    ASSERT_TRUE(recorder->writeManifest(std::nullopt));
    const QJsonObject manifest = manifestObject();
    EXPECT_FALSE(manifest.contains(QStringLiteral("endedAt")));
    EXPECT_FALSE(manifest.contains(QStringLiteral("durationSeconds")));
    EXPECT_EQ(manifest.value(QStringLiteral("markerCount")).toInt(), 0);
    const QJsonObject privacy = manifest.value(QStringLiteral("privacy")).toObject();
    EXPECT_FALSE(privacy.value(QStringLiteral("includesScreenVideo")).toBool());
    EXPECT_TRUE(privacy.value(QStringLiteral("includesWindowTitles")).toBool());
    EXPECT_TRUE(privacy.value(QStringLiteral("includesCursor")).toBool());
    EXPECT_EQ(manifest.value(QStringLiteral("system")).toObject().value(QStringLiteral("hardwareModel")).toString(),
              QStringLiteral("Test Box"));
    const QJsonArray displays = manifest.value(QStringLiteral("displays")).toArray();
    ASSERT_EQ(displays.size(), 1);
    EXPECT_FALSE(displays[0].toObject().contains(QStringLiteral("videoFile")));
    EXPECT_EQ(manifest.value(QStringLiteral("settings")).toObject().value(QStringLiteral("snapGap")).toString(),
              QStringLiteral("8.0"));
}

TEST_F(IssueDemoDocumentsRecorderTest, FinalManifestAndReadMeShareTheEndDate)
{
    // With a second display next to the fixture's own, the video has to land on the right one of
    // two.
    desktop.addDisplay(SimDisplayConfig{.frame = Rect{1440, 0, 1920, 1080}, .id = 5});
    makeRecorder();
    ASSERT_NO_FATAL_FAILURE(openRecordingSession());
    // Hands the recorder one capture and two warnings directly, so no video has to be started to
    // fill both documents.
    recorder->setSessionDocumentState(QString(), {IssueDemoCaptureInfo{5, QStringLiteral("display-5.mp4"), 1920, 1080}},
                                      {QStringLiteral("one"), QStringLiteral("two")});
    // The end lies 75400 ms after the session's start: the manifest keeps 75.4 seconds, while the
    // README rounds the same span to 1:15.
    const QDateTime end = environment.now().addMSecs(75400);
    ASSERT_TRUE(recorder->writeManifest(end));
    recorder->writeReadMe(end);

    const QJsonObject manifest = manifestObject();
    EXPECT_EQ(manifest.value(QStringLiteral("durationSeconds")).toDouble(), 75.4);
    EXPECT_TRUE(
        manifest.value(QStringLiteral("privacy")).toObject().value(QStringLiteral("includesScreenVideo")).toBool());
    EXPECT_EQ(manifest.value(QStringLiteral("captureWarnings")).toArray().size(), 2);
    // Each comparison adds 0 or 1, so a total of 1 means exactly one display names the video.
    int withVideo = 0;
    for (const auto &display : manifest.value(QStringLiteral("displays")).toArray())
        withVideo +=
            display.toObject().value(QStringLiteral("videoFile")).toString() == QStringLiteral("display-5.mp4");
    EXPECT_EQ(withVideo, 1);

    QFile readMe(QDir(sessionFolder).filePath(QStringLiteral("README.md")));
    ASSERT_TRUE(readMe.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readMe.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Duration: 1:15")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("- one\n- two")));
}

TEST_F(IssueDemoDocumentsRecorderTest, WithoutASessionNothingIsWritten)
{
    makeRecorder();
    const auto written = recorder->writeManifest(std::nullopt);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().description(), QStringLiteral("The issue demo session is unavailable."));
    recorder->writeReadMe(std::nullopt); // nothing to write into, and no crash
}

TEST_F(IssueDemoDocumentsRecorderTest, AWritingErrorReachesTheCaller)
{
    makeRecorder();
    ASSERT_NO_FATAL_FAILURE(openRecordingSession());
    // The file double refuses any atomic write to a path with this ending, and the refusal must
    // come back as an error value from writeManifest.
    files.fail(QStringLiteral("writeAtomically"), QStringLiteral("manifest.json"));
    EXPECT_FALSE(recorder->writeManifest(std::nullopt));
    files.fail(QStringLiteral("writeAtomically"), QStringLiteral("README.md"));
    recorder->writeReadMe(std::nullopt);
    // writeReadMe hands back nothing that is checked here, so the refused write shows only in the
    // absent file.
    EXPECT_FALSE(QFile::exists(QDir(sessionFolder).filePath(QStringLiteral("README.md"))));
}

} // namespace
} // namespace Vorazar::Testing
