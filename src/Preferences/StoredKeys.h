#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace Vorazar {

class UserDefaults;

// One key of the settings file, declared once: its name, how its reader takes it, whether a
// damaged value is kept in part, and what its reader uses in place of one it cannot take.
struct StoredKey {
    enum class Reads {
        flag, // true or false
        number,
        text,
        date, // a typed date and time
        json, // JSON text: an object or an array
    };
    // The service that reads it.
    enum class Reader {
        store, // PreferencesStore
        updater, // SoftwareUpdater, read by AppUpdateService too
        updateService, // AppUpdateService
        application, // AppController
        settingsWindow, // SettingsRootView
        animationLog, // AnimationLogStore
    };
    QString name;
    Reads reads = Reads::text;
    Reader reader = Reader::store;
    // Its reader keeps the parts of a damaged value that read and names the rest; after damage the
    // value in force is written back (PreferencesStore::keepWhatDamageDecided), so the next launch
    // reads what this one did.
    bool keptInPart = false;
    // What its reader uses in place of a value it cannot take, as the note says (StoredKeys::readEach);
    // the store says it itself for its own keys.
    QString usedInstead = {};
};

// Every key a service reads or writes in the settings file, each declared here and nowhere else:
// the store's keys (PreferencesStore::storedKeys), the keys kept in part, the keys a joined line
// is checked for (settingsFileKeys) and the read-back test's rows are made from it. A new key is
// added here, in one step.
namespace StoredKeys {

// The names no other table holds: the boolean and numeric settings are named by settingKey, and
// the updater, the update service and the animation log name their own.
inline const QString onboardingResumeChapter = QStringLiteral("onboardingResumeChapter");
inline const QString snapIslandConfiguration = QStringLiteral("snapIslandConfiguration");
inline const QString switcherPriorityApps = QStringLiteral("switcherPriorityApps");
inline const QString edgeSnapAssignments = QStringLiteral("edgeSnapAssignments");
inline const QString analyticsDiscardRequired = QStringLiteral("analyticsDiscardRequired");
inline const QString shortcuts = QStringLiteral("shortcuts");
inline const QString commandShortcuts = QStringLiteral("commandShortcuts");
inline const QString shortcutsKnownActions = QStringLiteral("shortcutsKnownActions");
inline const QString shortcutKnownCommands = QStringLiteral("shortcutKnownCommands");
// The page the settings window shows.
inline const QString settingsSelection = QStringLiteral("vorazar.settings.selection");
// Set while onboarding has finished but its completion event has not been sent yet.
inline const QString onboardingCompletionPending = QStringLiteral("analyticsOnboardingCompletionPending");

const QList<StoredKey> &all();
// The names, in declaration order; of one reader.
QStringList names();
QStringList names(StoredKey::Reader reader);
// None where `name` is not declared.
const StoredKey *find(const QString &name);
// Reads every declared key of a reader other than the store (which reads its own as it loads) as
// its declaration says, through the reads that tell (UserDefaults::readFlag and the others): a
// stored value no reader of the key can take is told at launch as damage of the file, whether or
// not its reader reads it then (the settings window and the animation log read theirs when they
// open). The store calls it as it loads.
void readEach(UserDefaults &defaults);

} // namespace StoredKeys

} // namespace Vorazar
