#pragma once

#include "Features/EdgeSnap/EdgeSnapAssignments.h"
#include "Features/EdgeSnap/EdgeSnapConfiguration.h"
#include "Features/Settings/SettingKeyPath.h"
#include "Features/Settings/SettingsSection.h"
#include "Features/Shortcuts/ShortcutBindingConflict.h"
#include "Features/Shortcuts/ShortcutChange.h"
#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Features/WindowSwitcher/SwitcherPriorityApp.h"
#include "Preferences/StoredKeys.h"
#include "Shared/Published.h"
#include "Shared/Signal.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <set>

namespace Vorazar {

class NotificationCenter;
class UserDefaults;

namespace Platform {
class KeyboardLayout;
}

// Every user setting of the system, one published property each. The user-defaults key of a
// setting is its property name. The store neither validates nor clamps: it holds what it was given
// or read, and each consumer guards its own use.
//
// Construction registers the defaults and reads every key once (no write). From then on every
// assignment, also of an equal value, publishes (objectWillChange, then the property's
// subscribers, then the field takes the value) and then writes the one key at once. A structured
// value that cannot be encoded is not written, so the previous stored value stays. Every stored
// value that cannot be read, whole or in part (a binding that does not decode, a name this version
// does not know), is logged at load with what is used instead and reported to the domain as damage
// of the file (UserDefaults::reportDamagedValue): kept aside whole with it and told once. The
// parts of a shortcut table that read are kept; the rest take their defaults.
//
// The shortcut tables are the exception: they are written by their own operations, both at once,
// and each operation that changes them then posts shortcutsDidChangeNotification with the store
// as sender. Loading them is the one part of construction that writes (see loadShortcutTables).
// Tables built from defaults because the stored values could not be read are never written over
// the stored ones: a change is made among those once they read (see adoptStoredShortcutTables).
//
// Main thread only. Exactly one store per process, made by the application controller.
class PreferencesStore final {
public:
    // Reads through `defaults`; posts on `notifications`. Both must outlive the store. The
    // keyboard layout (none: no layout characters) decides which keys application menu commands
    // share, for the collision checks of the shortcut tables.
    PreferencesStore(UserDefaults &defaults, NotificationCenter &notifications,
                     const Platform::KeyboardLayout *keyboardLayout = nullptr);
    PreferencesStore(const PreferencesStore &) = delete;
    PreferencesStore &operator=(const PreferencesStore &) = delete;

    UserDefaults &defaults() const { return m_defaults; }

