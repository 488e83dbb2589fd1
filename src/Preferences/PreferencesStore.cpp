/*
 * Keeps the settings in memory in step with user defaults. Construction runs in a fixed order:
 * defaults are registered, values are loaded, change handlers are installed, the shortcut tables
 * are loaded, and last the values that a damaged file decided are written. After that an
 * assignment to a simple or structured setting runs its handler, which goes through save() and
 * store() to the domain, and a refused write ends in a notice to the user. One table of registered
 * defaults supplies both the fallbacks of loading and the values of a restore. Loading notes
 * partly read keys in m_readInPart for the last step, and m_refusedKeys limits the notices.
 */
#include "Preferences/PreferencesStore.h"

#include "Features/Settings/FeatureCatalog.h"
#include "Shared/Logging.h"
#include "Shared/UserNotice.h"
#include "Shared/UserDefaults.h"
#include "Shared/UserDefaultsConversion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <algorithm>

namespace Vorazar {

namespace {

// References to the names StoredKeys holds, so a key has one spelling for this file and for the
// other readers of StoredKeys.
const QString &snapIslandConfigurationKey = StoredKeys::snapIslandConfiguration;
const QString &switcherPriorityAppsKey = StoredKeys::switcherPriorityApps;
const QString &edgeSnapAssignmentsKey = StoredKeys::edgeSnapAssignments;
const QString &onboardingResumeChapterKey = StoredKeys::onboardingResumeChapter;
const QString &analyticsDiscardRequiredKey = StoredKeys::analyticsDiscardRequired;

// The overload fixes the type inside the QVariant: a bool here, a double below. defaultValue() and
// restoreAllDefaults() check that type and pass over a value of the other kind.
PreferencesStore::RegisteredDefault registered(BooleanSetting setting, bool value)
{
    return {settingKey(setting), QVariant(value)};
}

PreferencesStore::RegisteredDefault registered(NumericSetting setting, double value)
{
    return {settingKey(setting), QVariant(value)};
}

// The members of stored Edge Snap assignments that name a zone or an assignment this version does
// not know, which decoding leaves out.
QStringList unknownAssignments(const QByteArray &data)
{
    // Each entry is written as it would look in the file, such as "zone": "assignment", so that
    // the report can be matched with the stored text. Text that is not a JSON object gives an
    // empty object and so an empty list.
    QStringList unknown;
    const QJsonObject object = QJsonDocument::fromJson(data).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The zone is tested first because an assignment is decoded for its zone: without a known
        // zone there is nothing to decode it against.
        const auto zone = edgeSnapZoneFromRawValue(it.key());
        if (!zone || !EdgeSnapZoneAssignment::fromStorageValue(it.value().toString(), *zone))
            unknown.append(QStringLiteral("\"%1\": \"%2\"").arg(it.key(), it.value().toString()));
    }
    return unknown;
}

// The registered defaults by key, for the registration and for lookups. Built on first use and
// kept for the life of the process; with two entries for one key the later one would win.
const QVariantMap &registeredDefaultsMap()
{
    static const QVariantMap map = [] {
        QVariantMap result;
        for (const auto &entry : PreferencesStore::registeredDefaults())
            result.insert(entry.key, entry.value);
        return result;
    }();
    return map;
}

} // namespace

PreferencesStore::PreferencesStore(UserDefaults &defaults, NotificationCenter &notifications,
                                   const Platform::KeyboardLayout *keyboardLayout)
    : m_defaults(defaults)
    , m_notifications(notifications)
    , m_keyboardLayout(keyboardLayout)
{
    // The registration lives in memory only: it makes a key the user never wrote read as its
    // default, and is never written.
    m_defaults.registerDefaults(registeredDefaultsMap());
    // Loaded before the change handlers exist, so reading writes nothing back.
    load();
    // The keys of the services that read theirs later too: a value none of them takes is told now.
    StoredKeys::readEach(m_defaults);
    // Needed before keepWhatDamageDecided(), which assigns hasCompletedOnboarding and relies on
    // its handler to write the value.
    installChangeHandlers();
    // Set before the tables load, because loading them may write: while the stored values are
    // unread the tables stand on defaults, which must not replace the user's own bindings.
    m_shortcutTablesUnread = !m_defaults.storedValuesRead();
    loadShortcutTables();
    keepWhatDamageDecided();
}

