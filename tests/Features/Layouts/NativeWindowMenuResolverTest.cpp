/*
 * Checks how the window commands of the system's Window menu are found in a flat snapshot of menu
 * items, without relying on their titles. The four halves, known by Control and an arrow key, must
 * form one unambiguous set in a single submenu; without it nothing is resolved at all. Fill and
 * centre are then looked up in the menu that holds this submenu, and the corners are taken by
 * position between the halves and the arrangement group. Each resolver case alters a fresh copy of
 * the standard menu and compares the whole command-to-path map.
 */
#include "Features/Layouts/NativeWindowLayoutCommand.h"
#include "Features/Layouts/NativeWindowMenuResolver.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Vorazar;
using Command = NativeWindowLayoutCommand;
using Item = NativeWindowMenuItemSnapshot;
using Path = NativeWindowMenuResolver::Path;

namespace {

// The masks are sums of bits: 8 means no Command, 4 Control, 2 Option and 1 Shift, so 12 = 8 + 4.
// Command is implied when bit 8 is missing, which makes a mask of 0 plain Command.
constexpr std::uint32_t control = 12; // Control, no Command
constexpr std::uint32_t controlShift = 13; // Control, Shift, no Command
constexpr std::uint32_t controlOption = 14; // Control, Option, no Command
constexpr std::uint32_t commandControl = 4; // Control with Command

// The parameters put the modifiers before the character, but the snapshot is initialised with the
// character first. Items start enabled and without children; disabled and owner change that on a
// copy.
Item item(Path path, QString title, std::optional<int> key = {}, std::optional<std::uint32_t> modifiers = {},
          std::optional<QString> character = {})
{
    return Item{path, QStringLiteral("AXMenuItem"), std::nullopt, title, true, key, character, modifiers, false};
}

Item disabled(Item i)
{
    i.isEnabled = false;
    return i;
}

Item owner(Item i)
{
    i.hasChildren = true;
    return i;
}

// The Window menu under menu-bar item 8: fill and centre, then a submenu (owned by item 3) with
// a heading, the halves, a heading, the quarters, a heading and the arrangement group.
QList<Item> windowMenu()
{
    // A path alternates between an item and the menu below it: {8, 0, 3, 0} is the menu of item 3
    // in the menu of bar item 8. Dropping the last two indexes of a submenu item's path therefore
    // gives its owner.
    const Path menu{8, 0};
    const Path sub{8, 0, 3, 0};
    return {
        item(menu + Path{0}, "Minimize", 46, 0, "m"),
        item(menu + Path{1}, "Fill", 3, control, "f"),
        item(menu + Path{2}, "Center", 8, control, "c"),
        owner(item(menu + Path{3}, "Move & Resize")),
        disabled(item(sub + Path{0}, "Halves")),
        item(sub + Path{1}, "Left", 123, control),
        item(sub + Path{2}, "Right", 124, control),
        item(sub + Path{3}, "Top", 126, control),
        item(sub + Path{4}, "Bottom", 125, control),
        disabled(item(sub + Path{5}, "Quarters")),
        item(sub + Path{6}, "Top Left"),
        item(sub + Path{7}, "Top Right"),
        item(sub + Path{8}, "Bottom Left"),
        item(sub + Path{9}, "Bottom Right"),
        disabled(item(sub + Path{10}, "Arrange")),
        item(sub + Path{11}, "Left & Right", 123, controlShift),
        item(sub + Path{12}, "Right & Left", 124, controlShift),
        item(sub + Path{13}, "Top & Bottom", 126, controlShift),
        item(sub + Path{14}, "Bottom & Top", 125, controlShift),
        item(menu + Path{4}, "Bring All to Front"),
    };
}

// The pointer leads into the list itself, so a case can edit the item in place. It must not be
// kept across an append or a removal, which can move the elements.
Item *find(QList<Item> &items, const QString &title)
{
    for (Item &i : items)
        if (i.title == title)
            return &i;
    return nullptr;
}

// The title must be present, since the result of find is dereferenced. The item is copied first so
// that the value compared against does not live in the list being changed.
void remove(QList<Item> &items, const QString &title)
{
    const Item gone = *find(items, title);
    items.removeAll(gone);
}

using Paths = std::map<Command, Path>;

// Submenu indexes 0 and 5 are headings, which is why the halves take 1 to 4 and the corners 6 to
// 9.
Paths allTen()
{
    const Path sub{8, 0, 3, 0};
    return {
        {Command::fill, {8, 0, 1}},           {Command::center, {8, 0, 2}},
        {Command::leftHalf, sub + Path{1}},   {Command::rightHalf, sub + Path{2}},
        {Command::topHalf, sub + Path{3}},    {Command::bottomHalf, sub + Path{4}},
        {Command::topLeft, sub + Path{6}},    {Command::topRight, sub + Path{7}},
        {Command::bottomLeft, sub + Path{8}}, {Command::bottomRight, sub + Path{9}},
    };
}

// The map is taken by value, so the caller's map stays complete.
Paths without(Paths paths, std::initializer_list<Command> commands)
{
    for (Command c : commands)
        paths.erase(c);
    return paths;
}

const std::initializer_list<Command> corners{Command::topLeft, Command::topRight, Command::bottomLeft,
                                             Command::bottomRight};

} // namespace

