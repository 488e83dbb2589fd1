#pragma once

#include "Features/Shortcuts/ShortcutAssignment.h"
#include "Features/Shortcuts/SystemShortcut.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
class SymbolicHotKeys;
struct SymbolicHotKeyInForce;
} // namespace Platform

// The combinations the system and the users' menu shortcuts already take, gathered from the
// stored system hot keys (with built-in defaults for the numbers not stored), the hot keys in
// force, and the menu key equivalents of the global domain and of this application's own.
// Everything but load() is a pure function of its arguments.
namespace SystemShortcutCatalog {

// The key codes that type a character (one grapheme) under event modifier flags.
using KeyCodesForCharacter = std::function<QList<std::uint16_t>(const QString &character, std::uint64_t modifiers)>;
// What a key types under event modifier flags (only Shift and Option matter); none when unknown.
using LayoutCharacter = std::function<std::optional<QString>(std::uint16_t keyCode, std::uint64_t modifiers)>;

// What load() reads besides the platform's tables.
struct LoadContext {
    const Platform::KeyboardLayout *layout = nullptr; // none: no layout can be read
    // Every item title of the application's menu bar, at any depth; none without one.
    std::optional<QStringList> mainMenuTitles;
    QString applicationName; // completes "Quit ..."
};

// The full catalogue: system hot keys, then global, then application key equivalents.
QList<SystemShortcut> load(Platform::SymbolicHotKeys &source, const LoadContext &context);

std::optional<QString> name(int identifier);
// The built-in combinations of the numbered system hot keys: 29 entries.
const std::map<int, ShortcutDefinition> &defaultShortcuts();

// `including` extended with the non-empty titles given; none adds nothing.
QSet<QString> menuCommandTitles(const std::optional<QStringList> &menuTitles, QSet<QString> including);
// The titles this application's own menus always carry.
QSet<QString> vorazarMenuCommandTitles(const QString &applicationName);

// The named system hot keys of a stored table (number as a decimal string -> entry), with the
// defaults of the numbers the table does not define; sorted by identifier.
QList<SystemShortcut> shortcutsInSymbolicHotKeys(const QVariantMap &symbolicHotKeys,
                                                 const std::map<int, ShortcutDefinition> &defaults);
// The hot keys in force, each as its named entry when one has the combination, else numbered
// -1 - n in key-code order (with the reported name, if any).
QList<SystemShortcut> shortcutsInResolvedHotKeys(const QList<Platform::SymbolicHotKeyInForce> &hotKeys,
                                                 const QList<SystemShortcut> &named);
// One key-equivalent table (menu title -> key-equivalent string).
QList<SystemShortcut> shortcutsInUserKeyEquivalents(const QVariantMap &keyEquivalents,
                                                    const QSet<QString> &overriddenMenuCommandTitles,
                                                    int identifierBase,
                                                    const std::optional<QSet<QString>> &allowedMenuCommandTitles,
                                                    const QSet<QString> &reservingMenuCommandTitles,
                                                    const KeyCodesForCharacter &keyCodesForCharacter);
// One list without duplicates of combination and menu title; a later entry takes an earlier
// one's place only when it reserves its menu command and the earlier does not.
QList<SystemShortcut> merged(const QList<QList<SystemShortcut>> &lists);

// A key-equivalent string ("@$k": prefixes @ Command, ~ Option, ^ Control, $ Shift, # keypad,
// then one key character) as combinations; empty when it is not one.
QList<ShortcutDefinition> shortcutsFromKeyEquivalent(const QString &keyEquivalent,
                                                     const KeyCodesForCharacter &keyCodesForCharacter);
// The key codes, ascending, that type `character` with `modifiers` in the layout that
// `layoutCharacter` reads; a US keyboard stands in when it reads nothing at all.
QList<std::uint16_t> keyCodes(const QString &character, std::uint64_t modifiers,
                              const LayoutCharacter &layoutCharacter);
// keyCodes() over a table of `layout` read once: 128 keys by none, Shift, Option, Shift+Option.
KeyCodesForCharacter keyCodesResolver(const Platform::KeyboardLayout *layout);

// The window actions whose bindings a catalogue entry takes, by action raw value.
QList<SystemShortcutConflict> conflicts(const WindowActionShortcuts &bindings, const QList<SystemShortcut> &catalog);

} // namespace SystemShortcutCatalog

} // namespace Vorazar