// Runs last in construction: it needs the complete m_readInPart, the loaded shortcut tables that
// persistInForce() writes, and the change handlers.
void PreferencesStore::keepWhatDamageDecided()
{
    // With the stored values unread, the settings in force say nothing about what the user had, so
    // none of them is written back.
    if (!m_defaults.storedValuesRead())
        return;
    // The rewrite of a damaged file leaves its damaged values out: where one decided something at
    // this launch, the value in force is written, so that the next launch does the same.
    if (m_defaults.storedValuesDamaged()) {
        // Both conditions count: the key must be declared as kept in part, and this launch must
        // have read it in part. A value that read whole, or not at all, is left alone here.
        for (const StoredKey &key : StoredKeys::all()) {
            if (key.keptInPart && m_readInPart.contains(key.name))
                persistInForce(key.name);
        }
    }
    // A damage that may have taken the finished guide's line, or its key found only inside another
    // line, does not open it (onboardingDueAtLaunch), and a later launch does not either; damage
    // elsewhere decides nothing of it.
    const QString completedKey = settingKey(BooleanSetting::hasCompletedOnboarding);
    // True for a stored line that reads as a flag, whichever way it reads. A readable "false" is
    // therefore the file's own word: the guide stays unfinished even when other lines are damaged.
    const bool fileSays = m_defaults.hasStoredValue(completedKey)
        && UserDefaultsConversion::readsAsBool(m_defaults.objectForKey(completedKey));
    // Three things must hold together: no readable line, a value in force that is still false, and
    // damage that could have hit this key. An undamaged file that simply lacks the line, as on a
    // fresh install, still opens the guide.
    if (!fileSays && !hasCompletedOnboarding.value() && m_defaults.damageMayHaveTaken(completedKey)) {
        m_defaults.reportDamagedValue(completedKey, QStringLiteral("not read"),
                                      QStringLiteral("true: the welcome guide counts as finished"));
        // An ordinary assignment, so it also publishes and writes the key through the change
        // handler.
        hasCompletedOnboarding = true;
    }
}

// --- Load and persistence ---

void PreferencesStore::load()
{
    // Declaration order. A stored value that reads as what it holds is taken as it is (nothing is
    // clamped); one that does not (a gap of "wide") reads as the setting's registered default,
    // not as the typed read's 0 or false.
    for (const BooleanSetting setting : allBooleanSettings) {
        // The default comes from the registered table; a setting without an entry there, such as
        // onboardingReturnsToSettings, falls back to false.
        const bool fallback = defaultValue(setting);
        const QString usedInstead =
            (fallback ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" (its default)");
        // The loop variable hides the member function of the same name, hence this->. The text in
        // usedInstead serves the report, while value_or supplies the value itself, so both must be
        // built from the same fallback.
        this->setting(setting).set(m_defaults.readFlag(settingKey(setting), usedInstead).value_or(fallback));
    }
    for (const NumericSetting setting : allNumericSettings) {
        const double fallback = defaultValue(setting);
        // The number appears in its short form, so a fallback of 8.0 is told as "8 (its default)"
        // and 0.45 as "0.45 (its default)".
        const QString usedInstead = QString::number(fallback) + QStringLiteral(" (its default)");
        this->setting(setting).set(m_defaults.readNumber(settingKey(setting), usedInstead).value_or(fallback));
    }

    // The result is dropped on purpose: this read lets a value that is not a flag be reported at
    // load with the others. analyticsDiscardRequired() reads the key again at each call.
    m_defaults.readFlag(analyticsDiscardRequiredKey, QStringLiteral("false: no data waits to be erased"));

    // No text has two causes: an absent key, which is normal and silent, and a stored value of
    // another kind, which is reported. Both leave the chapter empty.
    const std::optional<QString> chapter = m_defaults.stringForKey(onboardingResumeChapterKey);
    if (!chapter && m_defaults.hasStoredValue(onboardingResumeChapterKey))
        reportUnreadable(onboardingResumeChapterKey, QStringLiteral("not text"), QStringLiteral("none"));
    onboardingResumeChapter.set(chapter);

    // A key holding something other than data reads as absent, like undecodable data.
    SnapIslandConfiguration island;
    const QString defaultIsland = QStringLiteral("the default configuration");
    // Turns a decoding result round for storedData(): no text means the data decodes, and a text
    // says why it does not.
    const auto islandProblem = [](const QByteArray &data) -> std::optional<QString> {
        const auto decoded = SnapIslandConfiguration::decodeJson(data);
        return decoded ? std::nullopt : std::optional(toString(decoded.error()));
    };
    // The data is decoded twice, first inside storedData() as a test and then here for its value.
    // Since only data that passed the test comes back, value_or merely covers the absent key's
    // default a second time.
    if (const auto data = storedData(snapIslandConfigurationKey, defaultIsland, islandProblem))
        island = SnapIslandConfiguration::decodeJson(*data).value_or(island);
    snapIslandConfiguration.set(std::move(island));

    // Normalised in memory only: the stored data stays as it is until the list is next assigned.
    QList<SwitcherPriorityApp> apps;
    const auto appsProblem = [](const QByteArray &data) -> std::optional<QString> {
        const auto decoded = SwitcherPriorityApp::decodeList(data);
        return decoded ? std::nullopt : std::optional(toString(decoded.error()));
    };
    if (const auto data = storedData(switcherPriorityAppsKey, QStringLiteral("an empty list"), appsProblem))
        apps = SwitcherPriorityApp::decodeList(*data).value_or(apps);
    switcherPriorityApps.set(SwitcherPriorityApp::normalized(apps));

    // The standard assignments stand unless stored data decodes, so an absent key and an
    // unreadable one end the same way.
    EdgeSnapAssignments assignments = EdgeSnapAssignments::standard();
    const auto assignmentsProblem = [](const QByteArray &data) -> std::optional<QString> {
        const auto decoded = EdgeSnapAssignments::decodeJson(data);
        return decoded ? std::nullopt : std::optional(toString(decoded.error()));
    };
    if (const auto data =
            storedData(edgeSnapAssignmentsKey, QStringLiteral("the standard assignments"), assignmentsProblem)) {
        assignments = EdgeSnapAssignments::decodeJson(*data).value_or(assignments);
        // Decoding succeeds even when single members are unknown, so they are looked for
        // separately. One unknown zone among several known ones leaves the known ones in force and
        // marks the key as read in part.
        if (const QStringList unknown = unknownAssignments(*data); !unknown.isEmpty()) {
            reportReadInPart(edgeSnapAssignmentsKey,
                             QStringLiteral("%1, which this version does not know").arg(unknown.join(u", ")),
                             QStringLiteral("the standard assignment there and the others as stored"));
        }
    }
    edgeSnapAssignments.set(std::move(assignments));
}