TEST(NativeWindowLayoutCommand, MapsToActionsBothWays)
{
    ASSERT_EQ(allNativeWindowLayoutCommands.size(), 10u);
    EXPECT_EQ(allNativeWindowLayoutCommands.front(), Command::fill);
    EXPECT_EQ(allNativeWindowLayoutCommands.back(), Command::bottomRight);
    EXPECT_EQ(windowAction(Command::fill), WindowAction::maximize);
    EXPECT_EQ(windowAction(Command::topRight), WindowAction::topRight);
    // The round trip proves that no two commands share an action. Together with the count of ten
    // below, it also shows that no further action maps to a command.
    for (Command c : allNativeWindowLayoutCommands)
        EXPECT_EQ(nativeWindowLayoutCommand(windowAction(c)), c);
    int mapped = 0;
    for (WindowAction action : allWindowActions)
        mapped += nativeWindowLayoutCommand(action).has_value();
    EXPECT_EQ(mapped, 10);
    for (WindowAction action : {WindowAction::leftThird, WindowAction::leftQuarter, WindowAction::cycleLeftSplit,
                                WindowAction::tileGrid, WindowAction::nextDisplay, WindowAction::hideAll})
        EXPECT_EQ(nativeWindowLayoutCommand(action), std::nullopt) << toString(action).toStdString();
}

