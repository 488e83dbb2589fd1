/*
 * Feeds raw bytes to the decoders of stored data and checks what comes out. Where a decoded value
 * can be written again, an entry decodes, encodes, decodes once more and compares the two values.
 * For a stored setting the same bytes also go into an in-memory domain, decodable or not, and a
 * preferences store built over that domain must agree with a value worked out separately from it.
 * The valid corpus at the end comes mostly from the same store and encoders, with a few
 * handwritten texts for cases they would not write.
 */
#include "Fuzz/DecoderFuzzEntries.h"

#include "Preferences/PreferencesStore.h"
#include "Features/Diagnostics/AnimationDiagnostics.h"
#include "Features/Diagnostics/AnimationLogEnvironment.h"
#include "Features/Diagnostics/AnimationLogEvent.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Features/EdgeSnap/EdgeSnapAssignments.h"
#include "Features/Shortcuts/ShortcutJson.h"
#include "Features/Shortcuts/ShortcutRecordingPolicy.h"
#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Features/WindowSwitcher/SwitcherPriorityApp.h"
#include "Shared/AppVersion.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/JsonLinesLogSink.h"
#include "Shared/NotificationCenter.h"
#include "Shared/SettingsUserDefaults.h"
#include "Shared/UserDefaultsConversion.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>

#include <cmath>
#include <tuple>

