/*
 * Produces the contents of an issue recording's documents: the settings snapshot, the display, app
 * and privacy records, and the text of the read-me. The functions keep no state between calls and
 * can be called in any order; each returns a finished value for its caller to store. readMeText()
 * puts the read-me together with durationString() and videoLine(), while settingsSnapshot() turns
 * preferences into text through numberText() and issueDemoBoolText(). Missing input mostly becomes
 * a readable word such as "unknown" or "disabled" instead of an error.
 */
#include "Features/Diagnostics/Recorder/IssueDemoDocuments.h"

#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/Layouts/LayoutCatalog.h"
#include "Features/Shortcuts/ShortcutFormatter.h"
#include "Platform/Displays.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/AppIdentity.h"
#include "Shared/AppVersion.h"

#include <QFile>
#include <QHash>

#include <array>
#include <charconv>
#include <cmath>

namespace Vorazar::IssueDemoDocuments {

namespace {

QString issueDemoBoolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// "1 frame", "2 frames".
QString counted(std::int64_t count, const char *noun)
{
    // Adds a plain "s" for every count but 1, so 0 gives "0 frames"; the noun must form its plural
    // that way.
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1StringView(noun), QLatin1StringView(count == 1 ? "" : "s"));
}

// One display's counts from video-diagnostics.json, in words.
QString videoLine(const IssueDemoVideoDiagnostics &report, const QString &desktopName)
{
    // The texts are filled in by one arg() call, so a "%1" inside a display or file name is not
    // taken for a placeholder. Received and written counts are always given, for example "120
    // screen samples received, 118 frames written"; the parts below appear only when there is
    // something to tell.
    QString line = QStringLiteral("- %1 (`%2`): %3 received, %4 written")
                       .arg(issueDemoDisplayName(report.displayIdentifier, desktopName), report.fileName,
                            counted(report.receivedSamples, "screen sample"), counted(report.writtenFrames, "frame"));
    if (report.skippedSamples > 0)
        line += QStringLiteral(", %1 skipped (unchanged, blank or out-of-order frames are not written)")
                    .arg(counted(report.skippedSamples, "sample"));
    if (report.backpressureDrops > 0)
        line += QStringLiteral(", %1 dropped because the video encoder was not ready for them")
                    .arg(counted(report.backpressureDrops, "frame"));
    // Failure texts are joined with +, not arg(), so percent signs in them stay as they are. A
    // writer and a stream failure can both appear on one line.
    if (report.writerFailure)
        line += QStringLiteral(", the video failed: ") + *report.writerFailure;
    if (report.streamFailure)
        line += QStringLiteral(", the stream failed: ") + *report.streamFailure;
    return line + QLatin1Char('.');
}

} // namespace

