/*
 * Builds the list of combinations already taken and finds the window-action bindings that collide
 * with it. load drives the work: stored hot keys, completed by defaults, supply names, the hot
 * keys in force replace that list when they can be read, and the user's menu key equivalents are
 * turned from characters into key codes and added. merged then joins the lists, so their order
 * decides which entry comes first. conflicts looks bindings up in the finished list by key code
 * and normalized modifiers. Between calls nothing is kept but constant tables.
 */
#include "Features/Shortcuts/SystemShortcutCatalog.h"

#include "Features/Layouts/LayoutCatalog.h"
#include "Features/Shortcuts/ShortcutKeyLabels.h"
#include "Platform/HotKeys.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/SymbolicHotKeys.h"

#include <QCollator>
#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

namespace Vorazar::SystemShortcutCatalog {

namespace {

namespace Flag = ModifierFlag;

constexpr std::int64_t lastKeyCode = 65534; // 65535 marks "no key"

// Drops flags outside the mask, so that entries from different sources can be compared by key code
// and modifiers.
ShortcutDefinition combination(std::uint16_t keyCode, std::uint64_t modifiers)
{
    return {keyCode, modifiers & Flag::shortcutMask};
}

// A property-list number as an integer (fractions cut toward zero); none for other kinds.
std::optional<std::int64_t> integer(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // An unsigned value above INT64_MAX does not fit the result and would come out negative,
        // so it gives none.
        return value.toULongLong() > std::uint64_t(INT64_MAX) ? std::optional<std::int64_t>() : value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Converting a double outside the 64-bit range is undefined, so the bounds sit just inside
        // 2^63, about 9.22e18. The test is negated so that NaN, which fails both comparisons, is
        // refused too.
        if (!(number > -9.2e18 && number < 9.2e18))
            return std::nullopt;
        return std::int64_t(number);
    }
    default:
        return std::nullopt;
    }
}

bool isDictionary(const QVariant &value) { return value.typeId() == QMetaType::QVariantMap; }

// Only a real Boolean false counts. An absent value is an invalid QVariant, so a hot key without
// the entry is treated as enabled.
bool isFalse(const QVariant &value) { return value.typeId() == QMetaType::Bool && !value.toBool(); }

std::optional<QVariantList> list(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList)
        return value.toList();
    return std::nullopt;
}

const std::map<int, QString> &names()
{
    static const std::map<int, QString> table = [] {
        std::map<int, QString> t{
            {7, "moving focus to the menu bar"},
            {8, "moving focus to the Dock"},
            {9, "moving focus to the active window"},
            {10, "moving focus to the window toolbar"},
            {11, "moving focus to the floating window"},
            {12, "turning keyboard access on or off"},
            {13, "moving focus to the next window in the application"},
            {15, "moving focus to the status menus"},
            {17, "changing the way Tab moves focus"},
            {28, "saving a picture of the screen to a file"},
            {29, "copying a picture of the screen"},
            {30, "saving a picture of a selected area to a file"},
            {31, "copying a picture of a selected area"},
            {32, "Mission Control"},
            {33, "Application Windows"},
            {36, "showing the Desktop"},
            {52, "turning Zoom on or off"},
            {53, "zooming out"},
            {54, "zooming in"},
            {57, "inverting the display colours"},
            {59, "turning VoiceOver on or off"},
            {60, "selecting the previous input source"},
            {61, "selecting the next input source"},
            {64, "Spotlight search"},
            {65, "the file manager search window"},
            {79, "moving one workspace left"},
            {80, "moving one workspace left"},
            {81, "moving one workspace right"},
            {82, "moving one workspace right"},
            {98, "showing the Help menu"},
            {160, "Launchpad"},
            {163, "turning Do Not Disturb on or off"},
            {175, "Notification Center"},
            {184, "the screenshot and recording options"},
            {222, "Quick Note"},
        };
        // Desktops 1 to 6 get identifiers 118 to 123.
        for (int desktop = 1; desktop <= 6; ++desktop)
            t.emplace(117 + desktop, QStringLiteral("switching to Desktop %1").arg(desktop));
        const char *const moves[] = {"Fill",        "Center",      "Return to Previous Size",
                                     "Left",        "Right",       "Top",
                                     "Bottom",      "Top Left",    "Top Right",
                                     "Bottom Left", "Bottom Right"};
        // The counter runs on through both lists, so the order of the strings is what ties them to
        // their identifiers: the eleven moves take 237 (Fill) to 247 (Bottom Right), the four
        // arrangements 248 to 251. Inserting a string shifts all that follow.
        int identifier = 237;
        for (const char *move : moves)
            t.emplace(identifier++, QStringLiteral("Move & Resize \u2014 %1").arg(QLatin1String(move)));
        const char *const arrangements[] = {"Left & Right", "Right & Left", "Top & Bottom", "Bottom & Top"};
        for (const char *arrangement : arrangements)
            t.emplace(identifier++, QStringLiteral("Arrange \u2014 %1").arg(QLatin1String(arrangement)));
        return t;
    }();
    return table;
}