void PreferencesStore::reportUnreadable(const QString &key, const QString &problem, const QString &usedInstead)
{
    m_defaults.reportDamagedValue(key, problem, usedInstead);
}

// A table and its list of known names lead to the same writer, so damage to either one writes
// through the table's own function. A key without a branch here is not written, even if it is
// declared as kept in part.
void PreferencesStore::persistInForce(const QString &key)
{
    if (key == edgeSnapAssignmentsKey)
        persistEdgeSnapAssignments();
    else if (key == shortcutsKey || key == knownActionsKey)
        persistShortcuts();
    else if (key == commandShortcutsKey || key == knownCommandsKey)
        persistCommandShortcuts();
}

void PreferencesStore::reportReadInPart(const QString &key, const QString &problem, const QString &usedInstead)
{
    // Noted for keepWhatDamageDecided(), which looks here once all loading is over.
    m_readInPart.insert(key);
    reportUnreadable(key, problem, usedInstead);
}

// Takes the value in force if it reads, then the earlier lines of the same key from last to first,
// and reports the key as unreadable when none of them does. The result is empty for an absent key
// as well, but then without a report.
std::optional<QByteArray>
PreferencesStore::storedData(const QString &key, const QString &usedInstead,
                             const std::function<std::optional<QString>(const QByteArray &)> &whyNot)
{
    // JSON text, or data as earlier versions stored it.
    const auto dataOf = [](const QVariant &stored) -> std::optional<QByteArray> {
        // Real data is tried before text, and text becomes its UTF-8 bytes, so the decoders see
        // the same kind of input for both ways of storing.
        if (const auto data = UserDefaultsConversion::toData(stored))
            return data;
        if (UserDefaultsConversion::isString(stored))
            return stored.toString().toUtf8();
        return std::nullopt;
    };
    std::optional<QByteArray> data = dataOf(m_defaults.objectForKey(key));
    std::optional<QString> problem;
    // hasStoredValue() tells a value of the wrong kind from a key that is not there; an absent key
    // leaves the problem empty.
    if (!data && m_defaults.hasStoredValue(key))
        problem = QStringLiteral("not data");
    else if (data && whyNot)
        problem = whyNot(*data);
    // Also the way out for an absent key: data is then empty and nothing is told.
    if (!problem)
        return data;
    // A key set on several lines takes its last line that reads.
    const QVariantList earlier = m_defaults.earlierValues(key);
    // With three lines of which the first reads and the other two do not, the third sets the
    // problem, the second is refused here, and the first is taken. The report carries the problem
    // of the last line, not that of the second.
    for (auto it = earlier.crbegin(); it != earlier.crend(); ++it) {
        // Without a whyNot, data or text of whatever content counts as readable.
        if (const auto earlierData = dataOf(*it); earlierData && (!whyNot || !whyNot(*earlierData))) {
            m_defaults.takeEarlierValue(key, *problem, *it);
            return earlierData;
        }
    }
    reportUnreadable(key, *problem, usedInstead);
    return std::nullopt;
}

