/*
 * Builds a fixed catalogue of other programs whose shortcuts may clash with ours. Each entry joins
 * a program's identifiers and name with advice for the user and, for three of them, a table of
 * combinations. apps() is the way in: its first call runs makeRivalApps(), which in turn has the
 * binding tables built, and later calls return the same list. The combinations pass through
 * rivalCombination(), so they share one normalized form. Nothing here reads another program's
 * settings; the entries only carry names for looking them up.
 */
#include "Features/Shortcuts/RivalApp.h"

namespace Vorazar {

namespace {

namespace RivalKey {
// Key codes of the platform, which number positions on the keyboard in no alphabetical order, so
// they cannot be computed from a letter. 51 is also the recorder's deleteKeyCode. Their own
// namespace keeps such short names out of the rest of the file; the two table builders pull them
// in.
constexpr std::uint16_t d = 2, f = 3, g = 5, c = 8, e = 14, t = 17, equal = 24, minus = 27, u = 32, i = 34,
                        returnKey = 36, j = 38, k = 40, deleteKey = 51, left = 123, right = 124, down = 125, up = 126;
}

constexpr std::uint64_t rivalShift = ModifierFlag::shift, rivalControl = ModifierFlag::control,
                        rivalOption = ModifierFlag::option, rivalCommand = ModifierFlag::command;

// Normalized, so the table compares equal to the system's normalized bindings.
ShortcutDefinition rivalCombination(std::uint16_t keyCode, std::uint64_t flags)
{
    return ShortcutDefinition{keyCode, flags}.normalized();
}

// An absent preferenceKey means the action's saved shortcut has no name to look up; an absent
// standard or alternate means that set has no combination for the action.
RivalBinding rivalBinding(std::optional<QString> preferenceKey, QString actionName,
                          std::optional<ShortcutDefinition> standard, std::optional<ShortcutDefinition> alternate)
{
    return RivalBinding{std::move(preferenceKey), std::move(actionName), standard, alternate};
}

// Rectangle and Rectangle Pro ship the same shortcuts; the thirds only in the alternate set.
QList<RivalBinding> makeRectangleBindings()
{
    using namespace RivalKey;
    // One mask per modifier group used below. The arrow keys recur, so only the mask tells such
    // rows apart: in the standard set the left arrow serves five rows, from Left Half with Option
    // and Command to Previous Display with Control, Option and Command.
    const std::uint64_t optCmd = rivalOption | rivalCommand, ctrlOpt = rivalControl | rivalOption,
                        ctrlCmd = rivalControl | rivalCommand, shiftCtrlCmd = rivalShift | rivalControl | rivalCommand,
                        shiftCtrlOpt = rivalShift | rivalControl | rivalOption,
                        ctrlOptCmd = rivalControl | rivalOption | rivalCommand;
    const auto row = [](const char *key, const char *name, std::optional<ShortcutDefinition> standard,
                        std::optional<ShortcutDefinition> alternate) {
        return rivalBinding(QString::fromLatin1(key), QString::fromLatin1(name), standard, alternate);
    };
    // Columns are the settings key, the display name, the standard set and the alternate set. For
    // leftHalf that is key code 123 with Option and Command, or 123 with Control and Option. Four
    // rows repeat one combination in both sets: maximizeHeight, restore, nextDisplay and
    // previousDisplay. A key code may mean different actions in the two sets: 3 is Maximize in the
    // standard one and Center Third in the alternate.
    return {
        row("leftHalf", "Left Half", rivalCombination(left, optCmd), rivalCombination(left, ctrlOpt)),
        row("rightHalf", "Right Half", rivalCombination(right, optCmd), rivalCombination(right, ctrlOpt)),
        row("topHalf", "Top Half", rivalCombination(up, optCmd), rivalCombination(up, ctrlOpt)),
        row("bottomHalf", "Bottom Half", rivalCombination(down, optCmd), rivalCombination(down, ctrlOpt)),
        row("topLeft", "Top Left", rivalCombination(left, ctrlCmd), rivalCombination(u, ctrlOpt)),
        row("topRight", "Top Right", rivalCombination(right, ctrlCmd), rivalCombination(i, ctrlOpt)),
        row("bottomLeft", "Bottom Left", rivalCombination(left, shiftCtrlCmd), rivalCombination(j, ctrlOpt)),
        row("bottomRight", "Bottom Right", rivalCombination(right, shiftCtrlCmd), rivalCombination(k, ctrlOpt)),
        row("maximize", "Maximize", rivalCombination(f, optCmd), rivalCombination(returnKey, ctrlOpt)),
        row("center", "Center", rivalCombination(c, optCmd), rivalCombination(c, ctrlOpt)),
        row("firstThird", "First Third", std::nullopt, rivalCombination(d, ctrlOpt)),
        row("centerThird", "Center Third", std::nullopt, rivalCombination(f, ctrlOpt)),
        row("lastThird", "Last Third", std::nullopt, rivalCombination(g, ctrlOpt)),
        row("firstTwoThirds", "First Two Thirds", std::nullopt, rivalCombination(e, ctrlOpt)),
        row("lastTwoThirds", "Last Two Thirds", std::nullopt, rivalCombination(t, ctrlOpt)),
        row("maximizeHeight", "Maximize Height", rivalCombination(up, shiftCtrlOpt),
            rivalCombination(up, shiftCtrlOpt)),
        row("smaller", "Smaller", rivalCombination(left, shiftCtrlOpt), rivalCombination(minus, ctrlOpt)),
        row("larger", "Larger", rivalCombination(right, shiftCtrlOpt), rivalCombination(equal, ctrlOpt)),
        row("restore", "Restore", rivalCombination(deleteKey, ctrlOpt), rivalCombination(deleteKey, ctrlOpt)),
        row("nextDisplay", "Next Display", rivalCombination(right, ctrlOptCmd), rivalCombination(right, ctrlOptCmd)),
        row("previousDisplay", "Previous Display", rivalCombination(left, ctrlOptCmd),
            rivalCombination(left, ctrlOptCmd)),
    };
}

// Magnet's saved shortcuts are not looked up: no keys, no alternate set.
QList<RivalBinding> makeMagnetBindings()
{
    using namespace RivalKey;
    const std::uint64_t ctrlOpt = rivalControl | rivalOption, ctrlOptCmd = rivalControl | rivalOption | rivalCommand;
    const auto row = [](const char *name, ShortcutDefinition standard) {
        return rivalBinding(std::nullopt, QString::fromLatin1(name), standard, std::nullopt);
    };
    // Each row has the same combination as the row of that name in the alternate set above, which
    // has three more: Maximize Height, Smaller and Larger. The tables are written out separately,
    // so a change to one does not reach the other.
    return {
        row("Left Half", rivalCombination(left, ctrlOpt)),
        row("Right Half", rivalCombination(right, ctrlOpt)),
        row("Top Half", rivalCombination(up, ctrlOpt)),
        row("Bottom Half", rivalCombination(down, ctrlOpt)),
        row("Top Left", rivalCombination(u, ctrlOpt)),
        row("Top Right", rivalCombination(i, ctrlOpt)),
        row("Bottom Left", rivalCombination(j, ctrlOpt)),
        row("Bottom Right", rivalCombination(k, ctrlOpt)),
        row("Maximize", rivalCombination(returnKey, ctrlOpt)),
        row("Center", rivalCombination(c, ctrlOpt)),
        row("First Third", rivalCombination(d, ctrlOpt)),
        row("Center Third", rivalCombination(f, ctrlOpt)),
        row("Last Third", rivalCombination(g, ctrlOpt)),
        row("First Two Thirds", rivalCombination(e, ctrlOpt)),
        row("Last Two Thirds", rivalCombination(t, ctrlOpt)),
        row("Next Display", rivalCombination(right, ctrlOptCmd)),
        row("Previous Display", rivalCombination(left, ctrlOptCmd)),
        row("Restore", rivalCombination(deleteKey, ctrlOpt)),
    };
}

const QList<RivalBinding> &rectangleBindings()
{
    static const QList<RivalBinding> table = makeRectangleBindings();
    return table;
}

const QList<RivalBinding> &magnetBindings()
{
    // Its initialization runs inside that of the catalogue. That works because no table builder
    // calls apps(), which would enter an initialization still in progress.
    static const QList<RivalBinding> table = makeMagnetBindings();
    return table;
}

QList<RivalApp> makeRivalApps()
{
    const auto s = [](const char *text) { return QString::fromUtf8(text); };
    // Named because each of these appears twice in its entry, once in the identifier list and once
    // as the fourth value; one constant keeps the two equal.
    const QString rectangle = s("com.knollsoft.Rectangle"), rectanglePro = s("com.knollsoft.Hookshot"),
                  moom = s("com.manytricks.Moom"), loop = s("com.MrKai77.Loop"), amethyst = s("com.amethyst.Amethyst");
    const QString alternateKey = s("alternateDefaultShortcuts");
    // Values are positional: identifiers, name, advice, the program's own identifier or none, the
    // key of the alternate set or none, and bindings. The two optional texts accept the same
    // types, so exchanging them would still compile. An empty last value means that no table is
    // given, not that the program has no shortcuts.
    return {
        {{s("com.raycast.macos")},
         s("Raycast"),
         s("Open Raycast Settings, then Extensions, and find Window Management. Clear the Hotkey beside each "
           "command you want Vorazar to answer instead."),
         std::nullopt,
         std::nullopt,
         {}},
        {{s("com.hegenberg.BetterTouchTool"), s("com.hegenberg.BetterTouchTool-setapp")},
         s("BetterTouchTool"),
         s("Open BetterTouchTool, choose the Keyboard Shortcuts trigger for All Apps, and delete or re-record the "
           "shortcuts that clash."),
         std::nullopt,
         std::nullopt,
         {}},
        {{rectangle},
         s("Rectangle"),
         s("Open Rectangle Settings and clear the shortcut beside each action you want Vorazar to answer. Rectangle "
           "has no single switch for all of them."),
         rectangle,
         alternateKey,
         rectangleBindings()},
        {{rectanglePro},
         s("Rectangle Pro"),
         s("Open Rectangle Pro Settings, go to Shortcuts, and clear the combinations that clash."),
         rectanglePro,
         alternateKey,
         rectangleBindings()},
        {{s("com.crowdcafe.windowmagnet")},
         s("Magnet"),
         s("Open Magnet's menu bar item, choose Preferences, and clear the keyboard shortcuts that clash."),
         std::nullopt,
         std::nullopt,
         magnetBindings()},
        {{moom},
         s("Moom"),
         s("Open Moom's preferences, go to Keyboard, and clear or re-record the shortcuts that clash."),
         moom,
         std::nullopt,
         {}},
        {{s("com.hegenberg.BetterSnapTool")},
         s("BetterSnapTool"),
         s("Open BetterSnapTool's preferences, go to Keyboard Shortcuts, and clear the combinations that clash."),
         std::nullopt,
         std::nullopt,
         {}},
        {{loop},
         s("Loop"),
         s("Open Loop's settings, go to Keybindings, and remove the direct keybindings that clash."),
         loop,
         std::nullopt,
         {}},
        {{amethyst},
         s("Amethyst"),
         s("Open Amethyst's preferences, go to Shortcuts, and clear the combinations that clash."),
         amethyst,
         std::nullopt,
         {}},
        {{s("co.highlyopinionated.swish")},
         s("Swish"),
         s("Open Swish's preferences, go to Shortcuts, and clear the combinations that clash."),
         std::nullopt,
         std::nullopt,
         {}},
        {{s("org.hammerspoon.Hammerspoon")},
         s("Hammerspoon"),
         s("Hammerspoon's shortcuts come from your init.lua. Remove or change the hs.hotkey.bind lines that claim "
           "the same combination."),
         std::nullopt,
         std::nullopt,
         {}},
        {{s("com.stairways.keyboardmaestro.engine"), s("com.stairways.keyboardmaestro.editor")},
         s("Keyboard Maestro"),
         s("Open the Keyboard Maestro editor and change the Hot Key trigger on the macro that claims the same "
           "combination."),
         std::nullopt,
         std::nullopt,
         {}},
    };
}

} // namespace

namespace RivalAppCatalog {

const QList<RivalApp> &apps()
{
    // A function-local static: built once, thread-safe, then read-only.
    static const QList<RivalApp> catalog = makeRivalApps();
    // The reference stays valid until static objects are destroyed at exit, so callers may keep it
    // without copying.
    return catalog;
}

} // namespace RivalAppCatalog

} // namespace Vorazar