// Characters no layout lookup yields, by key code.
const std::map<char16_t, std::uint16_t> &specialKeyCodes()
{
    static const std::map<char16_t, std::uint16_t> table = [] {
        std::map<char16_t, std::uint16_t> t{
            {0x09, 48},    {0x19, 48},    {0x20, 49},    {0x08, 51},    {0x7F, 51},    {0x1B, 53},
            {0xF739, 71},  {0xF728, 117}, {0xF702, 123}, {0xF703, 124}, {0xF701, 125}, {0xF700, 126},
            {0xF746, 114}, {0xF729, 115}, {0xF72B, 119}, {0xF72C, 116}, {0xF72D, 121},
        };
        // Position gives the function key: the first is F1, the twentieth F20. The codes are not
        // in numeric order and must not be sorted.
        const std::uint16_t functionKeys[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                              103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
        // Function-key characters run in sequence from 0xF704, so F1 is 0xF704 with key code 122
        // and F20 is 0xF717 with key code 90.
        for (int i = 0; i < 20; ++i)
            t.emplace(char16_t(0xF704 + i), functionKeys[i]);
        return t;
    }();
    return table;
}

const std::set<std::uint16_t> &numericPadKeyCodes()
{
    // Used to narrow the key codes found for an equivalent that carries the keypad mark.
    static const std::set<std::uint16_t> codes{65, 67, 69, 75, 76, 78, 81, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92, 95};
    return codes;
}

// Characters that also stand for a keypad key.
const std::map<std::uint16_t, QStringList> &legacyKeyEquivalentAliases()
{
    static const std::map<std::uint16_t, QStringList> table{
        {78, {QStringLiteral("-"), QStringLiteral("\u2212")}},
        {95, {QStringLiteral(",")}},
    };
    return table;
}

// Maps an unshifted character to its shifted one. Letters need no entry because characters are
// compared in lower case.
const QHash<QString, QString> &unitedStatesShiftedCharacters()
{
    static const QHash<QString, QString> table{
        {"1", "!"}, {"2", "@"},  {"3", "#"}, {"4", "$"}, {"5", "%"}, {"6", "^"},           {"7", "&"}, {"8", "*"},
        {"9", "("}, {"0", ")"},  {"`", "~"}, {"=", "+"}, {"-", "_"}, {"]", "}"},           {"[", "{"}, {"'", "\""},
        {";", ":"}, {"\\", "|"}, {",", "<"}, {"/", "?"}, {".", ">"}, {"\u00A7", "\u00B1"},
    };
    return table;
}

// Splits by what a reader sees as one character, so that a letter with a combining mark, or one
// stored as two UTF-16 units, counts as a single key character. Empty text gives an empty list.
QStringList graphemes(const QString &text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        result << text.mid(start, end - start);
        start = end;
    }
    return result;
}

// What the US keyboard's key stands for in a key equivalent.
QStringList unitedStatesCharacters(std::uint16_t keyCode)
{
    // An alias replaces the key's label instead of adding to it, so key code 78 answers to the
    // hyphen and the minus sign U+2212.
    if (const auto alias = legacyKeyEquivalentAliases().find(keyCode); alias != legacyKeyEquivalentAliases().end())
        return alias->second;
    const auto &labels = ShortcutKeyLabels::unitedStatesLabels();
    if (const auto label = labels.find(keyCode); label != labels.end())
        return {label->second};
    return {};
}