TEST(NativeWindowMenuResolver, ResolvesByShortcutShapeAndPosition)
{
    const Path sub{8, 0, 3, 0};
    struct Case {
        const char *name;
        std::function<void(QList<Item> &)> change;
        Paths expected;
    };
    // Failures differ in reach. A doubtful set of halves or a wrong owner empties the whole
    // result, a missing or doubled fill or centre costs only that command, and a doubtful quarters
    // or arrangement group costs all four corners together.
    const QList<Case> cases = {
        {"the full Window menu", [](QList<Item> &) {}, allTen()},
        {"German titles resolve alike",
         [](QList<Item> &items) {
             // Titles are assigned by index, so this list needs one entry for each item of
             // windowMenu, in the same order.
             const QStringList german{"Im Dock ablegen", "Füllen",       "Zentrieren",   "Bewegen & Größe ändern",
                                      "Hälften",         "Links",        "Rechts",       "Oben",
                                      "Unten",           "Viertel",      "Oben links",   "Oben rechts",
                                      "Unten links",     "Unten rechts", "Anordnen",     "Links & rechts",
                                      "Rechts & links",  "Oben & unten", "Unten & oben", "Alle nach vorne bringen"};
             for (qsizetype i = 0; i < items.size(); ++i)
                 items[i].title = german[i];
         },
         allTen()},
        {"no left half: nothing, not even fill", [](QList<Item> &items) { remove(items, "Left"); }, {}},
        {"Control-Shift-Left is no half",
         [](QList<Item> &items) { find(items, "Left")->modifiers = controlShift; },
         {}},
        {"Command-Control-Left is no half",
         [](QList<Item> &items) { find(items, "Left")->modifiers = commandControl; },
         {}},
        {"two complete submenus: nothing",
         [](QList<Item> &items) {
             // The loop runs over this copy because items grows inside it.
             const QList<Item> copy = items;
             items.append(owner(item({8, 0, 5}, "Second")));
             for (Item i : copy) {
                 // Five indexes with this prefix are exactly the items directly inside the
                 // submenu. Only the third index changes, so {8, 0, 3, 0, 1} is repeated as {8, 0,
                 // 5, 0, 1}.
                 if (i.path.size() == 5 && i.path.mid(0, 4) == Path{8, 0, 3, 0}) {
                     i.path = Path{8, 0, 5, 0, i.path.last()};
                     items.append(i);
                 }
             }
         },
         {}},
        {"two Control-Left in one submenu",
         [](QList<Item> &items) {
             items.append(item({8, 0, 3, 0, 15}, "Left Again", 123, control));
         },
         {}},
        {"a lone Control-Left in another submenu is judged apart",
         [](QList<Item> &items) {
             // This submenu has just one of the four arrows, so it is no rival to the complete
             // set.
             items.append(owner(item({8, 0, 5}, "Other")));
             items.append(item({8, 0, 5, 0, 0}, "Left Elsewhere", 123, control));
         },
         allTen()},
        {"a disabled owner is accepted", [](QList<Item> &items) { find(items, "Move & Resize")->isEnabled = false; },
         allTen()},
        {"no owner item", [](QList<Item> &items) { remove(items, "Move & Resize"); }, {}},
        {"an owner without children",
         [](QList<Item> &items) { find(items, "Move & Resize")->hasChildren = false; },
         {}},
        {"an owner that is no menu item",
         [](QList<Item> &items) { find(items, "Move & Resize")->role = QStringLiteral("AXMenuBarItem"); },
         {}},
        {"fill by its character alone",
         [](QList<Item> &items) {
             // Without a key code the character decides, and the capital F shows that its case
             // does not matter.
             find(items, "Fill")->virtualKey.reset();
             find(items, "Fill")->commandCharacter = QStringLiteral("F");
         },
         allTen()},
        {"key 3 with Shift is refused", [](QList<Item> &items) { find(items, "Fill")->modifiers = controlShift; },
         without(allTen(), {Command::fill})},
        {"fill outside the Window menu is ignored",
         [](QList<Item> &items) {
             // Bar item 7 is a different menu from the one that holds the halves, so the matching
             // shortcut does not count there.
             find(items, "Fill")->path = Path{7, 0, 1};
         },
         without(allTen(), {Command::fill})},
        {"two centre items leave centre alone",
         [](QList<Item> &items) {
             items.append(item({8, 0, 6}, "Center Too", 8, control, "c"));
         },
         without(allTen(), {Command::center})},
        {"arrangement over three arrow keys: no corners", [](QList<Item> &items) { remove(items, "Bottom & Top"); },
         without(allTen(), corners)},
        {"Command-Control in the arrangement group does not count",
         [](QList<Item> &items) { find(items, "Bottom & Top")->modifiers = commandControl; },
         without(allTen(), corners)},
        {"Control-Option arrangement items count",
         [](QList<Item> &items) {
             // The group may use Shift or Option beside Control, as long as all four arrows are
             // there and Command is not.
             for (const char *t : {"Left & Right", "Right & Left", "Top & Bottom", "Bottom & Top"})
                 find(items, t)->modifiers = controlOption;
         },
         allTen()},
        {"three quarters: no corners", [](QList<Item> &items) { remove(items, "Bottom Right"); },
         without(allTen(), corners)},
        {"five quarters: no corners", [](QList<Item> &items) { find(items, "Quarters")->isEnabled = true; },
         without(allTen(), corners)},
        {"a submenu item and a blank title among the quarters are skipped",
         [](QList<Item> &items) {
             // Both headings are enabled here and would raise the count from four to five or six.
             // The first is skipped because it has children, the second because its title is only
             // white space.
             find(items, "Quarters")->hasChildren = true;
             find(items, "Quarters")->isEnabled = true;
             find(items, "Arrange")->isEnabled = true;
             find(items, "Arrange")->title = QStringLiteral("  \n");
         },
         allTen()},
        {"walk order does not matter", [](QList<Item> &items) { std::reverse(items.begin(), items.end()); }, allTen()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own menu, so one change can't leak into the next.
        QList<Item> items = windowMenu();
        c.change(items);
        EXPECT_EQ(NativeWindowMenuResolver::pathsByCommand(items), c.expected);
    }
}
