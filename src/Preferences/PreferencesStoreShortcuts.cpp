// The shortcut half of the preferences store: both binding tables, their load, collisions, undo,
// presets and reset.

#include "Preferences/PreferencesStore.h"

#include "Features/Shortcuts/ShortcutJson.h"
#include "Features/Shortcuts/ShortcutKeyLabels.h"
#include "Features/Shortcuts/ShortcutRecordingPolicy.h"
#include "Shared/Logging.h"
#include "Shared/NotificationCenter.h"
#include "Shared/SettingsFileNotice.h"
#include "Shared/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace Vorazar {

namespace {

// A list of names: stored as JSON text, or as a list by earlier versions.
std::optional<QStringList> storedNames(const UserDefaults &defaults, const QString &key)
{
    if (auto list = defaults.stringArrayForKey(key))
        return list;
    const QVariant stored = defaults.objectForKey(key);
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8());
    if (!document.isArray())
        return std::nullopt;
    QStringList names;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        names.append(value.toString());
    }
    return names;
}

QString quotedNames(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted.append(u'"' + name + u'"');
    return quoted.join(QStringLiteral(", "));
}

// Why a list of names is damaged in part: names this version does not know.
QString partsNotRead(const QStringList &unknown)
{
    return QStringLiteral("%1, which this version does not know").arg(quotedNames(unknown));
}

bool isLaunchCommand(ShortcutCommand command)
{
    return std::find(launchCommands.begin(), launchCommands.end(), command) != launchCommands.end();
}

void sortByRawValue(QList<ShortcutCommand> &commands)
{
    std::sort(commands.begin(), commands.end(),
              [](ShortcutCommand a, ShortcutCommand b) { return rawValue(a) < rawValue(b); });
}

template <typename T>
QList<T> sorted(const std::set<T> &values)
{
    QList<T> list(values.begin(), values.end());
    sortByRawValue(list);
    return list;
}

} // namespace

// --- Tables ---

const WindowActionShortcuts &PreferencesStore::defaultShortcuts() { return defaultWindowActionShortcuts(); }

const WindowActionShortcuts &PreferencesStore::presetShortcuts(ShortcutPreset preset)
{
    return Vorazar::presetShortcuts(preset);
}

// --- Collisions ---

bool PreferencesStore::overlaps(const ShortcutDefinition &a, std::optional<ShortcutCommand> commandA,
                                const ShortcutDefinition &b, std::optional<ShortcutCommand> commandB,
                                const HoldingModifiers &holding) const
{
    return ShortcutBindingConflict::overlaps(a, commandA, b, commandB, holding, m_keyboardLayout);
}

HoldingModifiers PreferencesStore::switcherHoldingModifiers(const CommandShortcuts &commands,
                                                            std::optional<ShortcutCommand> replacing,
                                                            const std::optional<ShortcutDefinition> &with,
                                                            const std::set<ShortcutCommand> &excluding) const
{
    CommandShortcuts copy = commands;
    if (replacing && isLaunchCommand(*replacing)) {
        if (with)
            copy[*replacing] = *with;
        else
            copy.erase(*replacing);
    }
    HoldingModifiers result{0};
    for (const ShortcutCommand command : launchCommands) {
        if (excluding.contains(command))
            continue;
        if (const auto it = copy.find(command); it != copy.end())
            result.insert(holdingModifier(it->second)); // a zero joins the 0 already there
    }
    return result;
}

std::set<ShortcutCommand>
PreferencesStore::switcherSessionCommandsShadowed(const CommandShortcuts &commands, const HoldingModifiers &holding,
                                                  const std::set<ShortcutCommand> &excluding) const
{
    QList<std::pair<ShortcutCommand, ShortcutDefinition>> candidates;
    for (const auto &[command, binding] : commands) { // declaration order
        if (!excluding.contains(command))
            candidates.append({command, binding});
    }
    // The earlier of two colliding commands keeps its binding.
    std::set<ShortcutCommand> shadowed;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (shadowed.contains(candidates[i].first))
            continue;
        for (qsizetype j = i + 1; j < candidates.size(); ++j) {
            if (overlaps(candidates[i].second, candidates[i].first, candidates[j].second, candidates[j].first, holding))
                shadowed.insert(candidates[j].first);
        }
    }
    return shadowed;
}