void PreferencesStore::installChangeHandlers()
{
    // Each runs after every assignment, equal values included: there is no comparison.
    for (const BooleanSetting setting : allBooleanSettings) {
        // The key is worked out once and kept by value in the handler. The handler also holds
        // this, which stays valid because the store cannot be copied.
        this->setting(setting).setChangeHandler(
            [this, key = settingKey(setting)](const bool &value) { save(QVariant(value), key); });
    }
    for (const NumericSetting setting : allNumericSettings) {
        this->setting(setting).setChangeHandler(
            [this, key = settingKey(setting)](const double &value) { save(QVariant(value), key); });
    }
    // An empty chapter has no stored form, so it removes the key, and the next load finds it
    // absent and silent.
    onboardingResumeChapter.setChangeHandler([this](const std::optional<QString> &chapter) {
        if (chapter)
            save(*chapter, onboardingResumeChapterKey);
        else
            m_defaults.remove(onboardingResumeChapterKey);
    });
    // An encoding failure (a number that is not finite) writes nothing: the last good value stays.
    snapIslandConfiguration.setChangeHandler([this](const SnapIslandConfiguration &configuration) {
        if (const auto data = configuration.encodeJson())
            save(*data, snapIslandConfigurationKey);
    });
    switcherPriorityApps.setChangeHandler([this](const QList<SwitcherPriorityApp> &apps) {
        if (const auto data = SwitcherPriorityApp::encodeList(apps))
            save(*data, switcherPriorityAppsKey);
    });
    // The handler ignores its argument and writes the property's own value. That works because the
    // field takes the new value before the handler runs.
    edgeSnapAssignments.setChangeHandler([this](const EdgeSnapAssignments &) { persistEdgeSnapAssignments(); });
}

// Chooses the stored form by the type inside the QVariant: bytes become text, a list of strings
// becomes a compact JSON array such as ["a","b"], and flags, numbers and plain text pass
// unchanged. Callers must therefore hand over encoded JSON as a QByteArray.
void PreferencesStore::save(const QVariant &value, const QString &key)
{
    // Structured values are JSON: stored as its text, which a person can read and edit.
    if (value.typeId() == QMetaType::QByteArray)
        store(key, QString::fromUtf8(value.toByteArray()));
    else if (value.typeId() == QMetaType::QStringList)
        store(key,
              QString::fromUtf8(
                  QJsonDocument(QJsonArray::fromStringList(value.toStringList())).toJson(QJsonDocument::Compact)));
    else
        store(key, value);
}

// Tells a refusal once for its key until a write succeeds again. Refused, refused, stored, refused
// gives two notices, for the first write and the fourth.
void PreferencesStore::store(const QString &key, const QVariant &value)
{
    const auto stored = m_defaults.set(key, value);
    if (stored) {
        // A successful write makes the key new again, so that a later refusal is told.
        m_refusedKeys.remove(key);
        return;
    }
    // The domain logged the refusal; the user hears of it once a key, until it is stored again.
    if (m_refusedKeys.contains(key))
        return;
    m_refusedKeys.insert(key);
    // The property took its value before this write was tried, which is why the notice can say
    // that the change stays in effect.
    postUserNotice(m_notifications, this, QStringLiteral("Setting not saved"),
                   QStringLiteral("Vorazar could not save a change: %1. The change stays in effect until Vorazar "
                                  "quits.")
                       .arg(stored.error()));
}