// Translates hot-key modifier bits into ModifierFlag values. Shift, Option and Control each have
// two bits and either sets the flag: 0x2100 becomes Command with Shift. Other bits are ignored, so
// the result can be 0 for a nonzero input.
std::uint64_t eventModifiers(std::uint32_t hotKeyModifiers)
{
    std::uint64_t flags = 0;
    if (hotKeyModifiers & 0x100)
        flags |= Flag::command;
    if (hotKeyModifiers & (0x200 | 0x2000))
        flags |= Flag::shift;
    if (hotKeyModifiers & (0x800 | 0x4000))
        flags |= Flag::option;
    if (hotKeyModifiers & (0x1000 | 0x8000))
        flags |= Flag::control;
    return flags;
}

// The identity of a combination in the lookups here. Bindings and entries must both go through it,
// or stray flags would make equal combinations differ.
std::tuple<std::uint16_t, std::uint64_t> comboKey(const ShortcutDefinition &shortcut)
{
    return {shortcut.keyCode, shortcut.normalizedModifiers()};
}

} // namespace

std::optional<QString> name(int identifier)
{
    const auto it = names().find(identifier);
    if (it == names().end())
        return std::nullopt;
    return it->second;
}

const std::map<int, ShortcutDefinition> &defaultShortcuts()
{
    // Built on first use and then shared, so callers may hold the reference.
    static const std::map<int, ShortcutDefinition> table = [] {
        constexpr std::uint64_t c = Flag::control, o = Flag::option, s = Flag::shift, m = Flag::command;
        return std::map<int, ShortcutDefinition>{
            {7, {120, c}},         {8, {99, c}},      {9, {118, c}},         {10, {96, c}},         {11, {97, c}},
            {12, {122, c}},        {13, {50, m}},     {15, {100, c}},        {17, {98, c}},         {28, {20, s | m}},
            {29, {20, s | c | m}}, {30, {21, s | m}}, {31, {21, s | c | m}}, {32, {126, c}},        {33, {125, c}},
            {52, {28, o | m}},     {53, {27, o | m}}, {54, {24, o | m}},     {57, {28, c | o | m}}, {59, {96, m}},
            {60, {49, c}},         {61, {49, c | o}}, {64, {49, m}},         {65, {49, o | m}},     {79, {123, c}},
            {80, {123, s | c}},    {81, {124, c}},    {82, {124, s | c}},    {184, {23, s | m}},
        };
    }();
    return table;
}

// Adds the titles to the set passed in and returns it. Without a title list the set comes back as
// it was; empty titles are skipped.
QSet<QString> menuCommandTitles(const std::optional<QStringList> &menuTitles, QSet<QString> including)
{
    if (menuTitles) {
        for (const QString &title : *menuTitles) {
            if (!title.isEmpty())
                including.insert(title);
        }
    }
    return including;
}

QSet<QString> vorazarMenuCommandTitles(const QString &applicationName)
{
    QSet<QString> titles;
    for (const WindowAction action : LayoutCatalog::shortcutAssignableActions)
        titles.insert(title(action));
    for (const ShortcutCommand command :
         {ShortcutCommand::openSettings, ShortcutCommand::searchSettings, ShortcutCommand::quitApp}) {
        // A command without a menu title for this application adds nothing.
        if (const auto menuTitle = applicationMenuTitle(command, applicationName))
            titles.insert(*menuTitle);
    }
    return titles;
}