std::set<WindowAction> PreferencesStore::layoutsShadowedBySwitcherSessionCommands(
    const CommandShortcuts &commands, const WindowActionShortcuts &actions, const HoldingModifiers &holding,
    const std::set<ShortcutCommand> &excluding) const
{
    std::set<WindowAction> shadowed;
    for (const auto &[command, commandBinding] : commands) {
        if (!runsDuringSwitcherSession(command) || excluding.contains(command))
            continue;
        for (const auto &[action, actionBinding] : actions) {
            if (overlaps(commandBinding, command, actionBinding, std::nullopt, holding))
                shadowed.insert(action);
        }
    }
    return shadowed;
}

// --- Changes ---

void PreferencesStore::setShortcut(const std::optional<ShortcutDefinition> &shortcut, WindowAction action)
{
    adoptStoredShortcutTables();
    const WindowActionShortcuts previous = shortcuts.value();
    const CommandShortcuts previousCommands = commandShortcuts.value();
    m_knownCommandNamesBeforeLastShortcutChange = m_knownCommandNames;

    const HoldingModifiers holding = switcherHoldingModifiers(previousCommands, std::nullopt, std::nullopt, {});
    QList<ShortcutCommand> displacedCommands;
    if (shortcut) {
        for (const auto &[command, binding] : previousCommands) {
            if (overlaps(*shortcut, std::nullopt, binding, command, holding))
                displacedCommands.append(command);
        }
    }
    sortByRawValue(displacedCommands);
    // Cleared commands stay known, so they stay unbound after a restart.
    CommandShortcuts commands = previousCommands;
    for (const ShortcutCommand command : displacedCommands)
        commands.erase(command);
    commandShortcuts = std::move(commands);

    m_actionsAwaitingDefaultBeforeLastShortcutChange = m_actionsAwaitingDefault;
    m_actionsAwaitingDefault.erase(action);

    ShortcutAssignmentOutcome outcome = ShortcutAssignment::apply(shortcut, action, previous);
    shortcuts = outcome.shortcuts;

    lastShortcutChange = ShortcutChange{
        QUuid::createUuid(), action,           shortcut ? std::optional(shortcut->normalized()) : std::nullopt,
        outcome.displaced,   previous,         std::nullopt,
        displacedCommands,   previousCommands, std::nullopt,
    };

    persistShortcuts();
    persistCommandShortcuts();
    postShortcutsDidChange();
}