// Writes the assignments in force without publishing them, so persistInForce() can use it without
// announcing a change that did not happen. If they cannot be encoded, the stored value stays.
void PreferencesStore::persistEdgeSnapAssignments()
{
    if (const auto data = edgeSnapAssignments.value().encodeJson())
        save(*data, edgeSnapAssignmentsKey);
}

// --- Settings by reference ---

Published<bool> &PreferencesStore::setting(BooleanSetting setting)
{
    // as_const selects the const overload, so the table of cases exists once; without it this
    // function would call itself without end. Casting the const away is sound because this
    // overload runs on a store that is not const.
    return const_cast<Published<bool> &>(std::as_const(*this).setting(setting));
}

const Published<bool> &PreferencesStore::setting(BooleanSetting setting) const
{
    // There is no default case, so a compiler can warn when a new setting lacks its line. A new
    // setting also needs its place in the registered defaults, or it falls back to false.
    switch (setting) {
    case BooleanSetting::masterEnabled:
        return masterEnabled;
    case BooleanSetting::edgeSnapEnabled:
        return edgeSnapEnabled;
    case BooleanSetting::edgeSnapAnywhereWithOption:
        return edgeSnapAnywhereWithOption;
    case BooleanSetting::edgeSnapRestoresSizeOnDragAway:
        return edgeSnapRestoresSizeOnDragAway;
    case BooleanSetting::snapIslandOnlyNotchedDisplays:
        return snapIslandOnlyNotchedDisplays;
    case BooleanSetting::snapIslandEnabled:
        return snapIslandEnabled;
    case BooleanSetting::snapIslandOnlyNearNotch:
        return snapIslandOnlyNearNotch;
    case BooleanSetting::commandTabEnabled:
        return commandTabEnabled;
    case BooleanSetting::dockPreviewEnabled:
        return dockPreviewEnabled;
    case BooleanSetting::flickDockEnabled:
        return flickDockEnabled;
    case BooleanSetting::aeroShakeEnabled:
        return aeroShakeEnabled;
    case BooleanSetting::missionControlEnabled:
        return missionControlEnabled;
    case BooleanSetting::appExposeRestoreWindows:
        return appExposeRestoreWindows;
    case BooleanSetting::switcherIncludesOtherSpaces:
        return switcherIncludesOtherSpaces;
    case BooleanSetting::switcherLargeAppIcons:
        return switcherLargeAppIcons;
    case BooleanSetting::switcherAppColorTint:
        return switcherAppColorTint;
    case BooleanSetting::switcherAppNameFirst:
        return switcherAppNameFirst;
    case BooleanSetting::switcherFullWindowPreview:
        return switcherFullWindowPreview;
    case BooleanSetting::dockPreviewIncludesOtherSpaces:
        return dockPreviewIncludesOtherSpaces;
    case BooleanSetting::dockPreviewFinderDisks:
        return dockPreviewFinderDisks;
    case BooleanSetting::dockPreviewSwapsMinimizedWindowClicks:
        return dockPreviewSwapsMinimizedWindowClicks;
    case BooleanSetting::dockPreviewFullWindowPreview:
        return dockPreviewFullWindowPreview;
    case BooleanSetting::windowAnimationsEnabled:
        return windowAnimationsEnabled;
    case BooleanSetting::preferNativeWindowTiling:
        return preferNativeWindowTiling;
    case BooleanSetting::cycleSplitWidthsWithArrowShortcuts:
        return cycleSplitWidthsWithArrowShortcuts;
    case BooleanSetting::launchAtLogin:
        return launchAtLogin;
    case BooleanSetting::openSettingsAtLaunch:
        return openSettingsAtLaunch;
    case BooleanSetting::hasCompletedOnboarding:
        return hasCompletedOnboarding;
    case BooleanSetting::onboardingReturnsToSettings:
        return onboardingReturnsToSettings;
    case BooleanSetting::analyticsEnabled:
        return analyticsEnabled;
    case BooleanSetting::analyticsDiagnosticsEnabled:
        return analyticsDiagnosticsEnabled;
    }
    // Reached only by a value outside the enumeration, which is a broken precondition and
    // undefined behaviour, not a fallback to masterEnabled.
    Q_UNREACHABLE();
    return masterEnabled;
}

Published<double> &PreferencesStore::setting(NumericSetting setting)
{
    // The const overload holds the cases here too, as for the booleans.
    return const_cast<Published<double> &>(std::as_const(*this).setting(setting));
}