// Each stored entry has one of three outcomes. A malformed one is ignored and leaves the default
// in force; a disabled one, or one whose parameters are unusable, removes the default and adds
// nothing; a good one replaces the default. The result is in ascending identifier order.
QList<SystemShortcut> shortcutsInSymbolicHotKeys(const QVariantMap &symbolicHotKeys,
                                                 const std::map<int, ShortcutDefinition> &defaults)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    std::map<int, ShortcutDefinition> result;
    std::set<int> defined;
    for (auto entry = symbolicHotKeys.begin(); entry != symbolicHotKeys.end(); ++entry) {
        bool ok = false;
        // When the pattern fails, ok stays false, so the placeholder 0 is not mistaken for
        // identifier 0. toInt clears ok for digits too large for an int.
        const int identifier = decimal.match(entry.key()).hasMatch() ? entry.key().toInt(&ok) : 0;
        if (!ok || !isDictionary(entry.value()))
            continue;
        const QVariantMap hotKey = entry.value().toMap();
        // A disabled hot key takes nothing and keeps its default out.
        if (isFalse(hotKey.value(QStringLiteral("enabled")))) {
            defined.insert(identifier);
            continue;
        }
        const QVariant value = hotKey.value(QStringLiteral("value"));
        if (!isDictionary(value))
            continue;
        const auto parameters = list(value.toMap().value(QStringLiteral("parameters")));
        if (!parameters)
            continue;
        // Marked before the parameters are examined, so a list that is too short or holds an
        // invalid key code still keeps the default out.
        defined.insert(identifier);
        if (parameters->size() < 3)
            continue;
        // The key code is the second parameter and the modifiers the third; the first is not read.
        // A key code of 65535 fails the range test below and so adds no entry.
        const auto keyCode = integer(parameters->at(1));
        const auto modifiers = integer(parameters->at(2));
        if (!keyCode || *keyCode < 0 || *keyCode > lastKeyCode || !modifiers)
            continue;
        // Assignment lets a later spelling of the same identifier, such as "5" after "+5", replace
        // the earlier one.
        result[identifier] = combination(std::uint16_t(*keyCode), std::uint64_t(*modifiers));
    }
    // Defaults fill in only the identifiers that the stored settings left undefined.
    for (const auto &[identifier, shortcut] : defaults) {
        if (!defined.contains(identifier))
            result.emplace(identifier, shortcut.normalized());
    }
    QList<SystemShortcut> shortcuts;
    for (const auto &[identifier, shortcut] : result)
        shortcuts << SystemShortcut{identifier, shortcut, name(identifier), std::nullopt, true};
    return shortcuts;
}

// Lists the hot keys in force, taking identifier and name from the stored entry with the same
// combination where there is one. Matching is by combination because an entry in force is not
// looked up by number here.
QList<SystemShortcut> shortcutsInResolvedHotKeys(const QList<Platform::SymbolicHotKeyInForce> &hotKeys,
                                                 const QList<SystemShortcut> &named)
{
    // Holds pointers into named, which must stay unchanged while the map is in use.
    std::map<std::tuple<std::uint16_t, std::uint64_t>, const SystemShortcut *> byCombination;
    for (const SystemShortcut &entry : named)
        byCombination.emplace(comboKey(entry.shortcut), &entry); // the first keeps a shared combination
    // In key-code, then modifier order, each with the first name reported for it.
    std::map<std::tuple<std::uint16_t, std::uint64_t>, std::optional<QString>> inForce;
    for (const auto &hotKey : hotKeys) {
        // Disabled hot keys take nothing, and the range test drops the "no key" code before it is
        // cut to 16 bits.
        if (!hotKey.enabled || hotKey.keyCode < 0 || hotKey.keyCode > lastKeyCode)
            continue;
        const std::uint64_t modifiers = eventModifiers(hotKey.modifiers);
        // A hot key without any of the four modifiers is left out of the catalogue.
        if (modifiers == 0)
            continue;
        inForce.emplace(std::tuple{std::uint16_t(hotKey.keyCode), modifiers}, hotKey.name);
    }
    QList<SystemShortcut> result;
    int position = 0;
    for (const auto &[key, reportedName] : inForce) {
        // A match copies the whole stored entry, so its name wins over the reported one.
        if (const auto match = byCombination.find(key); match != byCombination.end())
            result << *match->second;
        else
            result << SystemShortcut{
                -1 - position, {std::get<0>(key), std::get<1>(key)}, reportedName, std::nullopt, true};
        // Counts matched combinations as well, so the negative identifiers can have gaps: if the
        // first of two is matched, the second gets -2.
        ++position;
    }
    return result;
}

