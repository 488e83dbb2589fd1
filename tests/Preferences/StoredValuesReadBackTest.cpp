// The declarations of the settings file's keys against the services that read and write them:
// every key a service touches is declared; every declared key, written through its service at a
// value that is not its default, reads back equal after a launch, through that service and as its
// declaration says it reads; every key declared kept in part keeps the parts that read across two
// launches of a file damaged in it.

#include "Features/Diagnostics/AnimationLogStore.h"
#include "Features/EdgeSnap/EdgeSnapAssignments.h"
#include "Features/Shortcuts/ShortcutJson.h"
#include "Features/Updates/AppUpdateService.h"
#include "Features/Updates/SoftwareUpdater.h"
#include "Preferences/PreferencesStore.h"
#include "Preferences/StoredKeys.h"
#include "Shared/NotificationCenter.h"
#include "Shared/SettingsIniFormat.h"
#include "Shared/SettingsUserDefaults.h"
#include "Shared/VirtualScheduler.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

namespace Vorazar::Testing {
namespace {

// Used both as a stored date and as the clock of the animation log, so no comparison depends on
// the time of the run. It is in UTC and has whole seconds, so neither a time zone nor milliseconds
// enter into it.
const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);

// One launch over a domain: the store, the updater, the update service and the animation log, as
// the application makes them.
struct Launch {
    // The same domain goes to all four services, so a key written through one of them can be seen
    // by the others, as in the running application.
    explicit Launch(UserDefaults &domain)
        : defaults(domain)
        , store(domain, notifications)
        , updater(SoftwareUpdater::Options{.defaults = &domain})
        , updates(domain, AppBundleInfo{}, true, {})
        , animationLog(domain, [] { return when; }, {})
    {
    }
    // Held by reference: the domain has to outlive the Launch, so the tests declare it first.
    UserDefaults &defaults;
    // Has to stay declared above the store: members are constructed in the order of declaration,
    // and the store is constructed with this object.
    NotificationCenter notifications;
    PreferencesStore store;
    SoftwareUpdater updater;
    AppUpdateService updates;
    AnimationLogStore animationLog;
};

// Ties a key to the service that owns it. Both functions take the Launch as an argument instead of
// capturing one, so the same row can write in the first launch and read in the next.
struct Row {
    QString key;
    // Has to change what read returns; the read-back test fails a row whose value is the same
    // before and after the write.
    std::function<void(Launch &)> write; // a value that is not the key's default
    // Returns a QVariant so that values of different types can be kept in one list and compared
    // with ==. Structured values go through toString for that.
    std::function<QVariant(Launch &)> read; // as its service reads it
};

// A row for each key a service reads or writes.
QList<Row> rows()
{
    QList<Row> rows;
    // The rows come from the list of settings, so a setting added there gets its row without a
    // change here. Negating the default gives the one boolean that differs from it.
    for (const BooleanSetting setting : allBooleanSettings) {
        rows.append({settingKey(setting),
                     [setting](Launch &l) { l.store.setting(setting) = !PreferencesStore::defaultValue(setting); },
                     [setting](Launch &l) { return QVariant(l.store.setting(setting).value()); }});
    }
    // An offset from the default cannot equal the default, whatever that is: a default of 1 is
    // written as 3.5. The lambdas capture the setting by value because the rows outlive the loop.
    for (const NumericSetting setting : allNumericSettings) {
        rows.append({settingKey(setting),
                     [setting](Launch &l) { l.store.setting(setting) = PreferencesStore::defaultValue(setting) + 2.5; },
                     [setting](Launch &l) { return QVariant(l.store.setting(setting).value()); }});
    }
    // Builds a write that goes straight to the domain, for keys that have no setter to call here.
    // The key and the value are captured by copy, since the returned lambda outlives the
    // references passed in.
    const auto stored = [](const QString &key, const QVariant &value) {
        return [key, value](Launch &l) { ASSERT_TRUE(l.defaults.set(key, value)); };
    };
    rows += QList<Row>{
        {"onboardingResumeChapter", [](Launch &l) { l.store.onboardingResumeChapter = QStringLiteral("tiling"); },
         [](Launch &l) { return QVariant(l.store.onboardingResumeChapter.value().value_or(QString())); }},
        {"snapIslandConfiguration",
         [](Launch &l) {
             // One member is changed and the others stay at their defaults; the read compares the
             // text of the whole configuration, so a change in any member that text shows would be
             // noticed as well.
             SnapIslandConfiguration island;
             island.tileScale = 1.25;
             l.store.snapIslandConfiguration = island;
         },
         [](Launch &l) { return QVariant(toString(l.store.snapIslandConfiguration.value())); }},
        {"edgeSnapAssignments",
         [](Launch &l) {
             EdgeSnapAssignments assignments;
             assignments.setAssignment(EdgeSnapZone::top, EdgeSnapZoneAssignment::off());
             l.store.edgeSnapAssignments = assignments;
         },
         [](Launch &l) { return QVariant(toString(l.store.edgeSnapAssignments.value())); }},
        {"switcherPriorityApps",
         [](Launch &l) {
             // The read takes value(0), which gives a default-constructed entry for an empty list,
             // so it can also run before the write.
             l.store.addSwitcherPriorityApps({{QStringLiteral("org.example.editor"), QStringLiteral("E")}});
         },
         [](Launch &l) { return QVariant(toString(l.store.switcherPriorityApps.value().value(0))); }},
        {"shortcuts",
         [](Launch &l) {
             // The read uses at(), also before the write, so this row needs an action that has a
             // binding in the default table.
             l.store.setShortcut(ShortcutDefinition{7, 0x1C0000}, WindowAction::center);
         },
         [](Launch &l) { return QVariant(l.store.shortcuts.value().at(WindowAction::center).toString()); }},
        {"commandShortcuts",
         [](Launch &l) {
             // As with center above, the command has to be bound by default, because the read
             // looks it up before anything is written.
             l.store.setShortcut(ShortcutDefinition{12, 0x120000}, ShortcutCommand::quitApp);
         },
         [](Launch &l) { return QVariant(l.store.commandShortcuts.value().at(ShortcutCommand::quitApp).toString()); }},
        {"shortcutsKnownActions", [](Launch &l) { l.store.setShortcut(std::nullopt, WindowAction::hideAll); },
         [](Launch &l) { return QVariant(l.store.shortcuts.value().contains(WindowAction::hideAll)); }},
        {"shortcutKnownCommands", [](Launch &l) { l.store.setShortcut(std::nullopt, ShortcutCommand::switcher9); },
         [](Launch &l) { return QVariant(l.store.commandShortcuts.value().contains(ShortcutCommand::switcher9)); }},
        {"analyticsDiscardRequired", [](Launch &l) { l.store.setAnalyticsDiscardRequired(true); },
         [](Launch &l) { return QVariant(l.store.analyticsDiscardRequired()); }},
        {SoftwareUpdater::checksKey, [](Launch &l) { ASSERT_TRUE(l.updater.setAutomaticallyChecksForUpdates(false)); },
         [](Launch &l) { return QVariant(l.updater.automaticallyChecksForUpdates().value()); }},
        {SoftwareUpdater::downloadsKey,
         [](Launch &l) { ASSERT_TRUE(l.updater.setAutomaticallyDownloadsUpdates(true)); },
         [](Launch &l) { return QVariant(l.updater.automaticallyDownloadsUpdates().value()); }},
        // Written by the updater after a check, which needs a server.
        {SoftwareUpdater::lastCheckKey, stored(SoftwareUpdater::lastCheckKey, when),
         [](Launch &l) {
             // With no stored date this is a null QDateTime, which differs from the date the row
             // writes, so the check for a changed value holds.
             return QVariant(l.defaults.dateForKey(SoftwareUpdater::lastCheckKey).value_or(QDateTime()));
         }},
        {AppUpdateService::channelKey, [](Launch &l) { l.updates.selectChannel(UpdateChannel::beta); },
         [](Launch &l) { return QVariant(rawValue(l.updates.channel.value())); }},
        {AnimationLogStore::clearedThroughKey, [](Launch &l) { l.animationLog.clear(); },
         [](Launch &l) { return QVariant(l.animationLog.clearedThrough.value().value_or(QDateTime())); }},
        // Read by the application controller and the settings window through these typed reads.
        {StoredKeys::onboardingCompletionPending, stored(StoredKeys::onboardingCompletionPending, true),
         [](Launch &l) { return QVariant(l.defaults.boolForKey(StoredKeys::onboardingCompletionPending)); }},
        {StoredKeys::settingsSelection, stored(StoredKeys::settingsSelection, "tiling"),
         [](Launch &l) {
             return QVariant(l.defaults.stringForKey(StoredKeys::settingsSelection).value_or(QString()));
         }},
    };
    return rows;
}

// An in-memory domain that records every key read or written.
class KeyRecordingDefaults final : public UserDefaults {
public:
    std::set<QString> touched() const { return m_touched; }

protected:
    // The key is recorded before the lookup, so a key that is read but was never stored counts as
    // touched too. A missing key gives an invalid QVariant.
    QVariant storedValue(const QString &key) const override
    {
        m_touched.insert(key);
        return m_stored.value(key);
    }
    void storeValue(const QString &key, const QVariant &value) override
    {
        m_touched.insert(key);
        m_stored.insert(key, value);
    }
    // A removal counts as a touch: a service that only ever clears a key still has to have it
    // declared.
    void removeStoredValue(const QString &key) override
    {
        m_touched.insert(key);
        m_stored.remove(key);
    }
    // Listing the keys records nothing, because it asks for no particular key.
    QStringList storedKeyList() const override { return m_stored.keys(); }

private:
    // Mutable because storedValue is const and still has to record the read.
    mutable std::set<QString> m_touched;
    QVariantMap m_stored;
};

// Covers the direction from services to declarations. That each declaration also has a row is
// checked by the read-back test below.
TEST(StoredKeys, EveryKeyAServiceReadsOrWritesIsDeclaredOnce)
{
    KeyRecordingDefaults domain;
    {
        // The inner scope ends the launch before the keys are checked, so reads and writes made in
        // construction, by the rows and in destruction are all recorded.
        Launch launch(domain);
        for (const Row &row : rows())
            row.write(launch);
    }
    for (const QString &key : domain.touched())
        EXPECT_TRUE(StoredKeys::find(key)) << key.toStdString() << " is read or written but not declared";
    // The set drops repeats: names a, b, a give a set of 2 against a list of 3, and the sizes
    // differ.
    const QStringList names = StoredKeys::names();
    EXPECT_EQ(std::set<QString>(names.begin(), names.end()).size(), std::size_t(names.size())) << "declared twice";
    // The store's own list has to agree with the declarations that name the store as reader, so a
    // key added to only one of them fails here.
    EXPECT_EQ(PreferencesStore::storedKeys(), StoredKeys::names(StoredKey::Reader::store));
}

// What a declaration says its reader takes, read from the domain as written.
bool readsAsDeclared(UserDefaults &defaults, const StoredKey &key)
{
    // Each case returns, so the false at the end is reached only by a value outside the
    // enumerators handled here.
    switch (key.reads) {
    case StoredKey::Reads::flag:
        return defaults.readFlag(key.name, {}).has_value();
    case StoredKey::Reads::number:
        return defaults.readNumber(key.name, {}).has_value();
    case StoredKey::Reads::text:
        return defaults.stringForKey(key.name).has_value();
    case StoredKey::Reads::date:
        return defaults.readDate(key.name, {}).has_value();
    case StoredKey::Reads::json: {
        // A missing value becomes empty text, which does not parse, so it counts as unreadable. A
        // bare JSON string or number is refused too: the root has to be an object or an array.
        QJsonParseError error;
        const QJsonDocument json =
            QJsonDocument::fromJson(defaults.stringForKey(key.name).value_or("").toUtf8(), &error);
        return error.error == QJsonParseError::NoError && (json.isObject() || json.isArray());
    }
    }
    return false;
}

TEST(StoredKeys, EveryDeclaredKeyReadsBackAsWrittenAndAsDeclared)
{
    const QList<Row> table = rows();
    // Exactly one row: zero would leave the key untested. Together with the loop after it, this
    // makes rows and declarations match one to one.
    for (const StoredKey &key : StoredKeys::all()) {
        EXPECT_EQ(std::count_if(table.begin(), table.end(), [&](const Row &row) { return row.key == key.name; }), 1)
            << key.name.toStdString() << " has no row of its own";
    }
    for (const Row &row : table)
        EXPECT_TRUE(StoredKeys::find(row.key)) << row.key.toStdString() << " is not declared";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("app.vorazar.Test.ini"));
    // Filled in the order of the table, so written[i] belongs to table[i] in the second launch.
    QList<QVariant> written;
    {
        // The first launch and its domain end with this scope, before the file is opened again.
        // The launch is declared after the domain and so is destroyed before it.
        SettingsUserDefaults domain(path);
        Launch first(domain);
        for (const Row &row : table) {
            SCOPED_TRACE(row.key.toStdString());
            const QVariant before = row.read(first);
            row.write(first);
            // Read straight after its own write, while later rows have yet to run. If a later row
            // disturbed this key, the comparison in the second launch would show it: the row that
            // unbinds hideAll must leave the binding of center as written.
            written.append(row.read(first));
            // Without this a write that did nothing would pass, because the default would read
            // back equal in the second launch.
            EXPECT_NE(written.last(), before) << "not its default";
        }
        ASSERT_TRUE(domain.synchronize());
    }
    SettingsUserDefaults domain(path, {.keys = StoredKeys::names()});
    Launch next(domain);
    EXPECT_FALSE(domain.storedValuesDamaged());
    for (qsizetype i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].key.toStdString());
        EXPECT_EQ(table[i].read(next), written[i]);
        // An undeclared key has already been reported above; the guard keeps the null pointer from
        // being used.
        if (const StoredKey *key = StoredKeys::find(table[i].key)) {
            // Tells a value that is really in the domain from a default that the service supplies.
            EXPECT_TRUE(domain.hasStoredValue(key->name)) << "written";
            EXPECT_TRUE(readsAsDeclared(domain, *key)) << domain.objectForKey(key->name).toString().toStdString();
        }
    }
    // Asked a second time because each key has now been read through its service and as declared,
    // and those reads must not have found damage either.
    EXPECT_FALSE(domain.storedValuesDamaged());
}