const Published<double> &PreferencesStore::setting(NumericSetting setting) const
{
    switch (setting) {
    case NumericSetting::snapGap:
        return snapGap;
    case NumericSetting::maximumTiledWindows:
        return maximumTiledWindows;
    case NumericSetting::edgeThreshold:
        return edgeThreshold;
    case NumericSetting::edgeCornerZoneSize:
        return edgeCornerZoneSize;
    case NumericSetting::dockHoverDelay:
        return dockHoverDelay;
    case NumericSetting::shakeSensitivity:
        return shakeSensitivity;
    case NumericSetting::windowAnimationDuration:
        return windowAnimationDuration;
    }
    Q_UNREACHABLE();
    return snapGap;
}

EdgeSnapConfiguration PreferencesStore::edgeSnapConfiguration() const
{
    // Put together from the current values at each call and returned by value: a configuration
    // obtained earlier does not follow later changes.
    return EdgeSnapConfiguration::fromSettings(edgeThreshold, edgeCornerZoneSize, edgeSnapAssignments);
}

// --- Defaults and restore ---

const QList<PreferencesStore::RegisteredDefault> &PreferencesStore::registeredDefaults()
{
    using B = BooleanSetting;
    using N = NumericSetting;
    // The one source of default values: registeredDefaultsMap() is built from it, and through that
    // the registration, the fallbacks at load and the restores. Changing a value here also changes
    // what users see who never stored that setting.
    static const QList<RegisteredDefault> table{
        registered(B::masterEnabled, true),
        registered(B::edgeSnapEnabled, true),
        registered(B::edgeSnapAnywhereWithOption, true),
        registered(B::edgeSnapRestoresSizeOnDragAway, true),
        registered(B::snapIslandEnabled, true),
        registered(B::snapIslandOnlyNearNotch, true),
        registered(B::snapIslandOnlyNotchedDisplays, false),
        registered(B::commandTabEnabled, true),
        registered(B::dockPreviewEnabled, true),
        registered(B::flickDockEnabled, true),
        registered(B::aeroShakeEnabled, true),
        registered(B::missionControlEnabled, true),
        registered(B::appExposeRestoreWindows, true),
        registered(B::switcherIncludesOtherSpaces, true),
        registered(B::switcherLargeAppIcons, true),
        registered(B::switcherAppColorTint, true),
        registered(B::switcherAppNameFirst, true),
        registered(B::switcherFullWindowPreview, false),
        registered(B::dockPreviewIncludesOtherSpaces, true),
        registered(B::dockPreviewSwapsMinimizedWindowClicks, false),
        registered(B::dockPreviewFinderDisks, true),
        registered(B::dockPreviewFullWindowPreview, false),
        registered(N::snapGap, 8.0),
        registered(N::maximumTiledWindows, 4.0),
        registered(N::edgeThreshold, 12.0),
        registered(N::edgeCornerZoneSize, 22.0),
        registered(N::dockHoverDelay, 0.45),
        registered(N::shakeSensitivity, 1.0),
        registered(B::windowAnimationsEnabled, true),
        registered(N::windowAnimationDuration, 0.18),
        registered(B::preferNativeWindowTiling, true),
        registered(B::cycleSplitWidthsWithArrowShortcuts, false),
        registered(B::launchAtLogin, false),
        registered(B::openSettingsAtLaunch, false),
        registered(B::hasCompletedOnboarding, false),
        registered(B::analyticsEnabled, false),
        registered(B::analyticsDiagnosticsEnabled, false),
    };
    return table;
}

const QStringList &PreferencesStore::storedKeys()
{
    // Filtered by reader, so keys that StoredKeys declares for other services are not in the list.
    static const QStringList keys = StoredKeys::names(StoredKey::Reader::store);
    return keys;
}

const QList<BooleanSetting> &PreferencesStore::booleanSettings()
{
    using B = BooleanSetting;
    // Decides what restoreAllDefaults() resets. masterEnabled is among them, so restoring
    // everything switches it back on, while restoring one page leaves it as it is. A new boolean
    // left out of this list keeps its value through a full restore.
    static const QList<BooleanSetting> table{
        B::masterEnabled,
        B::edgeSnapEnabled,
        B::edgeSnapAnywhereWithOption,
        B::edgeSnapRestoresSizeOnDragAway,
        B::snapIslandOnlyNotchedDisplays,
        B::snapIslandEnabled,
        B::snapIslandOnlyNearNotch,
        B::commandTabEnabled,
        B::dockPreviewEnabled,
        B::flickDockEnabled,
        B::aeroShakeEnabled,
        B::missionControlEnabled,
        B::appExposeRestoreWindows,
        B::switcherIncludesOtherSpaces,
        B::switcherLargeAppIcons,
        B::switcherAppColorTint,
        B::switcherAppNameFirst,
        B::switcherFullWindowPreview,
        B::dockPreviewIncludesOtherSpaces,
        B::dockPreviewSwapsMinimizedWindowClicks,
        B::dockPreviewFinderDisks,
        B::dockPreviewFullWindowPreview,
        B::windowAnimationsEnabled,
        B::preferNativeWindowTiling,
        B::cycleSplitWidthsWithArrowShortcuts,
        B::openSettingsAtLaunch,
        B::analyticsEnabled,
        B::analyticsDiagnosticsEnabled,
    };
    return table;
}