void PreferencesStore::setShortcut(const std::optional<ShortcutDefinition> &shortcut, ShortcutCommand command)
{
    adoptStoredShortcutTables();
    const WindowActionShortcuts previous = shortcuts.value();
    const CommandShortcuts previousCommands = commandShortcuts.value();
    m_knownCommandNamesBeforeLastShortcutChange = m_knownCommandNames;
    m_actionsAwaitingDefaultBeforeLastShortcutChange = m_actionsAwaitingDefault;

    const std::optional<ShortcutDefinition> normalized =
        shortcut ? std::optional(shortcut->normalized()) : std::nullopt;
    // The holding modifiers as they will be once the command has its new binding.
    const HoldingModifiers holding = switcherHoldingModifiers(previousCommands, command, normalized, {});

    std::set<WindowAction> displaced;
    std::set<ShortcutCommand> displacedCommands;
    if (normalized) {
        for (const auto &[action, binding] : previous) {
            if (overlaps(*normalized, command, binding, std::nullopt, holding))
                displaced.insert(action);
        }
        for (const auto &[other, binding] : previousCommands) {
            if (other != command && overlaps(*normalized, command, binding, other, holding))
                displacedCommands.insert(other);
        }
    }
    // A launch binding with another holding modifier makes other keys collide while the switcher
    // is held: those bindings go as well.
    if (isLaunchCommand(command)
        && holding != switcherHoldingModifiers(previousCommands, std::nullopt, std::nullopt, {})) {
        std::set<ShortcutCommand> excluded = displacedCommands;
        excluded.insert(command);
        displacedCommands.merge(switcherSessionCommandsShadowed(previousCommands, holding, excluded));
        excluded = displacedCommands;
        excluded.insert(command);
        displaced.merge(layoutsShadowedBySwitcherSessionCommands(previousCommands, previous, holding, excluded));
    }
    const QList<WindowAction> displacedList = sorted(displaced);
    const QList<ShortcutCommand> displacedCommandList = sorted(displacedCommands);

    WindowActionShortcuts actions = previous;
    for (const WindowAction action : displacedList)
        actions.erase(action);
    shortcuts = std::move(actions);
    CommandShortcuts commands = previousCommands;
    for (const ShortcutCommand other : displacedCommandList)
        commands.erase(other);
    if (normalized)
        commands[command] = *normalized;
    else
        commands.erase(command);
    commandShortcuts = std::move(commands);
    m_knownCommandNames.insert(rawValue(command));

    lastShortcutChange = ShortcutChange{
        QUuid::createUuid(),  std::nullopt,     normalized,   displacedList, previous, command,
        displacedCommandList, previousCommands, std::nullopt,
    };

    persistShortcuts();
    persistCommandShortcuts();
    postShortcutsDidChange();
}

void PreferencesStore::undoLastShortcutChange()
{
    // A change made to the default tables is not undone over the user's own.
    if (adoptStoredShortcutTables()) {
        postShortcutsDidChange();
        return;
    }
    if (!lastShortcutChange.value())
        return;
    const ShortcutChange change = *lastShortcutChange.value();
    shortcuts = change.previousShortcuts;
    if (change.previousCommandShortcuts)
        commandShortcuts = *change.previousCommandShortcuts;
    if (m_actionsAwaitingDefaultBeforeLastShortcutChange)
        m_actionsAwaitingDefault = *m_actionsAwaitingDefaultBeforeLastShortcutChange;
    if (m_knownCommandNamesBeforeLastShortcutChange)
        m_knownCommandNames = *m_knownCommandNamesBeforeLastShortcutChange;
    dismissLastShortcutChange();

    persistShortcuts();
    persistCommandShortcuts();
    postShortcutsDidChange();
}

void PreferencesStore::dismissLastShortcutChange()
{
    lastShortcutChange = std::nullopt;
    m_actionsAwaitingDefaultBeforeLastShortcutChange.reset();
    m_knownCommandNamesBeforeLastShortcutChange.reset();
}

void PreferencesStore::restoreDefaultShortcuts() { applyShortcutPreset(ShortcutPreset::vorazar); }