// Turns a table of menu titles and key equivalents into entries, one for each key that can type
// the equivalent. An entry is listed even when it does not reserve its combination from
// application commands; that depends on the two title sets.
QList<SystemShortcut> shortcutsInUserKeyEquivalents(const QVariantMap &keyEquivalents,
                                                    const QSet<QString> &overriddenMenuCommandTitles,
                                                    int identifierBase,
                                                    const std::optional<QSet<QString>> &allowedMenuCommandTitles,
                                                    const QSet<QString> &reservingMenuCommandTitles,
                                                    const KeyCodesForCharacter &keyCodesForCharacter)
{
    struct Pair {
        QString title;
        ShortcutDefinition shortcut;
    };
    std::vector<Pair> pairs;
    for (auto entry = keyEquivalents.begin(); entry != keyEquivalents.end(); ++entry) {
        // No set of allowed titles means that every title passes, whereas an empty set lets none
        // through.
        if (allowedMenuCommandTitles && !allowedMenuCommandTitles->contains(entry.key()))
            continue;
        if (entry.value().typeId() != QMetaType::QString)
            continue;
        for (const ShortcutDefinition &shortcut :
             shortcutsFromKeyEquivalent(entry.value().toString(), keyCodesForCharacter))
            pairs.push_back({entry.key(), shortcut});
    }
    // The ordering of the file manager: case-insensitive, numbers by value.
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The order fixes the identifiers handed out below, so it has to be settled first. Entries
    // with equal titles go by key code, and the stable sort keeps any remaining ties as they were
    // read.
    std::stable_sort(pairs.begin(), pairs.end(), [&collator](const Pair &a, const Pair &b) {
        const int order = collator.compare(a.title, b.title);
        return order != 0 ? order < 0 : a.shortcut.keyCode < b.shortcut.keyCode;
    });
    QList<SystemShortcut> result;
    int position = 0;
    for (const Pair &pair : pairs) {
        // A title that the application's own table also sets does not reserve its global
        // combination, since the own entry takes its place.
        const bool reserves =
            reservingMenuCommandTitles.contains(pair.title) && !overriddenMenuCommandTitles.contains(pair.title);
        // Identifiers count down from the base: with -10000 the first entry gets -10000 and the
        // next -10001.
        result << SystemShortcut{identifierBase - position++, pair.shortcut,
                                 QStringLiteral("the %1 menu command").arg(pair.title), pair.title, reserves};
    }
    return result;
}

// Joins the lists in order and drops repeats. Entries are the same when combination and menu title
// agree, so a hot key and a menu item on the same keys both stay.
QList<SystemShortcut> merged(const QList<QList<SystemShortcut>> &lists)
{
    QList<SystemShortcut> result;
    std::map<std::tuple<std::uint16_t, std::uint64_t, bool, QString>, qsizetype> places;
    for (const auto &entries : lists) {
        for (const SystemShortcut &entry : entries) {
            // Whether there is a title is part of the key, because a hot key without one would
            // otherwise equal a menu item whose title is empty.
            const auto key = std::tuple{entry.shortcut.keyCode, entry.shortcut.normalizedModifiers(),
                                        entry.menuCommandTitle.has_value(), entry.menuCommandTitle.value_or(QString())};
            const auto [place, inserted] = places.emplace(key, result.size());
            if (inserted) {
                result << entry;
                continue;
            }
            // The reference stays valid because nothing is appended to result while it is in use.
            SystemShortcut &earlier = result[place->second];
            // A reserving entry replaces an earlier one that does not reserve, in the same place,
            // so the reservation is kept whatever the order of the lists.
            if (!earlier.reservesMatchingMenuCommand && entry.reservesMatchingMenuCommand)
                earlier = entry;
        }
    }
    return result;
}

// Reads prefix marks for modifiers followed by one character, and returns a definition for each
// key that types it. "@$k" gives Command and Shift with "k". Text that has no prefix, or more than
// one character after the prefixes, gives nothing.
QList<ShortcutDefinition> shortcutsFromKeyEquivalent(const QString &keyEquivalent,
                                                     const KeyCodesForCharacter &keyCodesForCharacter)
{
    QStringList characters = graphemes(keyEquivalent);
    std::uint64_t flags = 0;
    bool numericPad = false;
    // The last character is not read as a prefix, so "@@" means Command with the "@" key.
    while (characters.size() > 1) {
        const QString &first = characters.first();
        if (first == QLatin1String("@"))
            flags |= Flag::command;
        else if (first == QLatin1String("~"))
            flags |= Flag::option;
        else if (first == QLatin1String("^"))
            flags |= Flag::control;
        else if (first == QLatin1String("$"))
            flags |= Flag::shift;
        else if (first == QLatin1String("#")) {
            // Remembered apart from the flags, as it also limits which key codes are accepted
            // below.
            numericPad = true;
            flags |= Flag::numericPad;
        } else
            break;
        characters.removeFirst();
    }
    if (characters.size() != 1 || flags == 0)
        return {};
    QList<ShortcutDefinition> result;
    for (const std::uint16_t keyCode : keyCodesForCharacter(characters.first(), flags)) {
        // With the keypad mark, "5" keeps the keypad's key and drops the one in the number row.
        if (numericPad && !numericPadKeyCodes().contains(keyCode))
            continue;
        result << combination(keyCode, flags);
    }
    return result;
}