const QList<NumericSetting> &PreferencesStore::numericSettings()
{
    // Copied from the full enumeration, so a new number takes part in a full restore without being
    // added here.
    static const QList<NumericSetting> table(allNumericSettings.begin(), allNumericSettings.end());
    return table;
}

bool PreferencesStore::defaultValue(BooleanSetting setting)
{
    // A key without an entry gives an invalid QVariant, whose type is not Bool, so the answer is
    // false.
    const QVariant value = registeredDefaultsMap().value(settingKey(setting));
    return value.typeId() == QMetaType::Bool && value.toBool();
}

double PreferencesStore::defaultValue(NumericSetting setting)
{
    // A number missing from the registered table would read as 0.0 here, without a warning.
    const QVariant value = registeredDefaultsMap().value(settingKey(setting));
    return value.typeId() == QMetaType::Double ? value.toDouble() : 0.0;
}

// Works in three steps: the page's feature with its options, its tuning controls, and the extras
// that the catalog does not describe. Each value is an ordinary assignment, so it publishes and
// writes its own key at once, even when it already had its default.
void PreferencesStore::restoreDefaults(SettingsSection section)
{
    // Pages that belong to no feature have no descriptor and skip this step.
    if (const auto descriptor = feature(section)) {
        setting(descriptor->keyPath) = defaultValue(descriptor->keyPath);
        for (const FeatureOption &option : descriptor->options)
            setting(option.keyPath) = defaultValue(option.keyPath);
    }
    for (const TuningControl &control : FeatureCatalog::tuning(section))
        setting(control.keyPath) = defaultValue(control.keyPath);

    // Generic, because setting() and defaultValue() each have a boolean and a numeric overload;
    // the type of the key picks the matching pair.
    auto restore = [this](auto key) { setting(key) = defaultValue(key); };
    switch (section) {
    case SettingsSection::general:
        restore(BooleanSetting::openSettingsAtLaunch);
        restore(BooleanSetting::analyticsEnabled);
        restore(BooleanSetting::analyticsDiagnosticsEnabled);
        break;
    case SettingsSection::appearance:
        restore(BooleanSetting::windowAnimationsEnabled);
        restore(NumericSetting::windowAnimationDuration);
        restore(BooleanSetting::preferNativeWindowTiling);
        break;
    case SettingsSection::layouts:
        restore(BooleanSetting::cycleSplitWidthsWithArrowShortcuts);
        break;
    case SettingsSection::tiling:
        restore(NumericSetting::maximumTiledWindows);
        break;
    case SettingsSection::edgeSnap:
        // Structured settings have no entry in the registered table, so their defaults come from
        // their own types, the same ones load() starts from.
        edgeSnapAssignments = EdgeSnapAssignments::standard();
        break;
    case SettingsSection::snapIsland:
        snapIslandConfiguration = SnapIslandConfiguration();
        break;
    case SettingsSection::commandTab:
        switcherPriorityApps = QList<SwitcherPriorityApp>();
        break;
    case SettingsSection::shortcuts:
        restoreAllShortcutDefaults();
        break;
    case SettingsSection::dockPreview:
    case SettingsSection::flickDock:
    case SettingsSection::aeroShake:
    case SettingsSection::missionControl:
    case SettingsSection::about:
    case SettingsSection::diagnostics:
        // These pages have nothing beyond what the catalog steps above restored.
        break;
    }
}