void PreferencesStore::applyShortcutPreset(ShortcutPreset preset)
{
    const bool adopted = adoptStoredShortcutTables();
    const WindowActionShortcuts &table = presetShortcuts(preset);
    const CommandShortcuts &current = commandShortcuts.value();

    auto collidingCommands = [&](const HoldingModifiers &holding, const std::set<ShortcutCommand> &skipped) {
        std::set<ShortcutCommand> result;
        for (const auto &[command, binding] : current) {
            if (skipped.contains(command))
                continue;
            const bool collides = std::any_of(table.begin(), table.end(), [&](const auto &entry) {
                return overlaps(entry.second, std::nullopt, binding, command, holding);
            });
            if (collides)
                result.insert(command);
        }
        return result;
    };
    // First the keys as pressed alone, then while the surviving launch bindings hold the switcher.
    std::set<ShortcutCommand> cleared = collidingCommands({0}, {});
    const HoldingModifiers holding = switcherHoldingModifiers(current, std::nullopt, std::nullopt, cleared);
    cleared.merge(collidingCommands(holding, cleared));
    const QList<ShortcutCommand> displacedCommands = sorted(cleared);

    if (shortcuts.value() == table && displacedCommands.isEmpty() && m_actionsAwaitingDefault.empty()) {
        if (adopted)
            postShortcutsDidChange();
        return;
    }

    const WindowActionShortcuts previous = shortcuts.value();
    const CommandShortcuts previousCommands = current;
    m_knownCommandNamesBeforeLastShortcutChange = m_knownCommandNames;
    m_actionsAwaitingDefaultBeforeLastShortcutChange = m_actionsAwaitingDefault;

    shortcuts = table;
    CommandShortcuts commands = previousCommands;
    for (const ShortcutCommand command : displacedCommands)
        commands.erase(command);
    commandShortcuts = std::move(commands);
    // Every action now counts as known: one the preset leaves unbound stays so across launches.
    m_actionsAwaitingDefault.clear();

    lastShortcutChange = ShortcutChange{
        QUuid::createUuid(), std::nullopt,      std::nullopt,     {},     previous,
        std::nullopt,        displacedCommands, previousCommands, preset,
    };

    persistShortcuts();
    persistCommandShortcuts();
    postShortcutsDidChange();
}

void PreferencesStore::restoreAllShortcutDefaults()
{
    // The two default tables do not collide with each other, so no collision test runs.
    shortcuts = defaultShortcuts();
    commandShortcuts = defaultCommandShortcuts();
    m_knownCommandNames.clear();
    for (const ShortcutCommand command : allShortcutCommands)
        m_knownCommandNames.insert(rawValue(command));
    m_actionsAwaitingDefault.clear();
    dismissLastShortcutChange(); // the reset cannot be undone
    // Whole tables the user chose, whatever the file holds: written.
    m_shortcutTablesUnread = false;

    persistShortcuts();
    persistCommandShortcuts();
    postShortcutsDidChange();
}

// --- Persistence ---

void PreferencesStore::persistShortcuts()
{
    if (shortcutTablesHeldBack())
        return;
    QList<ShortcutJson::Entry> entries;
    for (const auto &[action, binding] : shortcuts.value())
        entries.append({rawValue(action), binding});
    save(ShortcutJson::encodeTable(entries), shortcutsKey);

    QStringList known;
    for (const auto &[action, binding] : defaultShortcuts()) {
        if (!m_actionsAwaitingDefault.contains(action))
            known.append(rawValue(action));
    }
    save(known, knownActionsKey);
}

void PreferencesStore::persistCommandShortcuts()
{
    if (shortcutTablesHeldBack())
        return;
    QList<ShortcutJson::Entry> entries;
    for (const auto &[command, binding] : commandShortcuts.value())
        entries.append({rawValue(command), binding});
    save(ShortcutJson::encodeTable(entries), commandShortcutsKey);

    // A std::set of strings is already in ascending order.
    save(QStringList(m_knownCommandNames.begin(), m_knownCommandNames.end()), knownCommandsKey);
}

bool PreferencesStore::adoptStoredShortcutTables()
{
    if (!m_shortcutTablesUnread || !m_defaults.readStoredValuesAgain())
        return false;
    m_shortcutTablesUnread = false;
    dismissLastShortcutChange();
    m_actionsAwaitingDefault.clear();
    m_knownCommandNames.clear();
    loadShortcutTables();
    return true;
}