// Finds the keys that stand for a character in three steps: fixed codes for control and function
// characters, then a search of the current layout, then a US keyboard if the layout yields nothing
// at all. Several keys may match, and an empty list means that none does.
QList<std::uint16_t> keyCodes(const QString &character, std::uint64_t modifiers, const LayoutCharacter &layoutCharacter)
{
    // Both characters stand for Return and keypad Enter alike, so both keys are given.
    if (character == QLatin1String("\r") || character == QStringLiteral("\u0003"))
        return {36, 76};
    if (character.size() == 1) {
        if (const auto special = specialKeyCodes().find(character.at(0).unicode()); special != specialKeyCodes().end())
            return {special->second};
    }
    // Compared in lower case, so "K" and "k" find the same key.
    const QString target = character.toLower();
    std::vector<std::uint64_t> variants;
    // The layout is tried with Shift and Option as given, then with Shift alone, then plain, since
    // an equivalent may name either the shifted or the plain character. Repeats are dropped:
    // Command alone leaves just the plain variant, Shift leaves two.
    for (const std::uint64_t variant :
         {modifiers & (Flag::shift | Flag::option), modifiers & Flag::shift, std::uint64_t(0)}) {
        if (std::find(variants.begin(), variants.end(), variant) == variants.end())
            variants.push_back(variant);
    }
    QList<std::uint16_t> matches;
    bool layoutKnown = false;
    for (std::uint16_t candidate = 0; candidate < 128; ++candidate) {
        for (const std::uint64_t variant : variants) {
            const auto typed = layoutCharacter(candidate, variant);
            // The plain variant is in the list whatever the modifiers, so one plain character from
            // any key is enough to show that the layout has data.
            if (variant == 0 && typed)
                layoutKnown = true;
            if (typed && typed->toLower() == target) {
                matches << candidate;
                // One match per key is enough; going on could list the same key code twice.
                break;
            }
        }
        if (!layoutKnown && layoutCharacter(candidate, 0))
            layoutKnown = true;
    }
    // If the layout is known but has no such character, the answer stays empty; a US reading would
    // name keys that type something else.
    if (!matches.isEmpty() || layoutKnown)
        return matches;

    // No layout data at all: read the key equivalent on a US keyboard. With Shift a number-row
    // or punctuation key stands for its shifted character first ("$@@" is Shift-Command-2), then
    // for its own ("$@2" is the same keys).
    const bool shift = modifiers & Flag::shift;
    for (std::uint16_t candidate = 0; candidate < 128; ++candidate) {
        const QStringList own = unitedStatesCharacters(candidate);
        if (own.isEmpty())
            continue;
        bool match = false;
        // The bound keeps keypad keys, whose codes are higher, from being read as shifted. Without
        // it key code 78, which stands for "-", would also match "_" when Shift is held.
        if (shift && candidate < 51) {
            const auto shifted = unitedStatesShiftedCharacters().constFind(own.first());
            match = shifted != unitedStatesShiftedCharacters().constEnd() && shifted->toLower() == target;
        }
        for (const QString &typed : own)
            match = match || typed.toLower() == target;
        if (match)
            matches << candidate;
    }
    return matches;
}