namespace Vorazar::DecoderFuzz {

namespace {

// Inputs are put under these keys directly, past the store, so the names must be the ones the
// store reads. Under another name the store would see no value and hold its default.
const QString shortcutsKey = QStringLiteral("shortcuts");
const QString commandShortcutsKey = QStringLiteral("commandShortcuts");
const QString snapIslandKey = QStringLiteral("snapIslandConfiguration");
const QString edgeSnapKey = QStringLiteral("edgeSnapAssignments");
const QString priorityAppsKey = QStringLiteral("switcherPriorityApps");

QString violation(const char *rule) { return QString::fromUtf8(rule); }

// What the store must hold for each structured setting, read from the domain before the store
// exists: the decoded value, or the fallback when the key holds no data that decodes.
// JSON as the store writes it (text) or as earlier versions did (data).
std::optional<QByteArray> storedJson(const UserDefaults &defaults, const QString &key)
{
    if (auto data = defaults.dataForKey(key))
        return data;
    const QVariant stored = defaults.objectForKey(key);
    // A value that is neither data nor text counts as no JSON, and the caller then expects the
    // setting's fallback.
    if (UserDefaultsConversion::isString(stored))
        return stored.toString().toUtf8();
    return std::nullopt;
}

// Checks all four settings whichever one the input was meant for: a key the domain lacks must give
// its default too. The expected values are taken first because building a store may itself write
// to the domain.
Violation checkStoreFallbacks(UserDefaults &defaults)
{
    const auto islandData = storedJson(defaults, snapIslandKey);
    const auto edgeData = storedJson(defaults, edgeSnapKey);
    const auto appsData = storedJson(defaults, priorityAppsKey);
    const QString gapKey = QStringLiteral("snapGap");
    // A gap that does not read as a number is the registered default.
    const bool gapStored = defaults.hasStoredValue(gapKey);
    // Worked out with the same conversions as a typed read. A stored gap of -5 gives -5 here, and
    // the store must then hold -5 as well, not a value moved into some range.
    const double storedGap = UserDefaultsConversion::readsAsNumber(defaults.objectForKey(gapKey))
        ? defaults.doubleForKey(gapKey)
        : PreferencesStore::defaultValue(NumericSetting::snapGap);

    NotificationCenter notifications;
    const PreferencesStore store(defaults, notifications);

    SnapIslandConfiguration island;
    // Absent data leaves the default built above; data that does not decode reaches the same
    // default through value_or.
    if (islandData)
        island = SnapIslandConfiguration::decodeJson(*islandData).value_or(SnapIslandConfiguration());
    if (!(store.snapIslandConfiguration.value() == island))
        return violation("the store's Snap Island configuration is neither the decoded one nor the default");

    EdgeSnapAssignments edges = EdgeSnapAssignments::standard();
    if (edgeData)
        edges = EdgeSnapAssignments::decodeJson(*edgeData).value_or(EdgeSnapAssignments::standard());
    if (!(store.edgeSnapAssignments.value() == edges))
        return violation("the store's Edge Snap assignments are neither the decoded ones nor the standard");

    QList<SwitcherPriorityApp> apps;
    if (appsData)
        apps = SwitcherPriorityApp::decodeList(*appsData).value_or(QList<SwitcherPriorityApp>());
    // The decoded list may hold repeats, so it is normalised before the comparison: the store is
    // expected to hold the normalised form. The empty fallback takes the same path.
    if (store.switcherPriorityApps.value() != SwitcherPriorityApp::normalized(apps))
        return violation("the store's priority applications are neither the decoded list nor empty");

    const double held = store.snapGap.value();
    // NaN is unequal to itself, so a gap stored as NaN needs its own clause to count as unchanged.
    // Without a stored gap nothing is compared.
    if (gapStored && !(held == storedGap || (std::isnan(held) && std::isnan(storedGap))))
        return violation("the store changed the stored gap");
    return std::nullopt;
}

// One shortcut table under `key` in an otherwise empty domain.
// A table that is no object of bindings gives the tables of a fresh domain; of one read in part,
// every action binding that reads and that the recorder would record loads as stored.
Violation checkStoredTable(const QString &key, const QByteArray &data)
{
    const auto decoded = ShortcutJson::decodeEntries(data);
    InMemoryUserDefaults empty;
    NotificationCenter notifications;
    // The expected tables come from a store over an empty domain and not from a written list, so a
    // change of the default bindings needs no change here.
    const PreferencesStore fresh(empty, notifications);

    InMemoryUserDefaults defaults;
    std::ignore = defaults.set(key, data);
    const PreferencesStore store(defaults, notifications);
    if (!decoded) {
        // Both tables are compared, whichever key holds the bytes: an unreadable action table must
        // not disturb the command table, nor the other way round.
        if (store.shortcuts.value() != fresh.shortcuts.value()
            || store.commandShortcuts.value() != fresh.commandShortcuts.value())
            return violation("an unreadable table does not give the tables of a fresh domain");
        return std::nullopt;
    }
    // Only the action table is followed binding by binding. For the command table the check ends
    // with the unreadable case and with the store having been built at all.
    if (key != shortcutsKey)
        return std::nullopt;
    for (const auto &[name, binding] : decoded->entries) {
        // A name that stands for no action gives nothing to look up in the store, so the entry is
        // passed over and the rest are still checked.
        const auto action = windowActionFromRawValue(name);
        // Split cycles never keep a binding across a launch.
        if (!action || *action == WindowAction::cycleLeftSplit || *action == WindowAction::cycleRightSplit
            || ShortcutRecordingPolicy::notRecordable(binding, std::nullopt))
            continue;
        const auto found = store.shortcuts.value().find(*action);
        if (found == store.shortcuts.value().end() || found->second != binding)
            return violation("a stored action binding did not load as stored");
    }
    return std::nullopt;
}

} // namespace

// A refused input breaks no rule, as there is no setting here with a fallback to check. The second
// decode is tested for a value before it is compared, so an encoding that cannot be read back is
// reported too.
Violation shortcutDefinition(QByteArrayView data)
{
    const auto decoded = ShortcutDefinition::decodeJson(data);
    if (!decoded)
        return std::nullopt;
    const auto again = ShortcutDefinition::decodeJson(decoded->encodeJson());
    if (!again || *again != *decoded)
        return violation("a decoded binding does not survive its own encoding");
    return std::nullopt;
}

// Two readings of the same bytes. The whole-table decoder is checked for unique names and a
// faithful round trip; then the store reads the bytes under each key. That second part runs even
// when the first refuses the input, since a table may still be read in part.
Violation shortcutTables(QByteArrayView data)
{
    const auto decoded = ShortcutJson::decodeTable(data);
    if (decoded) {
        // JSON text may repeat a name, as the corpus does with "leftHalf". The decoded table must
        // then hold that name once.
        QSet<QString> names;
        for (const auto &entry : *decoded) {
            if (names.contains(entry.first))
                return violation("a decoded table names an entry twice");
            names.insert(entry.first);
        }
        const auto again = ShortcutJson::decodeTable(ShortcutJson::encodeTable(*decoded));
        if (!again || *again != *decoded)
            return violation("a decoded table does not survive its own encoding");
    }
    const QByteArray bytes = data.toByteArray();
    if (auto broken = checkStoredTable(shortcutsKey, bytes))
        return broken;
    return checkStoredTable(commandShortcutsKey, bytes);
}

// Checks the decoded configuration on its own, then what a store makes of the same bytes. The
// store part stands outside the condition because input that does not decode is what exercises the
// fallback.
Violation snapIslandConfiguration(QByteArrayView data)
{
    const QByteArray bytes = data.toByteArray();
    if (const auto decoded = SnapIslandConfiguration::decodeJson(bytes)) {
        // Has to hold even where the input lists no layouts or only unknown names.
        if (decoded->actions().isEmpty())
            return violation("an island shows no layout");
        const double scale = decoded->effectiveTileScale();
        // Written as a negated range so that NaN fails as well: each comparison with NaN is false,
        // and "below 0.8 or above 1.2" would let it pass. A stored tile scale of 3.5 must also
        // give an effective scale within 0.8 to 1.2.
        if (!(scale >= 0.8 && scale <= 1.2))
            return violation("the effective tile scale left its range");
        // Numbers JSON cannot carry are refused on writing; every other value comes back whole.
        if (const auto encoded = decoded->encodeJson()) {
            const auto again = SnapIslandConfiguration::decodeJson(*encoded);
            if (!again || !(*again == *decoded))
                return violation("a decoded configuration does not survive its own encoding");
        }
    }
    InMemoryUserDefaults defaults;
    std::ignore = defaults.set(snapIslandKey, bytes);
    return checkStoreFallbacks(defaults);
}

Violation edgeSnapAssignments(QByteArrayView data)
{
    const QByteArray bytes = data.toByteArray();
    if (const auto decoded = EdgeSnapAssignments::decodeJson(bytes)) {
        // Every zone is asked at positions below 0, at both ends, in the middle, above 1 and at
        // NaN. The answers are dropped: the calls are there to bring out a crash or a sanitizer
        // report.
        for (const EdgeSnapZone zone : allEdgeSnapZones) {
            for (const double position : {-1.0, 0.0, 0.5, 1.0, 2.0, std::nan("")})
                static_cast<void>(decoded->action(zone, position));
        }
        // A failed write is a broken rule here, unlike for the island configuration, where some
        // numbers may be refused.
        const auto encoded = decoded->encodeJson();
        if (!encoded)
            return violation("decoded assignments cannot be written");
        const auto again = EdgeSnapAssignments::decodeJson(*encoded);
        if (!again || !(*again == *decoded))
            return violation("decoded assignments do not survive their own encoding");
    }
    InMemoryUserDefaults defaults;
    std::ignore = defaults.set(edgeSnapKey, bytes);
    return checkStoreFallbacks(defaults);
}

// The round trip is checked on the list as decoded, and the rules on ids and names on its
// normalised form, because only the latter has to be free of repeats.
Violation switcherPriorityApps(QByteArrayView data)
{
    const QByteArray bytes = data.toByteArray();
    if (const auto decoded = SwitcherPriorityApp::decodeList(bytes)) {
        const auto encoded = SwitcherPriorityApp::encodeList(*decoded);
        if (!encoded)
            return violation("a decoded list cannot be written");
        const auto again = SwitcherPriorityApp::decodeList(*encoded);
        if (!again || *again != *decoded)
            return violation("a decoded list does not survive its own encoding");
        QSet<QString> ids;
        // Ids are compared exactly as id() returns them, so two entries that normalisation should
        // have merged show up as a repeated id.
        for (const auto &app : SwitcherPriorityApp::normalized(*decoded)) {
            if (app.id().isEmpty() || ids.contains(app.id()) || app.displayName.isEmpty())
                return violation("the normalised list holds an empty or repeated application");
            ids.insert(app.id());
        }
    }
    InMemoryUserDefaults defaults;
    std::ignore = defaults.set(priorityAppsKey, bytes);
    return checkStoreFallbacks(defaults);
}

// Goes through a real file, since the settings reader takes a path. The inner block closes the
// file before the reader opens it; otherwise bytes still buffered in QFile could be missing from
// what is read.
Violation settingsFile(QByteArrayView data, const QString &scratchFile)
{
    {
        QFile file(scratchFile);
        // Truncation matters because the path is used again for each input: after one of 300
        // bytes, one of 10 must not keep the old tail.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return violation("the scratch file cannot be written");
        file.write(data.data(), data.size());
    }
    SettingsUserDefaults defaults(scratchFile);
    // The store writes its shortcut tables at construction: it reads a copy, so that the file
    // is never written back (each write would reach the disk).
    InMemoryUserDefaults copy;
    // Every key through every typed read, as the store and the services read them.
    for (const QString &key : defaults.storedKeys()) {
        // Copied as the stored variant, so that text stays text and data stays data for the checks
        // on the copy.
        std::ignore = copy.set(key, defaults.objectForKey(key));
        static_cast<void>(defaults.boolForKey(key));
        static_cast<void>(defaults.doubleForKey(key));
        static_cast<void>(defaults.integerForKey(key));
        static_cast<void>(defaults.stringForKey(key));
        static_cast<void>(defaults.dataForKey(key));
        static_cast<void>(defaults.stringArrayForKey(key));
        static_cast<void>(defaults.arrayForKey(key));
        static_cast<void>(defaults.dictionaryForKey(key));
        if (const auto text = defaults.stringForKey(key)) {
            // Texts also go straight to the number parsers. "22abc" from the corpus, digits
            // followed by letters, is the kind of value meant.
            static_cast<void>(UserDefaultsConversion::leadingInteger(*text));
            static_cast<void>(UserDefaultsConversion::leadingDouble(*text));
        }
    }
    return checkStoreFallbacks(copy);
}

// The bytes are tried as a log line and, independently, as the message of an event; an input may
// pass either, both or neither.
Violation animationLogLine(QByteArrayView data)
{
    if (const auto decoded = JsonLinesLogSink::decodeLine(data)) {
        const auto &[record, writer] = *decoded;
        QByteArray line = JsonLinesLogSink::encodeLine(record, writer);
        // The decoder is given a line without its line end, so newlines at the end of the encoded
        // form come off first.
        while (line.endsWith('\n'))
            line.chop(1);
        const auto again = JsonLinesLogSink::decodeLine(line);
        if (!again || again->first != record || again->second != writer)
            return violation("a decoded log line does not survive its own encoding");
    }
    // A fixed time keeps the result of a replayed input the same. Bytes that are not UTF-8 still
    // reach the parser, as Qt puts replacement characters in their place.
    const QDateTime timestamp = QDateTime::fromMSecsSinceEpoch(1741944413589, Qt::UTC);
    if (const auto event = AnimationLogEvent::parse(timestamp, QString::fromUtf8(data))) {
        static_cast<void>(event->report());
        static_cast<void>(event->title());
        static_cast<void>(event->summary());
        static_cast<void>(event->id());
        // Text that does not parse gives a null document, so this one test refuses both broken
        // JSON and JSON of another kind, such as an array.
        if (!QJsonDocument::fromJson(event->copyText().toUtf8()).isObject())
            return violation("an accepted event copies as something other than a JSON object");
    }
    return std::nullopt;
}

// The bytes come from the real writers where possible, so the corpus follows a change of format by
// itself. The scratch file is removed and written anew; the corpus keeps only its bytes.
Corpus validCorpus(const QString &scratchFile)
{
    Corpus corpus;
    // The second binding has all 64 modifier bits set, which a reader going through a double could
    // not keep exactly. The third has its members in the other order and an unknown nested one.
    corpus.shortcutDefinitions = {
        ShortcutDefinition{123, 0xC0000}.encodeJson(),
        ShortcutDefinition{65535, 0xFFFFFFFFFFFFFFFFull}.encodeJson(),
        R"({"modifiers":1048576,"keyCode":0,"other":[1,{"a":null}]})",
    };

    // The store writes both tables at a first launch; a later one changes the other settings.
    {
        InMemoryUserDefaults defaults;
        NotificationCenter notifications;
        PreferencesStore store(defaults, notifications);
        // In the handwritten table 786432 is the 0xC0000 of the first definition above, in decimal
        // because JSON has no hexadecimal numbers.
        corpus.shortcutTables
            << storedJson(defaults, shortcutsKey).value_or(QByteArray())
            << storedJson(defaults, commandShortcutsKey).value_or(QByteArray())
            << R"({"leftHalf":{"keyCode":123,"modifiers":786432},"leftHalf":{"keyCode":1,"modifiers":0}})"
            << "{}";

        SnapIslandConfiguration island;
        // A repeated name, an unknown one and a scale beyond 1.2 are stored on purpose: the
        // decoder has to accept them and the rules on actions and effective scale still hold.
        island.layoutNames =
            QStringList{QStringLiteral("leftHalf"), QStringLiteral("unknown"), QStringLiteral("leftHalf")};
        island.tileScale = 3.5;
        island.attachesToNotch = false;
        store.snapIslandConfiguration = island;
        EdgeSnapAssignments edges;
        // One zone is switched off and one given a layout, so both forms of assignment appear in
        // the written text.
        edges.setAssignment(EdgeSnapZone::left, EdgeSnapZoneAssignment::off());
        edges.setAssignment(EdgeSnapZone::topRight, EdgeSnapZoneAssignment::layout(WindowAction::maximize));
        store.edgeSnapAssignments = edges;
        // The second entry differs from the first only in case and spaces and has no display name;
        // the third has a letter outside ASCII.
        store.switcherPriorityApps = QList<SwitcherPriorityApp>{
            {QStringLiteral("org.example.Editor"), QStringLiteral("Editor")},
            {QStringLiteral(" ORG.example.editor "), QString()},
            {QStringLiteral("xterm"), QStringLiteral("XTerm \u00e9")},
        };
        corpus.snapIslandConfigurations << storedJson(defaults, snapIslandKey).value_or(QByteArray())
                                        << SnapIslandConfiguration().encodeJson().value_or(QByteArray());
        // The last text mixes an unknown value and an unknown zone with a good entry. The test
        // requires every corpus text to be accepted, so unknown parts must not make the decoder
        // refuse the whole.
        corpus.edgeSnapAssignments << storedJson(defaults, edgeSnapKey).value_or(QByteArray()) << "{}"
                                   << R"({"left":"nonsense","nowhere":"maximize","right":"off"})";
        corpus.switcherPriorityApps << storedJson(defaults, priorityAppsKey).value_or(QByteArray()) << "[]";
    }

    // A settings file as the application leaves it, and one edited by hand.
    QFile::remove(scratchFile);
    {
        SettingsUserDefaults defaults(scratchFile);
        NotificationCenter notifications;
        PreferencesStore store(defaults, notifications);
        store.snapGap = 500.0;
        store.masterEnabled = false;
        store.onboardingResumeChapter = QStringLiteral("layouts");
        store.switcherPriorityApps = QList<SwitcherPriorityApp>{{QStringLiteral("xterm"), QStringLiteral("XTerm")}};
        // Puts the settings on disk before the file is read back as plain bytes below.
        defaults.synchronize();
    }
    {
        QFile file(scratchFile);
        if (file.open(QIODevice::ReadOnly))
            corpus.settingsFiles << file.readAll();
    }
    // In the file the last value reads "@ByteArray({\"tileScale\":1})", the form in which
    // QSettings keeps a byte array; the other backslashes belong to the C++ literal.
    corpus.settingsFiles << "[General]\nsnapGap=-5\nmasterEnabled=NO\nedgeCornerZoneSize=22abc\n"
                            "snapIslandConfiguration=\"@ByteArray({\\\"tileScale\\\":1})\"\n";

    // Writer, time and transition id are fixed. With fresh ones in each run, the same fuzzing seed
    // would start from other bytes and not replay.
    const LogWriterIdentity writer{1000, QStringLiteral("/usr/bin/vorazar"), 4242};
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1741944413589, Qt::UTC);
    WindowTransitionReport report;
    report.transition.id = QUuid::fromString(QStringLiteral("5F3C2A8E-1B4D-4E6F-9A0B-C1D2E3F40516"));
    report.placement = WindowPlacementOutcome::placed;
    report.timings.total = 0.125;
    const auto environment = AnimationLogEnvironment::from(AppBundleInfo{}, QStringLiteral("Linux"));
    const auto payload = AnimationDiagnostics::payload(
        IssueDemoEvent{QStringLiteral("windowing"), QStringLiteral("transition_finished"), report.diagnosticDetails()},
        environment);
    // If no payload can be made, a minimal event takes its place, so the corpus still has a
    // message to parse.
    const QString message = payload.value_or(QStringLiteral(R"({"event":"proxy_failure","schema_version":"1"})"));
    QByteArray line =
        JsonLinesLogSink::encodeLine(LogRecord{QStringLiteral("com.vorazar.app"), QStringLiteral("AnimationFailures"),
                                               LogLevel::error, message, when},
                                     writer);
    while (line.endsWith('\n'))
        line.chop(1);
    // Three forms: the whole log line, the bare message, and a message whose text has a letter
    // followed by a combining accent, left as a JSON escape by the raw string.
    corpus.animationLogLines << line << message.toUtf8()
                             << R"({"event":"proxy_failure","schema_version":"1","error_domain":"e\u0301"})";
    return corpus;
}

} // namespace Vorazar::DecoderFuzz