    // Sent before any setting changes; views observe the whole store through it.
    Signal<> &objectWillChange() { return m_objectWillChange; }

private:
    // Declared before the settings: each of them announces its changes on this signal.
    UserDefaults &m_defaults;
    NotificationCenter &m_notifications;
    QSet<QString> m_refusedKeys; // told the user, not stored since
    const Platform::KeyboardLayout *m_keyboardLayout;
    Signal<> m_objectWillChange;

public:
    // The settings, in declaration order. Each starts empty here and is loaded by the constructor.
    Published<bool> masterEnabled{{}, &m_objectWillChange};
    Published<bool> edgeSnapEnabled{{}, &m_objectWillChange};
    Published<bool> edgeSnapAnywhereWithOption{{}, &m_objectWillChange};
    Published<bool> edgeSnapRestoresSizeOnDragAway{{}, &m_objectWillChange};
    Published<SnapIslandConfiguration> snapIslandConfiguration{{}, &m_objectWillChange};
    Published<bool> snapIslandOnlyNotchedDisplays{{}, &m_objectWillChange};
    Published<bool> snapIslandEnabled{{}, &m_objectWillChange};
    Published<bool> snapIslandOnlyNearNotch{{}, &m_objectWillChange};
    Published<bool> commandTabEnabled{{}, &m_objectWillChange};
    Published<bool> dockPreviewEnabled{{}, &m_objectWillChange};
    Published<bool> flickDockEnabled{{}, &m_objectWillChange};
    Published<bool> aeroShakeEnabled{{}, &m_objectWillChange};
    Published<bool> missionControlEnabled{{}, &m_objectWillChange};
    Published<bool> appExposeRestoreWindows{{}, &m_objectWillChange};
    Published<bool> switcherIncludesOtherSpaces{{}, &m_objectWillChange};
    Published<bool> switcherLargeAppIcons{{}, &m_objectWillChange};
    Published<bool> switcherAppColorTint{{}, &m_objectWillChange};
    Published<bool> switcherAppNameFirst{{}, &m_objectWillChange};
    Published<bool> switcherFullWindowPreview{{}, &m_objectWillChange};
    Published<QList<SwitcherPriorityApp>> switcherPriorityApps{{}, &m_objectWillChange};
    Published<bool> dockPreviewIncludesOtherSpaces{{}, &m_objectWillChange};
    Published<bool> dockPreviewFinderDisks{{}, &m_objectWillChange};
    Published<bool> dockPreviewSwapsMinimizedWindowClicks{{}, &m_objectWillChange};
    Published<bool> dockPreviewFullWindowPreview{{}, &m_objectWillChange};
    Published<double> snapGap{{}, &m_objectWillChange}; // points
    Published<double> maximumTiledWindows{{}, &m_objectWillChange}; // windows
    Published<double> edgeThreshold{{}, &m_objectWillChange}; // points
    Published<double> edgeCornerZoneSize{{}, &m_objectWillChange}; // percent of a side edge
    Published<EdgeSnapAssignments> edgeSnapAssignments{{}, &m_objectWillChange};
    Published<double> dockHoverDelay{{}, &m_objectWillChange}; // seconds
    Published<double> shakeSensitivity{{}, &m_objectWillChange}; // factor
    Published<bool> windowAnimationsEnabled{{}, &m_objectWillChange};
    Published<double> windowAnimationDuration{{}, &m_objectWillChange}; // seconds
    Published<bool> preferNativeWindowTiling{{}, &m_objectWillChange};
    Published<bool> cycleSplitWidthsWithArrowShortcuts{{}, &m_objectWillChange};
    Published<bool> launchAtLogin{{}, &m_objectWillChange};
    Published<bool> openSettingsAtLaunch{{}, &m_objectWillChange};
    Published<bool> hasCompletedOnboarding{{}, &m_objectWillChange};
    Published<bool> onboardingReturnsToSettings{{}, &m_objectWillChange};
    // The raw name of an onboarding chapter; none removes the stored key.
    Published<std::optional<QString>> onboardingResumeChapter{{}, &m_objectWillChange};
    Published<bool> analyticsEnabled{{}, &m_objectWillChange};
    Published<bool> analyticsDiagnosticsEnabled{{}, &m_objectWillChange};

    // The shortcut tables, last. They are published without a change handler: their own
    // operations below write them.
    Published<CommandShortcuts> commandShortcuts{{}, &m_objectWillChange};
    Published<WindowActionShortcuts> shortcuts{{}, &m_objectWillChange};
    // The one pending undoable change (the conflict banner shows it).
    Published<std::optional<ShortcutChange>> lastShortcutChange{{}, &m_objectWillChange};

    // The simple settings by reference, for catalogs, bindings and the restore tables.
    Published<bool> &setting(BooleanSetting setting);
    const Published<bool> &setting(BooleanSetting setting) const;
    Published<double> &setting(NumericSetting setting);
    const Published<double> &setting(NumericSetting setting) const;

    // edgeThreshold, edgeCornerZoneSize / 100 and edgeSnapAssignments, unclamped.
    EdgeSnapConfiguration edgeSnapConfiguration() const;

    // --- Defaults and restore ---

    struct RegisteredDefault {
        QString key;
        QVariant value; // bool or double
    };
    // The 37 registered defaults in registration order: 30 booleans and 7 numbers.
    static const QList<RegisteredDefault> &registeredDefaults();
    // Every key the store reads from the domain: those StoredKeys declares the store's.
    static const QStringList &storedKeys();
    // The simple settings a restore of everything resets: 28 booleans and the 7 numbers. The
    // login-item state and the onboarding progress are not among them.
    static const QList<BooleanSetting> &booleanSettings();
    static const QList<NumericSetting> &numericSettings();

