// Every key a service reads from the settings file, written through the file's domain at a value
// that is not its default, reads back equal after a launch, through the reader that service uses.

#include "Features/Updates/SoftwareUpdater.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/NotificationCenter.h"
#include "Shared/SettingsUserDefaults.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>

namespace Vorazar::Testing {
namespace {

// One launch: the file's domain, the store and the updater, as the application makes them.
struct Launch {
    explicit Launch(const QString &path)
        : defaults(path)
        , store(defaults, notifications)
        , updater(SoftwareUpdater::Options{.defaults = &defaults})
    {
    }
    SettingsUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore store;
    SoftwareUpdater updater;
};

TEST(StoredValuesReadBack, EveryKeyAServiceReadsReadsBackAsWritten)
{
    struct Row {
        QString key;
        std::function<void(Launch &)> write; // a value that is not the key's default
        std::function<QVariant(Launch &)> read; // as its service reads it
    };
    QList<Row> rows;
    for (const BooleanSetting setting : allBooleanSettings) {
        rows.append({settingKey(setting),
                     [setting](Launch &l) { l.store.setting(setting) = !PreferencesStore::defaultValue(setting); },
                     [setting](Launch &l) { return QVariant(l.store.setting(setting).value()); }});
    }
    for (const NumericSetting setting : allNumericSettings) {
        rows.append({settingKey(setting),
                     [setting](Launch &l) { l.store.setting(setting) = PreferencesStore::defaultValue(setting) + 2.5; },
                     [setting](Launch &l) { return QVariant(l.store.setting(setting).value()); }});
    }
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const auto stored = [](const QString &key, const QVariant &value) {
        return [key, value](Launch &l) { ASSERT_TRUE(l.defaults.set(key, value)); };
    };
    rows += QList<Row>{
        {"onboardingResumeChapter", [](Launch &l) { l.store.onboardingResumeChapter = QStringLiteral("tiling"); },
         [](Launch &l) { return QVariant(l.store.onboardingResumeChapter.value().value_or(QString())); }},
        {"snapIslandConfiguration",
         [](Launch &l) {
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
             l.store.addSwitcherPriorityApps({{QStringLiteral("org.example.editor"), QStringLiteral("E")}});
         },
         [](Launch &l) { return QVariant(toString(l.store.switcherPriorityApps.value().value(0))); }},
        {"shortcuts",
         [](Launch &l) {
             l.store.setShortcut(ShortcutDefinition{7, 0x1C0000}, WindowAction::center);
         },
         [](Launch &l) { return QVariant(l.store.shortcuts.value().at(WindowAction::center).toString()); }},
        {"commandShortcuts",
         [](Launch &l) {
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
        // Read by the updater, the update service, the application controller, the settings
        // window and the animation log through these typed reads.
        {SoftwareUpdater::lastCheckKey, stored(SoftwareUpdater::lastCheckKey, when),
         [](Launch &l) {
             return QVariant(l.defaults.dateForKey(SoftwareUpdater::lastCheckKey).value_or(QDateTime()));
         }},
        {"updateChannel", stored("updateChannel", "beta"),
         [](Launch &l) { return QVariant(l.defaults.stringForKey("updateChannel").value_or(QString())); }},
        {"analyticsOnboardingCompletionPending", stored("analyticsOnboardingCompletionPending", true),
         [](Launch &l) { return QVariant(l.defaults.boolForKey("analyticsOnboardingCompletionPending")); }},
        {"vorazar.settings.selection", stored("vorazar.settings.selection", "tiling"),
         [](Launch &l) { return QVariant(l.defaults.stringForKey("vorazar.settings.selection").value_or(QString())); }},
        {"animationDiagnostics.clearedThrough", stored("animationDiagnostics.clearedThrough", when),
         [](Launch &l) {
             return QVariant(l.defaults.dateForKey("animationDiagnostics.clearedThrough").value_or(QDateTime()));
         }},
    };

    // Every key the store reads has its row: one it gains is read back here or this fails.
    for (const QString &key : PreferencesStore::storedKeys()) {
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row &row) { return row.key == key; }))
            << key.toStdString() << " has no row";
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("app.vorazar.Test.ini"));
    QList<QVariant> written;
    {
        Launch first(path);
        for (const Row &row : rows) {
            SCOPED_TRACE(row.key.toStdString());
            const QVariant before = row.read(first);
            row.write(first);
            written.append(row.read(first));
            EXPECT_NE(written.last(), before) << "not its default";
        }
        ASSERT_TRUE(first.defaults.synchronize());
    }
    Launch next(path);
    EXPECT_FALSE(next.defaults.storedValuesDamaged());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].key.toStdString());
        EXPECT_EQ(rows[i].read(next), written[i]);
    }
}

} // namespace
} // namespace Vorazar::Testing