// Every declared key stored at a value no reader of it can take is told at the launch that finds
// it, whichever service reads it and whenever it does (the settings window and the animation log
// read theirs when they open): the file is kept aside and the note names the key. The application
// makes the store first; nothing else reads here.
TEST(StoredKeys, AValueNoReaderOfTheKeyTakesIsToldAtLaunch)
{
    // Gives for each kind of reader a raw INI value it cannot take. Almost any characters would
    // pass as text, so that case uses the notation in which QSettings writes a QRect. The JSON
    // case is an object that is never closed.
    const auto unreadable = [](StoredKey::Reads reads) -> QByteArray {
        switch (reads) {
        case StoredKey::Reads::flag:
            return "maybe";
        case StoredKey::Reads::number:
            return "wide";
        case StoredKey::Reads::date:
            return "never";
        case StoredKey::Reads::text:
            return "@Rect(1 2 3 4)"; // no text
        case StoredKey::Reads::json:
            return "{";
        }
        return {};
    };
    // Each key gets a directory and a file of its own, so damage found in one key cannot stand in
    // for another. For launchAtLogin, a flag, the last line of the file is launchAtLogin=maybe.
    for (const StoredKey &key : StoredKeys::all()) {
        SCOPED_TRACE(key.name.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("app.vorazar.Test.ini"));
        writeFile(path,
                  "[General]\nhasCompletedOnboarding=true\n" + key.name.toUtf8() + '=' + unreadable(key.reads) + '\n');
        // The scheduler and the list of notices are declared before the domain, which holds a
        // pointer to one and a callback that refers to the other, so both outlive it.
        VirtualScheduler scheduler;
        QList<SettingsFileNotice> notices;
        SettingsUserDefaults domain(path,
                                    {.scheduler = &scheduler,
                                     .now = [] { return when; },
                                     .tell = [&notices](const SettingsFileNotice &notice) { notices.append(notice); },
                                     .keys = StoredKeys::names()});
        NotificationCenter notifications;
        const PreferencesStore store(domain, notifications);
        // Runs what the domain has put off on the virtual scheduler, without real waiting; the
        // notices are counted only after this.
        scheduler.runDue();
        EXPECT_TRUE(domain.storedValuesDamaged());
        EXPECT_EQ(notices.size(), 1);
        // The count is an EXPECT, so a failure is reported and the loop goes on to the remaining
        // keys; this keeps front() from being called on an empty list.
        if (notices.isEmpty())
            continue;
        EXPECT_EQ(notices.front().kind, SettingsFileNotice::Kind::keptAside);
        // The quotes are part of the search: without them "shortcuts" would also be found in a
        // notice about "shortcutsKnownActions".
        EXPECT_TRUE(notices.front().text.contains(u'"' + key.name + u'"')) << notices.front().text.toStdString();
    }
}