bool PreferencesStore::shortcutTablesHeldBack()
{
    if (!m_shortcutTablesUnread)
        return false;
    if (!std::exchange(m_toldShortcutTablesHeldBack, true)) {
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("shortcut changes not saved: the stored bindings could not be read, and the tables "
                              "of this run would replace them; the first change once they can be read is made "
                              "among them and saved");
        SettingsFileNotice{SettingsFileNotice::Kind::notSaved, QStringLiteral("Shortcuts not saved"),
                           QStringLiteral("Vorazar could not read its settings file, so your shortcut change is not "
                                          "saved: saving it would replace the shortcuts stored there. The change "
                                          "applies until Vorazar quits; changes made once it can read the file are "
                                          "saved with the shortcuts stored there.")}
            .post(m_notifications);
    }
    return true;
}

void PreferencesStore::postShortcutsDidChange() { m_notifications.post(shortcutsDidChangeNotification, this); }

std::optional<std::set<QString>> PreferencesStore::storedKnownNames(const QString &key,
                                                                    const std::function<bool(const QString &)> &isKnown)
{
    if (!m_defaults.hasStoredValue(key))
        return std::nullopt;
    const std::optional<QStringList> names = storedNames(m_defaults, key);
    if (!names) {
        reportUnreadable(key, QStringLiteral("not a list of names"), QStringLiteral("every name counted as known"));
        return std::nullopt;
    }
    // A name this version does not know marks nothing as known; the others are as stored.
    QStringList unknown;
    std::set<QString> known;
    for (const QString &name : *names) {
        if (isKnown(name))
            known.insert(name);
        else
            unknown.append(name);
    }
    if (!unknown.isEmpty())
        reportReadInPart(key, partsNotRead(unknown), QStringLiteral("the other names as stored"));
    return known;
}

std::optional<std::set<QString>> PreferencesStore::storedKnownActions()
{
    return storedKnownNames(knownActionsKey,
                            [](const QString &name) { return windowActionFromRawValue(name).has_value(); });
}

std::optional<std::set<QString>> PreferencesStore::storedKnownCommands()
{
    return storedKnownNames(knownCommandsKey,
                            [](const QString &name) { return shortcutCommandFromRawValue(name).has_value(); });
}

// --- Load ---

namespace {

// A binding of a stored table that does not read or that the recorder would not record.
struct UnreadBinding {
    QString name;
    QString problem;
};

// The bindings of a stored table: those that read and pass the recorder's rule for their target,
// by name; the names whose binding does not, with why; and the names this version does not know.
struct StoredTable {
    QList<ShortcutJson::Entry> bindings;
    QList<UnreadBinding> unread;
    QStringList unknown;
};

template <typename Target>
StoredTable storedTable(const ShortcutJson::Table &table, std::optional<Target> (*fromRawValue)(QStringView))
{
    StoredTable result;
    for (const auto &[name, binding] : table.entries) {
        const auto target = fromRawValue(name);
        if (!target) {
            result.unknown.append(name);
            continue;
        }
        std::optional<ShortcutCommand> command;
        if constexpr (std::is_same_v<Target, ShortcutCommand>)
            command = *target;
        if (const auto problem = ShortcutRecordingPolicy::notRecordable(binding, command))
            result.unread.append(
                {name, QStringLiteral("%1, %2").arg(QString::fromUtf8(binding.encodeJson()), *problem)});
        else if (!ShortcutKeyLabels::isKey(binding.keyCode))
            result.unread.append({name,
                                  QStringLiteral("%1, key code %2 is no key's")
                                      .arg(QString::fromUtf8(binding.encodeJson()))
                                      .arg(binding.keyCode)});
        else
            result.bindings.append({name, binding});
    }
    for (const auto &[name, error] : table.unreadable) {
        if (fromRawValue(name))
            result.unread.append({name, toString(error)});
        else
            result.unknown.append(name);
    }
    return result;
}

QString problemOf(const StoredTable &table)
{
    QStringList parts;
    if (!table.unknown.isEmpty())
        parts.append(QStringLiteral("%1, which this version does not know").arg(quotedNames(table.unknown)));
    for (const auto &[name, problem] : table.unread)
        parts.append(QStringLiteral("the binding of \"%1\": %2").arg(name, problem));
    return parts.join(QStringLiteral(", "));
}

} // namespace