    // The registered default of a setting of booleanSettings() or numericSettings() (a percent
    // for edgeCornerZoneSize, as stored). The three booleans outside the table answer their
    // fresh-install value, false.
    static bool defaultValue(BooleanSetting setting);
    static double defaultValue(NumericSetting setting);

    // Restores the settings of one settings page: its feature's switch and options, its tuning
    // (with the shared gap on the layouts, tiling and Edge Snap pages) and the page's extras.
    // Touches neither masterEnabled, the login item, the onboarding progress nor another page.
    void restoreDefaults(SettingsSection section);
    // Every simple setting of the tables, the structured settings and the shortcut bindings.
    void restoreAllDefaults();

    // The onboarding opens at a launch: an interrupted one resumes, and one not finished opens
    // where the file's own line says so or is missing from a file that is not damaged. Settings
    // that could not be read say nothing of it; a damaged file without a readable line of it
    // counts as finished, and that is written, so that the next launch does the same.
    bool onboardingDueAtLaunch() const;

    // Local analytics data must be erased before the analytics client may start again. Neither
    // published nor registered: read from and written to user defaults at once.
    bool analyticsDiscardRequired() const;
    void setAnalyticsDiscardRequired(bool required);
    // Puts every action and command binding back to its default.
    void restoreAllShortcutDefaults();

    // --- Shortcut bindings ---

    // Posted after both shortcut tables were written by a change, an undo, a preset or the reset;
    // never by a dismiss nor at load.
    static inline const QString shortcutsDidChangeNotification = QStringLiteral("VorazarShortcutsDidChange");

    // The 31 default window-action bindings.
    static const WindowActionShortcuts &defaultShortcuts();
    // A preset's window-action bindings.
    static const WindowActionShortcuts &presetShortcuts(ShortcutPreset preset);

    // Gives the action the normalised binding (none clears it). Every other action with the exact
    // combination and every command it collides with (the switcher's holding modifiers counted)
    // loses its binding. Recorded as the pending change.
    void setShortcut(const std::optional<ShortcutDefinition> &shortcut, WindowAction action);
    // The same for a command. Giving a launch command a binding that changes the holding
    // modifiers also clears the bindings that then collide while the switcher is held.
    void setShortcut(const std::optional<ShortcutDefinition> &shortcut, ShortcutCommand command);
    // Restores both tables and their bookkeeping as they were before the pending change. Does
    // nothing without one.
    void undoLastShortcutChange();
    // Forgets the pending change; the bindings stay.
    void dismissLastShortcutChange();
    // Replaces every action binding with the preset's and clears the commands that collide with
    // it, directly or while the switcher is held. Does nothing when nothing would change.
    void applyShortcutPreset(ShortcutPreset preset);
    // The default bindings back, as the `vorazar` preset (undoable like any preset).
    void restoreDefaultShortcuts();

    // Actions whose default was withheld at load because it would collide; never stored.
    const std::set<WindowAction> &actionsAwaitingDefault() const { return m_actionsAwaitingDefault; }
    // Raw values of the commands whose binding belongs to the user (set, cleared or defaulted).
    const std::set<QString> &knownCommandNames() const { return m_knownCommandNames; }

    // --- Switcher priority applications ---

    // Appends the new applications in order; ones already listed keep their place. Assigns only
    // when the normalised list differs.
    void addSwitcherPriorityApps(const QList<SwitcherPriorityApp> &apps);
    // Removes every entry whose id equals `id` exactly; assigns (and writes) also when none did.
    void removeSwitcherPriorityApp(const QString &id);
    // Moves the entries at `offsets` as one block before the entry that was at `destination`
    // (clamped to 0...count). Does nothing when an offset is out of range or the order stays.
    void moveSwitcherPriorityApps(const std::set<qsizetype> &offsets, qsizetype destination);

private:
    void load();
    void installChangeHandlers();
    // Where the file read was damaged, writes the values in force that its damaged values decided:
    // a finished guide where the damage may have taken its line, every value read in part.
    void keepWhatDamageDecided();
    // Writes the value in force of a key declared kept in part (StoredKey::keptInPart).
    void persistInForce(const QString &key);
    // reportUnreadable of a value whose other parts are in force: after damage, a key declared kept
    // in part is written back as it is in force.
    void reportReadInPart(const QString &key, const QString &problem, const QString &usedInstead);
    // Loads the shortcut tables and their bookkeeping: the last work of construction.
    void loadShortcutTables();
    void save(const QVariant &value, const QString &key);
    // Writes into the domain; a refusal is told to the user once for its key.
    void store(const QString &key, const QVariant &value);
    void persistEdgeSnapAssignments();
    // Warns once, at load, that the value stored under `key` could not be read and what is used
    // instead, and reports it to the domain as damage of the file.
    void reportUnreadable(const QString &key, const QString &problem, const QString &usedInstead);
    // The data stored under `key`: none when absent, and none with a report when the stored value
    // is of another kind or `whyNot` (given) says why it does not read; where the key is set on
    // several lines, the last one that reads, the one after it told.
    std::optional<QByteArray> storedData(const QString &key, const QString &usedInstead,
                                         const std::function<std::optional<QString>(const QByteArray &)> &whyNot = {});