// Rounds to whole seconds before splitting, so 59.6 gives "1:00" and not "0:60". Minutes do not
// roll over into hours: 3725 gives "62:05".
QString durationString(double seconds)
{
    const double rounded = std::round(seconds);
    // NaN, infinity and negative values become "0:00"; converting a non-finite double to an
    // integer is undefined.
    const qint64 total = std::isfinite(rounded) && rounded > 0 ? qint64(rounded) : 0;
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

// Writes the shortest text that reads back as the same double, with a point whatever the locale.
// 0.25 gives "0.25", 12 gives "12.0" and 100000 gives "1e+05", because the exponent form is
// shorter there.
QString numberText(double value)
{
    // Far more than the shortest form of a double needs, so the conversion cannot run out of room
    // and its error code is not looked at.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    QString text = QString::fromLatin1(buffer.data(), int(result.ptr - buffer.data()));
    // The added ".0" marks a whole number as a floating-point value. Text with an exponent is left
    // alone, as are "inf" and "nan", which would make no sense with it.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Gives "unknown" for a file that cannot be opened, and also for one whose text is empty or only
// white space. At most 4096 bytes are read.
QString hardwareModel(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    // The value ends at its first NUL, like a C string; invalid UTF-8 is repaired.
    QByteArray bytes = file.read(4096);
    if (const auto nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    // Trimming comes after the cut at the NUL, so a line break before it goes too.
    const QString model = QString::fromUtf8(bytes).trimmed();
    return model.isEmpty() ? QStringLiteral("unknown") : model;
}

// The map is sorted by key, so the order of the inserts below does not affect the result, but a
// key used twice would keep only its last value. All values are text, including flags and numbers.
// `layout` is used only to write out the shortcuts.
QMap<QString, QString> settingsSnapshot(const PreferencesStore &preferences, const Platform::KeyboardLayout *layout)
{
    QMap<QString, QString> settings;
    const auto flag = [&settings](const char *key, bool value) {
        settings.insert(QString::fromLatin1(key), issueDemoBoolText(value));
    };
    const auto number = [&settings](const char *key, double value) {
        settings.insert(QString::fromLatin1(key), numberText(value));
    };

    // Taken once, so the island's entries below all describe the same configuration.
    const SnapIslandConfiguration island = preferences.snapIslandConfiguration.value();
    QStringList islandLayouts;
    // A stored empty list shows as empty text, though the island then offers all its layouts.
    if (!island.layoutNames.isEmpty()) {
        // Lists the raw values of the actions the configuration returns, not the stored names
        // themselves.
        for (const WindowAction action : island.actions())
            islandLayouts.append(rawValue(action));
    }

    flag("masterEnabled", preferences.masterEnabled.value());
    flag("edgeSnapEnabled", preferences.edgeSnapEnabled.value());
    flag("snapIslandEnabled", preferences.snapIslandEnabled.value());
    settings.insert(QStringLiteral("snapIslandLayouts"), islandLayouts.join(QLatin1Char(',')));
    number("snapIslandTileScale", island.tileScale);
    flag("snapIslandAttachesToNotch", island.attachesToNotch);
    number("snapIslandTriggerWidth", island.triggerWidth);
    number("snapIslandTriggerDepth", island.triggerDepth);
    flag("snapIslandOnlyNotchedDisplays", preferences.snapIslandOnlyNotchedDisplays.value());
    flag("snapIslandOnlyNearNotch", preferences.snapIslandOnlyNearNotch.value());
    flag("commandTabEnabled", preferences.commandTabEnabled.value());
    flag("dockPreviewEnabled", preferences.dockPreviewEnabled.value());
    flag("flickDockEnabled", preferences.flickDockEnabled.value());
    flag("aeroShakeEnabled", preferences.aeroShakeEnabled.value());
    flag("missionControlEnabled", preferences.missionControlEnabled.value());
    flag("appExposeRestoreWindows", preferences.appExposeRestoreWindows.value());
    flag("switcherIncludesOtherSpaces", preferences.switcherIncludesOtherSpaces.value());
    flag("dockPreviewIncludesOtherSpaces", preferences.dockPreviewIncludesOtherSpaces.value());
    number("snapGap", preferences.snapGap.value());
    // Passes through double like the other numbers, so a count of 4 is written as "4.0".
    number("maximumTiledWindows", preferences.maximumTiledWindows.value());
    number("edgeThreshold", preferences.edgeThreshold.value());
    number("edgeCornerZoneSize", preferences.edgeCornerZoneSize.value());
    number("dockHoverDelay", preferences.dockHoverDelay.value());
    number("shakeSensitivity", preferences.shakeSensitivity.value());
    flag("windowAnimationsEnabled", preferences.windowAnimationsEnabled.value());
    number("windowAnimationDuration", preferences.windowAnimationDuration.value());
    flag("preferNativeWindowTiling", preferences.preferNativeWindowTiling.value());
    flag("cycleSplitWidthsWithArrowShortcuts", preferences.cycleSplitWidthsWithArrowShortcuts.value());
    flag("launchAtLogin", preferences.launchAtLogin.value());

    const auto &shortcuts = preferences.shortcuts.value();
    // Goes through the assignable actions and not the stored shortcuts, so an action without a
    // shortcut still gets its entry, as "disabled". A stored shortcut for an action outside this
    // list is not reported.
    for (const WindowAction action : LayoutCatalog::shortcutAssignableActions) {
        const auto found = shortcuts.find(action);
        settings.insert(QStringLiteral("shortcut.") + rawValue(action),
                        found == shortcuts.end()
                            ? QStringLiteral("disabled")
                            : ShortcutFormatter::string(found->second.keyCode, found->second.modifiers, layout));
    }

    const auto &assignments = preferences.edgeSnapAssignments.value();
    // Zones are asked one by one, so each zone in the list has an entry whatever the user has
    // changed.
    for (const EdgeSnapZone zone : allEdgeSnapZones)
        settings.insert(QStringLiteral("edgeSnap.") + rawValue(zone), assignments.assignment(zone).storageValue());
    return settings;
}

// Joins screens and captures by display identifier. The records follow the order of `screens`; a
// capture whose display is no longer among them is left out.
QList<IssueDemoDisplayRecord> displayRecords(const QList<Platform::Screen> &screens,
                                             const QList<IssueDemoCaptureInfo> &captureInfos)
{
    QHash<quint32, IssueDemoCaptureInfo> captures;
    // If two captures name the same display, the later one replaces the earlier.
    for (const auto &info : captureInfos)
        captures.insert(info.displayIdentifier, info);

    QList<IssueDemoDisplayRecord> records;
    for (const auto &screen : screens) {
        // Without an identifier a screen cannot be matched to its video, so it gets no record.
        if (!screen.displayID)
            continue;
        IssueDemoDisplayRecord record;
        record.displayIdentifier = *screen.displayID;
        record.name = screen.localizedName;
        record.frameCocoa = IssueDemoRect(screen.frame);
        record.visibleFrameCocoa = IssueDemoRect(screen.visibleFrame);
        record.scaleFactor = screen.backingScaleFactor;
        // A screen that was not captured is still recorded, with its video fields left at their
        // defaults.
        if (const auto found = captures.constFind(*screen.displayID); found != captures.constEnd()) {
            record.videoFile = found->fileName;
            record.videoWidth = found->width;
            record.videoHeight = found->height;
        }
        records.append(record);
    }
    return records;
}

// The plain version and build come straight from the bundle information, while the commit and the
// display version come from AppVersion, worked out from the same `info`. A missing version or
// build reads "unknown"; a missing name or identifier falls back to the application's own.
IssueDemoManifest::App appRecord(const AppBundleInfo &info, qint32 processIdentifier)
{
    const AppVersion version = AppVersion::fromBundle(info);
    IssueDemoManifest::App app;
    app.name = info.displayName.value_or(QStringLiteral("Vorazar"));
    app.version = info.shortVersion.value_or(QStringLiteral("unknown"));
    app.build = info.bundleVersion.value_or(QStringLiteral("unknown"));
    app.bundleIdentifier = info.bundleIdentifier.value_or(AppIdentity::bundleIdentifierString());
    app.processIdentifier = processIdentifier;
    app.sourceCommit = version.commit;
    app.displayVersion = version.display();
    return app;
}

IssueDemoManifest::Privacy privacyRecord(bool capturesScreen, bool includesWindowTitles)
{
    IssueDemoManifest::Privacy privacy;
    privacy.includesScreenVideo = capturesScreen;
    // Set whatever the arguments are; only the screen video and the window titles depend on the
    // caller.
    privacy.includesCursor = true;
    privacy.includesWindowTitles = includesWindowTitles;
    return privacy;
}

// Builds the Markdown as a list of lines joined by line breaks, where an empty string makes the
// blank line that separates paragraphs and headings. The result has no line break at its end.
// Without a duration, the line reads "Duration: recording".
QString readMeText(const ReadMe &readMe)
{
    const QString duration =
        readMe.durationSeconds ? durationString(*readMe.durationSeconds) : QStringLiteral("recording");
    QStringList warnings;
    for (const QString &warning : readMe.captureWarnings)
        warnings.append(QStringLiteral("- ") + warning);
    // Keeps the warnings section from ending up as a bare heading.
    if (warnings.isEmpty())
        warnings.append(QStringLiteral("- No capture warnings were reported."));

    // The notes go in as entered, so Markdown in them takes effect. The warnings are joined
    // beforehand and form a single entry here, which keeps their bullets together as one list.
    // This entry comes last, so whatever is added afterwards follows the warnings.
    const QStringList lines{
        QStringLiteral("# Vorazar Issue Demo"),
        QString(),
        QStringLiteral("Duration: ") + duration,
        QString(),
        QStringLiteral("Issue markers: ") + QString::number(readMe.markerCount),
        QString(),
        QStringLiteral("Window titles in structured snapshots: ")
            + (readMe.includesWindowTitles ? QStringLiteral("included") : QStringLiteral("omitted")),
        QString(),
        QStringLiteral("## Reproduction notes"),
        QString(),
        readMe.reproductionNotes.isEmpty() ? QStringLiteral("No reproduction notes were entered.")
                                           : readMe.reproductionNotes,
        QString(),
        QStringLiteral("## What is included"),
        QString(),
        QStringLiteral(
            "- `display-*.mp4`: screen video for every connected display, including the cursor and no audio."),
        QStringLiteral(
            "- `video-diagnostics.json`: per-display frame counts, encoder backpressure drops, skipped status "
            "samples, writer/stream errors, and first/last frame offsets from the session start. Add "
            "`firstFrameElapsedSeconds` to a video's playback time to align it with the timeline. Static "
            "screens may end before the session does. This file is available after normal finalization."),
        QStringLiteral("- `markers/`: still screenshots taken when **Mark Issue Now** was pressed."),
        QStringLiteral(
            "- `timeline.jsonl`: semantic Vorazar actions, interaction decisions, transition paths, failures, "
            "and local CPU, memory, capture timing, and responsiveness measurements. It does not contain raw "
            "typed keys."),
        QStringLiteral(
            "- `window-snapshots.jsonl`: once-per-second app/window geometry, minimized state, frontmost app, "
            "and pointer position."),
        QStringLiteral("- `vorazar.log.jsonl`: Vorazar's log entries from this session (from the systemd journal, or "
                       "from its log file where no journal runs)."),
        QStringLiteral(
            "- `manifest.json`: app, system, hardware, display, permission, privacy, and settings metadata."),
        QString(),
        QStringLiteral("## Privacy boundary"),
        QString(),
        QStringLiteral("This bundle was created only after recording was started. Screen contents are visible in the "
                       "videos and marker images. Microphone audio, clipboard contents, and raw keystrokes were not "
                       "captured. Vorazar did not upload this bundle."),
        QString(),
        QStringLiteral("## Using this bundle in an issue report"),
        QString(),
        QStringLiteral("Attach this `.zip` to the issue report. Start at the marker nearest the failure and follow its "
                       "timestamp across the video, timeline, window snapshots, and logs."),
        QString(),
        QStringLiteral("## Capture warnings"),
        QString(),
        warnings.join(QLatin1Char('\n')),
    };
    // Without video reports the text ends with the warnings, and no empty "Video" heading is left
    // behind.
    if (readMe.videoReports.isEmpty())
        return lines.join(QLatin1Char('\n'));
    // The first empty string parts the heading from the last warning, which ends without a line
    // break.
    QStringList video{QString(), QStringLiteral("## Video"), QString()};
    for (const IssueDemoVideoDiagnostics &report : readMe.videoReports)
        video.append(videoLine(report, readMe.displayNames.value(report.displayIdentifier)));
    return (lines + video).join(QLatin1Char('\n'));
}

} // namespace Vorazar::IssueDemoDocuments