QString PreferencesStore::bindingNow(const QString &name, const std::optional<ShortcutDefinition> &binding,
                                     const ShortcutDefinition &fallback) const
{
    if (binding)
        return QStringLiteral("its default %1 for \"%2\"").arg(binding->displayString(m_keyboardLayout), name);
    return QStringLiteral("no key for \"%1\", as another binding holds its default %2")
        .arg(name, fallback.displayString(m_keyboardLayout));
}

void PreferencesStore::loadShortcutTables()
{
    // 1. Action bindings as stored; the defaults when missing. Of a table damaged in part (a
    // binding that does not read or that the recorder would not record, a name this version does
    // not know) the bindings that read are kept; an action whose binding does not goes back to
    // its default where no binding of the user's holds that key. A table that does not read at
    // all sends every action that way.
    // A table that is missing holds nothing: every action takes its default where it is free.
    WindowActionShortcuts actions;
    const bool actionTableStored = m_defaults.hasStoredValue(shortcutsKey);
    std::set<WindowAction> unreadActions;
    QString actionsProblem; // the note, completed once the defaults are given
    bool actionsDamaged = false;
    if (const auto data = storedData(shortcutsKey, QStringLiteral("the default bindings where they are free"))) {
        if (const auto decoded = ShortcutJson::decodeEntries(*data)) {
            const StoredTable table = storedTable(*decoded, windowActionFromRawValue);
            for (const auto &[name, binding] : table.bindings)
                actions[*windowActionFromRawValue(name)] = binding;
            for (const auto &[name, problem] : table.unread)
                unreadActions.insert(*windowActionFromRawValue(name));
            actionsProblem = problemOf(table);
            actionsDamaged = !actionsProblem.isEmpty();
        } else {
            actionsProblem = toString(decoded.error());
            actionsDamaged = true;
            for (const auto &[action, binding] : defaultShortcuts())
                unreadActions.insert(action);
        }
    } else if (actionTableStored) {
        actionsProblem = QStringLiteral("not data");
        actionsDamaged = true;
        for (const auto &[action, binding] : defaultShortcuts())
            unreadActions.insert(action);
    }

    // 2. Command bindings, normalised, the same way. A stored table that cannot be read at all (or
    // is not data) is treated as no bindings; then the stored list of known commands is ignored as
    // well, so that every command goes back through the default checks below instead of staying
    // unbound.
    CommandShortcuts commands;
    std::set<QString> unreadCommands;
    QString commandsProblem;
    const QString noBindings = QStringLiteral("no bindings, each command taking its default where it is free");
    const bool commandTableStored = m_defaults.hasStoredValue(commandShortcutsKey);
    bool commandTableUnreadable = commandTableStored;
    if (const auto data = storedData(commandShortcutsKey, noBindings)) {
        if (const auto decoded = ShortcutJson::decodeEntries(*data)) {
            commandTableUnreadable = false;
            const StoredTable table = storedTable(*decoded, shortcutCommandFromRawValue);
            for (const auto &[name, binding] : table.bindings)
                commands[*shortcutCommandFromRawValue(name)] = binding.normalized();
            for (const auto &[name, problem] : table.unread)
                unreadCommands.insert(name);
            commandsProblem = problemOf(table);
        } else {
            reportUnreadable(commandShortcutsKey, toString(decoded.error()), noBindings);
        }
    }

    // 3. Split cycles never keep a binding across a launch.
    const bool removedSplitCycle =
        actions.erase(WindowAction::cycleLeftSplit) + actions.erase(WindowAction::cycleRightSplit) > 0;

    // Two stored bindings on one key, which no change of ours leaves: one on its own default keeps
    // it, every other is damage and goes back to its default where that is free.
    {
        const HoldingModifiers holding = switcherHoldingModifiers(commands, std::nullopt, std::nullopt, {});
        struct Bound {
            std::optional<WindowAction> action;
            std::optional<ShortcutCommand> command;
            ShortcutDefinition binding;
            bool onDefault;
            QString name() const { return action ? rawValue(*action) : rawValue(*command); }
        };
        QList<Bound> bound;
        for (const auto &[action, binding] : actions) {
            const auto fallback = defaultShortcuts().find(action);
            bound.append(
                {action, std::nullopt, binding,
                 fallback != defaultShortcuts().end() && fallback->second.normalized() == binding.normalized()});
        }
        for (const auto &[command, binding] : commands)
            bound.append({std::nullopt, command, binding, defaultShortcut(command).normalized() == binding});
        std::map<QString, QString> sharing; // a binding that goes, by name: the other's name
        for (qsizetype i = 0; i < bound.size(); ++i) {
            for (qsizetype j = i + 1; j < bound.size(); ++j) {
                const Bound &a = bound[i], &b = bound[j];
                if (!overlaps(a.binding, a.command, b.binding, b.command, holding))
                    continue;
                if (!a.onDefault)
                    sharing.try_emplace(a.name(), b.name());
                if (!b.onDefault)
                    sharing.try_emplace(b.name(), a.name());
            }
        }
        for (const Bound &each : bound) {
            const auto other = sharing.find(each.name());
            if (other == sharing.end())
                continue;
            const QString problem = QStringLiteral("the binding of \"%1\", %2, is on the key of \"%3\"")
                                        .arg(each.name(), each.binding.displayString(m_keyboardLayout), other->second);
            if (each.action) {
                actions.erase(*each.action);
                unreadActions.insert(*each.action);
                actionsProblem += (actionsProblem.isEmpty() ? QString() : QStringLiteral(", ")) + problem;
                actionsDamaged = true;
            } else {
                commands.erase(*each.command);
                unreadCommands.insert(each.name());
                commandsProblem += (commandsProblem.isEmpty() ? QString() : QStringLiteral(", ")) + problem;
            }
        }
    }

    // 4, 5. Actions new to the stored data receive their default unless it would collide. Where the
    // known list does not read every action counts as known, so that none the user cleared is bound
    // again; one whose binding did not read is new.
    const std::optional<std::set<QString>> knownActionNames = storedKnownActions();
    const bool knownActionsDamaged = !knownActionNames && m_defaults.hasStoredValue(knownActionsKey);
    // A known list cannot say the user cleared what no table holds.
    const auto isKnownAction = [&](WindowAction action) {
        if (unreadActions.contains(action) || !actionTableStored)
            return false;
        return knownActionsDamaged || (knownActionNames && knownActionNames->contains(rawValue(action)));
    };
    const HoldingModifiers holding = switcherHoldingModifiers(commands, std::nullopt, std::nullopt, {});
    bool assignedDefault = false;
    QStringList actionsNow;
    for (const auto &[action, fallback] : defaultShortcuts()) {
        if (actions.contains(action) || isKnownAction(action))
            continue;
        ShortcutAssignmentOutcome outcome = ShortcutAssignment::apply(fallback, action, actions);
        const bool collides =
            outcome.didDisplace() || std::any_of(commands.begin(), commands.end(), [&](const auto &entry) {
                return overlaps(fallback, std::nullopt, entry.second, entry.first, holding);
            });
        if (collides) {
            m_actionsAwaitingDefault.insert(action);
        } else {
            actions = std::move(outcome.shortcuts);
            assignedDefault = true;
        }
        if (unreadActions.contains(action) && actionsDamaged)
            actionsNow.append(
                bindingNow(rawValue(action), collides ? std::nullopt : std::optional(fallback), fallback));
    }
    shortcuts = actions;
    if (actionsDamaged) {
        // What every action whose binding went has now; where names went, the actions left without
        // a key.
        QStringList unbound;
        for (const auto &[action, fallback] : defaultShortcuts()) {
            if (!actions.contains(action) && !unreadActions.contains(action))
                unbound.append(rawValue(action));
        }
        if (actionsProblem.contains(QStringLiteral("which this version does not know")) && !unbound.isEmpty())
            actionsNow.append(QStringLiteral("no key for %1").arg(quotedNames(unbound)));
        reportUnreadable(shortcutsKey, actionsProblem,
                         actionsNow.isEmpty() ? QStringLiteral("the other bindings as stored")
                                              : actionsNow.join(QStringLiteral(", "))
                                 + QStringLiteral(", and the other bindings as stored"));
    }
    const bool knownActionsEmpty = !knownActionNames || knownActionNames->empty();

    // 6. Tables built from defaults because the file could not be read are not written: they would
    // win over the user's own once the file reads again.
    // What was damaged is written again as it is in force.
    if (!m_shortcutTablesUnread
        && (removedSplitCycle || knownActionsEmpty || assignedDefault || actionsDamaged || knownActionsDamaged))
        persistShortcuts();

    // 7. Known commands: the stored names (when the table could be read) and every bound command;
    // every command where the list does not read, but one whose binding did not read.
    const std::optional<std::set<QString>> knownCommandNames = storedKnownCommands();
    if (commandTableStored && !commandTableUnreadable) {
        if (knownCommandNames) {
            m_knownCommandNames = *knownCommandNames;
        } else if (m_defaults.hasStoredValue(knownCommandsKey)) {
            for (const ShortcutCommand command : allShortcutCommands)
                m_knownCommandNames.insert(rawValue(command));
        }
        for (const QString &name : unreadCommands)
            m_knownCommandNames.erase(name);
    }
    for (const auto &[command, binding] : commands)
        m_knownCommandNames.insert(rawValue(command));

    // 8. Commands new to the stored data receive their default unless it would collide; a
    // withheld one stays unknown, so it is tried again at the next launch.
    QStringList commandsNow;
    for (const ShortcutCommand command : allShortcutCommands) {
        if (m_knownCommandNames.contains(rawValue(command)) || commands.contains(command))
            continue;
        const ShortcutDefinition fallback = defaultShortcut(command);
        const HoldingModifiers after = switcherHoldingModifiers(commands, command, fallback, {});
        bool withheld = std::any_of(actions.begin(), actions.end(), [&](const auto &entry) {
            return overlaps(fallback, command, entry.second, std::nullopt, after);
        });
        withheld = withheld || std::any_of(commands.begin(), commands.end(), [&](const auto &entry) {
                       return overlaps(fallback, command, entry.second, entry.first, after);
                   });
        if (!withheld && isLaunchCommand(command)
            && after != switcherHoldingModifiers(commands, std::nullopt, std::nullopt, {})) {
            withheld = !switcherSessionCommandsShadowed(commands, after, {command}).empty()
                || !layoutsShadowedBySwitcherSessionCommands(commands, actions, after, {command}).empty();
        }
        if (!withheld) {
            commands[command] = fallback;
            m_knownCommandNames.insert(rawValue(command));
        }
        if (unreadCommands.contains(rawValue(command)))
            commandsNow.append(
                bindingNow(rawValue(command), withheld ? std::nullopt : std::optional(fallback), fallback));
    }
    commandShortcuts = commands;
    if (!commandsProblem.isEmpty()) {
        reportUnreadable(commandShortcutsKey, commandsProblem,
                         commandsNow.isEmpty() ? QStringLiteral("the other bindings as stored")
                                               : commandsNow.join(QStringLiteral(", "))
                                 + QStringLiteral(", and the other bindings as stored"));
    }

    // 9.
    if (!m_shortcutTablesUnread)
        persistCommandShortcuts();
}

} // namespace Vorazar