    HoldingModifiers switcherHoldingModifiers(const CommandShortcuts &commands,
                                              std::optional<ShortcutCommand> replacing,
                                              const std::optional<ShortcutDefinition> &with,
                                              const std::set<ShortcutCommand> &excluding) const;
    std::set<ShortcutCommand> switcherSessionCommandsShadowed(const CommandShortcuts &commands,
                                                              const HoldingModifiers &holding,
                                                              const std::set<ShortcutCommand> &excluding) const;
    std::set<WindowAction> layoutsShadowedBySwitcherSessionCommands(const CommandShortcuts &commands,
                                                                    const WindowActionShortcuts &actions,
                                                                    const HoldingModifiers &holding,
                                                                    const std::set<ShortcutCommand> &excluding) const;
    bool overlaps(const ShortcutDefinition &a, std::optional<ShortcutCommand> commandA, const ShortcutDefinition &b,
                  std::optional<ShortcutCommand> commandB, const HoldingModifiers &holding) const;
    void persistShortcuts();
    void persistCommandShortcuts();
    // Where the tables were built from defaults because the stored ones could not be read, reads
    // them again: once they can be, they replace the defaults (and the pending change made to
    // those goes), so that a change is made among the user's own bindings. True when they did.
    bool adoptStoredShortcutTables();
    // True while the tables hold defaults in place of stored ones that could not be read: written,
    // they would replace the user's own bindings. Told once.
    bool shortcutTablesHeldBack();
    void postShortcutsDidChange();
    // The names of the known-list stored under `key` that `isKnown` takes; none where the key is
    // absent or the list does not read, which is reported. A name `isKnown` refuses marks nothing
    // as known and is reported.
    std::optional<std::set<QString>> storedKnownNames(const QString &key,
                                                      const std::function<bool(const QString &)> &isKnown);
    // The stored names of the actions whose default was already offered ("shortcutsKnownActions"),
    // and of the commands ("shortcutKnownCommands"), as storedKnownNames reads them.
    std::optional<std::set<QString>> storedKnownActions();
    std::optional<std::set<QString>> storedKnownCommands();
    // What an action or command whose stored binding went has now, for the note.
    QString bindingNow(const QString &name, const std::optional<ShortcutDefinition> &binding,
                       const ShortcutDefinition &fallback) const;

    std::set<WindowAction> m_actionsAwaitingDefault;
    std::optional<std::set<WindowAction>> m_actionsAwaitingDefaultBeforeLastShortcutChange;
    std::set<QString> m_knownCommandNames;
    std::optional<std::set<QString>> m_knownCommandNamesBeforeLastShortcutChange;
    bool m_shortcutTablesUnread = false; // built from defaults: the stored ones could not be read
    static inline const QString &shortcutsKey = StoredKeys::shortcuts;
    static inline const QString &commandShortcutsKey = StoredKeys::commandShortcuts;
    static inline const QString &knownActionsKey = StoredKeys::shortcutsKnownActions;
    static inline const QString &knownCommandsKey = StoredKeys::shortcutKnownCommands;
    std::set<QString> m_readInPart; // keys whose value was read in part
    bool m_toldShortcutTablesHeldBack = false;
};

} // namespace Vorazar