// Reads the layout once, 128 keys in four variants, and returns a function that works from that
// table. The function does not hold the layout pointer, so it may outlive the layout, and its
// copies share the one table.
KeyCodesForCharacter keyCodesResolver(const Platform::KeyboardLayout *layout)
{
    auto table = std::make_shared<QHash<std::uint64_t, QString>>();
    // A null layout leaves the table empty, which sends keyCodes to its US keyboard reading.
    if (layout) {
        for (std::uint16_t keyCode = 0; keyCode < 128; ++keyCode) {
            for (const std::uint64_t variant :
                 {std::uint64_t(0), Flag::shift, Flag::option, Flag::shift | Flag::option}) {
                // The key code goes in the upper 32 bits and the variant in the lower, so the
                // flags must fit in 32 bits for keys to stay distinct. Empty strings are left out,
                // as they would make the layout look known.
                if (auto typed = layout->character(keyCode, variant); typed && !typed->isEmpty())
                    table->insert((std::uint64_t(keyCode) << 32) | variant, *typed);
            }
        }
    }
    return [table](const QString &character, std::uint64_t modifiers) {
        return keyCodes(character, modifiers, [&table](std::uint16_t keyCode, std::uint64_t variant) {
            const auto found = table->constFind((std::uint64_t(keyCode) << 32) | variant);
            return found == table->constEnd() ? std::optional<QString>() : std::optional<QString>(*found);
        });
    };
}

// Reads the source and assembles the catalogue. Values the source cannot give are replaced by
// empty maps, so a failed read shortens the list instead of stopping the load.
QList<SystemShortcut> load(Platform::SymbolicHotKeys &source, const LoadContext &context)
{
    // A named empty map lets the choice below bind by reference, without copying the default
    // table.
    static const std::map<int, ShortcutDefinition> noDefaults;
    const QList<SystemShortcut> named = shortcutsInSymbolicHotKeys(
        source.storedHotKeys().value_or(QVariantMap()), source.systemTablesApply() ? defaultShortcuts() : noDefaults);
    const auto inForce = source.hotKeysInForce();
    // An empty list of hot keys in force is still an answer and leaves no system entries; only the
    // lack of a list falls back to the stored ones.
    const QList<SystemShortcut> system = inForce ? shortcutsInResolvedHotKeys(*inForce, named) : named;

    const QVariantMap global = source.globalKeyEquivalents().value_or(QVariantMap());
    const QVariantMap own = source.applicationKeyEquivalents().value_or(QVariantMap());
    if (global.isEmpty() && own.isEmpty())
        return merged({system}); // no key equivalents: the layout need not be read
    // Titles of the running menu joined with the application's known ones. They decide which
    // entries reserve a combination, and which of its own equivalents are listed.
    const QSet<QString> available =
        menuCommandTitles(context.mainMenuTitles, vorazarMenuCommandTitles(context.applicationName));
    const KeyCodesForCharacter resolver = keyCodesResolver(context.layout);
    const QStringList ownTitles = own.keys();
    // Any title in the application's own table counts as overridden, even if its equivalent yields
    // no key.
    const QSet<QString> overridden(ownTitles.begin(), ownTitles.end());
    // Hot keys go first, so conflicts names them ahead of a menu item on the same keys. Global
    // equivalents are listed for any title, as they affect other applications too, while the
    // application's own are limited to titles it has.
    return merged({system, shortcutsInUserKeyEquivalents(global, overridden, -10000, std::nullopt, available, resolver),
                   shortcutsInUserKeyEquivalents(own, {}, -20000, available, available, resolver)});
}

// Reports at most one conflict for each binding. Whether the entry reserves menu commands plays no
// part here, since these are window actions.
QList<SystemShortcutConflict> conflicts(const WindowActionShortcuts &bindings, const QList<SystemShortcut> &catalog)
{
    QList<SystemShortcutConflict> result;
    if (catalog.isEmpty())
        return result;
    std::map<std::tuple<std::uint16_t, std::uint64_t>, const SystemShortcut *> index;
    // emplace keeps the first entry for a combination, so the catalogue's order decides which one
    // is reported. The pointers refer into catalog, and matches are copied out before returning.
    for (const SystemShortcut &entry : catalog)
        index.emplace(comboKey(entry.shortcut), &entry);
    for (const auto &[action, binding] : bindings) {
        const ShortcutDefinition normalized = binding.normalized();
        // A binding without modifiers is not compared with the catalogue.
        if (normalized.modifiers == 0)
            continue;
        if (const auto match = index.find(comboKey(normalized)); match != index.end())
            result << SystemShortcutConflict{action, normalized, *match->second};
    }
    // Sorting by raw name gives a fixed order that does not depend on how the bindings are stored.
    std::sort(result.begin(), result.end(), [](const SystemShortcutConflict &a, const SystemShortcutConflict &b) {
        return rawValue(a.action) < rawValue(b.action);
    });
    return result;
}

} // namespace Vorazar::SystemShortcutCatalog