// Resets the settings one after another, so observers see the states in between. The login item,
// the onboarding flags and the resume chapter stay untouched.
void PreferencesStore::restoreAllDefaults()
{
    const QVariantMap &defaults = registeredDefaultsMap();
    // An entry without a registered value of its kind is skipped (none exists with these tables).
    for (const BooleanSetting key : booleanSettings()) {
        const QVariant value = defaults.value(settingKey(key));
        if (value.typeId() == QMetaType::Bool)
            setting(key) = value.toBool();
    }
    for (const NumericSetting key : numericSettings()) {
        const QVariant value = defaults.value(settingKey(key));
        if (value.typeId() == QMetaType::Double)
            setting(key) = value.toDouble();
    }
    snapIslandConfiguration = SnapIslandConfiguration();
    edgeSnapAssignments = EdgeSnapAssignments::standard();
    switcherPriorityApps = QList<SwitcherPriorityApp>();
    restoreAllShortcutDefaults();
}

// --- Switcher priority applications ---

void PreferencesStore::addSwitcherPriorityApps(const QList<SwitcherPriorityApp> &apps)
{
    // Normalising keeps the first occurrence, so listed applications keep their place and entry.
    const QList<SwitcherPriorityApp> candidate = SwitcherPriorityApp::normalized(switcherPriorityApps.value() + apps);
    // An assignment publishes and writes even an equal value, so the comparison spares both.
    // Adding B and C to the list A, B gives A, B, C; adding B alone changes nothing.
    if (candidate != switcherPriorityApps.value())
        switcherPriorityApps = candidate;
}

void PreferencesStore::removeSwitcherPriorityApp(const QString &id)
{
    // A copy is changed and then assigned, because the assignment is what publishes and saves the
    // list.
    QList<SwitcherPriorityApp> remaining = switcherPriorityApps.value();
    remaining.removeIf([&id](const SwitcherPriorityApp &app) { return app.id() == id; });
    switcherPriorityApps = std::move(remaining);
}

void PreferencesStore::moveSwitcherPriorityApps(const std::set<qsizetype> &offsets, qsizetype destination)
{
    // Refers to the list inside the property, so it must not be used after the assignment at the
    // end.
    const QList<SwitcherPriorityApp> &current = switcherPriorityApps.value();
    const qsizetype count = current.size();
    // One offset out of range refuses the whole move, so a selection made on an outdated list does
    // not move in part.
    if (std::any_of(offsets.begin(), offsets.end(),
                    [count](qsizetype offset) { return offset < 0 || offset >= count; }))
        return;
    // A destination equal to the count means the end of the list, so it is valid, unlike an offset
    // of that value.
    destination = std::clamp<qsizetype>(destination, 0, count);

    QList<SwitcherPriorityApp> block;
    QList<SwitcherPriorityApp> rest;
    qsizetype insertion = destination; // counted in the list before the block is taken out
    // Going through the list in order keeps both the block and the rest in their present order.
    // Each moved entry before the destination takes one place from the insertion point, since it
    // will be missing from the rest.
    for (qsizetype i = 0; i < count; ++i) {
        if (offsets.contains(i)) {
            block.append(current[i]);
            if (i < destination)
                --insertion;
        } else {
            rest.append(current[i]);
        }
    }
    // Moving offsets 0 and 2 of A, B, C, D, E to destination 4 gives the block A, C, the rest B,
    // D, E and the insertion point 4 - 2 = 2. The result is B, D, A, C, E: the block stands before
    // E, which was at 4.
    QList<SwitcherPriorityApp> moved = rest.mid(0, insertion) + block + rest.mid(insertion);
    // Moving an entry to its own place or to the one right after it gives the same order, as does
    // an empty set of offsets; nothing is then published or written.
    if (moved != current)
        switcherPriorityApps = std::move(moved);
}

bool PreferencesStore::onboardingDueAtLaunch() const
{
    // A damaged file without a readable line of it counts as finished (keepWhatDamageDecided).
    if (!m_defaults.storedValuesRead())
        return false;
    // A stored chapter is enough on its own: a guide finished once but interrupted on a later run
    // resumes although hasCompletedOnboarding is true.
    return !hasCompletedOnboarding.value() || onboardingResumeChapter.value().has_value();
}

// Asks the domain at each call, as no property holds this flag.
bool PreferencesStore::analyticsDiscardRequired() const { return m_defaults.boolForKey(analyticsDiscardRequiredKey); }

// Goes straight to store(), as a bool needs no conversion, so a refused write is told to the user
// like that of other settings.
void PreferencesStore::setAnalyticsDiscardRequired(bool required) { store(analyticsDiscardRequiredKey, required); }

} // namespace Vorazar