// A key kept in part, stored damaged in a part: what reads of it is in force at the launch that
// finds it, and is written back, so the next launch reads it too.
TEST(StoredKeys, EveryKeyKeptInPartKeepsWhatReadsAcrossTwoLaunches)
{
    struct Sample {
        QString key;
        QVariantMap stored; // the key damaged in a part, and what it needs beside it
        std::function<void(const PreferencesStore &)> expectKept;
    };
    // Adds one member to an encoded JSON object and keeps the others, which turns a good value
    // into one damaged in a single part. A member of the same name would be replaced.
    const auto withMember = [](const QByteArray &object, const QString &name, const QJsonValue &value) {
        QJsonObject json = QJsonDocument::fromJson(object).object();
        json.insert(name, value);
        return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    };
    // Generic so that it takes both tables, the one of window actions and the one of commands;
    // rawValue gives the name under which each target is stored.
    const auto table = [](const auto &bindings) {
        QList<ShortcutJson::Entry> entries;
        for (const auto &[target, binding] : bindings)
            entries.append({rawValue(target), binding});
        return ShortcutJson::encodeTable(entries);
    };
    // No key of the key table has code 52, so a binding on it cannot be read. The modifiers,
    // 0xC0000, are the 786432 used in the other tests of unreadable tables.
    const QJsonObject noKey{{"keyCode", 52}, {"modifiers", 0xC0000}};
    EdgeSnapAssignments assignments;
    assignments.setAssignment(EdgeSnapZone::left, EdgeSnapZoneAssignment::layout(WindowAction::leftThird));
    // The default table less one action. The sample that uses it lists hideAll as known, so its
    // absence has to be read as a binding taken away and not as a new action to be given its
    // default.
    WindowActionShortcuts withoutHideAll = PreferencesStore::defaultShortcuts();
    withoutHideAll.erase(WindowAction::hideAll);
    CommandShortcuts withoutSwitcher9 = defaultCommandShortcuts();
    withoutSwitcher9.erase(ShortcutCommand::switcher9);
    const QList<Sample> samples{
        {"edgeSnapAssignments",
         {{"edgeSnapAssignments", withMember(assignments.encodeJson().value(), "warp", "off")}},
         [assignments](const PreferencesStore &store) {
             EXPECT_EQ(toString(store.edgeSnapAssignments.value()), toString(assignments));
         }},
        {"shortcuts",
         {{"shortcuts",
           withMember(table(WindowActionShortcuts{{WindowAction::center, {7, 0x1C0000}}}), "rightHalf", noKey)},
          {"shortcutsKnownActions", R"(["center","rightHalf"])"}},
         [](const PreferencesStore &store) {
             // This binding is not the default of center, so finding it shows that the stored
             // entry was kept when the one beside it could not be read.
             EXPECT_EQ(store.shortcuts.value().at(WindowAction::center), (ShortcutDefinition{7, 0x1C0000}));
         }},
        {"commandShortcuts",
         {{"commandShortcuts",
           withMember(table(CommandShortcuts{{ShortcutCommand::quitApp, {12, 0x120000}}}), "quitApp2", noKey)}},
         [](const PreferencesStore &store) {
             EXPECT_EQ(store.commandShortcuts.value().at(ShortcutCommand::quitApp), (ShortcutDefinition{12, 0x120000}));
         }},
        {"shortcutsKnownActions",
         {{"shortcuts", QString::fromUtf8(table(withoutHideAll))}, {"shortcutsKnownActions", R"(["hideAll","warp"])"}},
         [](const PreferencesStore &store) { EXPECT_FALSE(store.shortcuts.value().contains(WindowAction::hideAll)); }},
        {"shortcutKnownCommands",
         {{"commandShortcuts", QString::fromUtf8(table(withoutSwitcher9))},
          {"shortcutKnownCommands", R"(["switcher9","warp"])"}},
         [](const PreferencesStore &store) {
             EXPECT_FALSE(store.commandShortcuts.value().contains(ShortcutCommand::switcher9));
         }},
    };
    // Makes a sample compulsory: declaring another key as kept in part fails here until one is
    // added above.
    for (const StoredKey &key : StoredKeys::all()) {
        if (key.keptInPart) {
            EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [&](const Sample &s) { return s.key == key.name; }))
                << key.name.toStdString() << " has no sample";
        }
    }
    for (const Sample &sample : samples) {
        SCOPED_TRACE(sample.key.toStdString());
        const StoredKey *declared = StoredKeys::find(sample.key);
        EXPECT_TRUE(declared && declared->keptInPart) << "declared kept in part";
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("app.vorazar.Test.ini"));
        // A copy, because the samples are const and the file needs one more key than the sample
        // holds.
        QVariantMap stored = sample.stored;
        stored.insert(settingKey(BooleanSetting::hasCompletedOnboarding), QStringLiteral("true"));
        writeFile(path, SettingsIniFormat::write(stored));
        // The file is written once, before this loop, so the second pass reads whatever the first
        // launch left in it. Nothing here synchronizes the domain: writing the repaired value back
        // is up to the launch itself.
        for (const char *launch : {"the launch that finds it", "the next launch"}) {
            SCOPED_TRACE(launch);
            SettingsUserDefaults domain(path, {.keys = StoredKeys::names()});
            NotificationCenter notifications;
            const PreferencesStore store(domain, notifications);
            sample.expectKept(store);
            // Damage has to be reported in the first pass and be gone in the second, which shows
            // that the value written back reads whole. The string_view makes this a comparison of
            // characters, where == on two char pointers would compare addresses.
            EXPECT_EQ(domain.storedValuesDamaged(), std::string_view(launch) == "the launch that finds it");
        }
    }
}

} // namespace
} // namespace Vorazar::Testing
