/*
 * Checks how key codes turn into labels, characters and X keycodes on a real server with a US and
 * a German layout. The layout object reads the keymap over its own connection and learns of
 * changes from events, which arrive only while waitUntil() pumps them. Tests that change the group
 * or the keymap therefore send the request, wait, and only then look at labels. The remaining
 * tests compare the key table with the shortcut labels and with known keycodes.
 */
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Features/Shortcuts/ShortcutKeyLabels.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11KeyCodeTable.h"
#include "Platform/X11/X11KeyboardLayout.h"

#include "x11/X11PumpUntil.h"
#include "x11/X11TestDesktop.h"

// The xkb header has a field called explicit, a keyword in C++. The name is replaced for this
// include alone and restored right after it.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

namespace Flag = ModifierFlag;

// A keyboard layout on its own connection, its events pumped by hand while a test waits.
class X11KeyboardLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = desktop.start();
        ASSERT_TRUE(started) << started.error().toStdString();
        // Set before the layout starts, so it reads both groups at once: group 0 is US and group 1
        // German.
        auto layouts = desktop.run("setxkbmap", {"-layout", "us,de"});
        ASSERT_TRUE(layouts) << layouts.error().toStdString();
        auto opened = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(opened);
        connection = std::move(*opened);
        pump = std::make_unique<X11EventPump>(*connection);
        layout = std::make_unique<X11KeyboardLayout>(*connection, *pump);
        auto ready = layout->start();
        ASSERT_TRUE(ready) << description(ready.error()).toStdString();
        // Connected after start(), so the counter holds changes made by the tests and not the
        // first load.
        QObject::connect(layout.get(), &Platform::KeyboardLayout::layoutChanged, [this] { ++changes; });
    }

    bool waitUntil(const std::function<bool()> &condition) { return Testing::pumpUntil(*connection, *pump, condition); }

    void lockGroup(std::uint8_t group)
    {
        // The zeros leave the modifiers and latches alone; the 1 says that the group is to be
        // locked, and group says which. The flush is needed because xcb only queues the request.
        xcb_xkb_latch_lock_state(connection->xcb(), XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0);
        connection->flush();
    }

    QString label(std::uint16_t keyCode) { return ShortcutDefinition{keyCode, 0}.displayString(layout.get()); }

    X11TestDesktop desktop{{.windowManager = false}};
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11EventPump> pump;
    // Declared after the connection and the pump it was built on, so it is destroyed before them.
    std::unique_ptr<X11KeyboardLayout> layout;
    int changes = 0;
};

TEST_F(X11KeyboardLayoutTest, keyLabelsFollowTheLayoutInForce)
{
    struct Case {
        std::uint16_t keyCode;
        const char *us;
        const char *german;
    };
    // Codes 16 and 6 swap their labels between the layouts, which catches labels taken from a
    // fixed table; Enter, arrows and keypad keys must not change.
    const Case cases[] = {
        {36, "Enter", "Enter"},
        {123, "←", "←"},
        {122, "F1", "F1"},
        {0, "A", "A"},
        {16, "Y", "Z"},
        {6, "Z", "Y"},
        {41, ";", "Ö"},
        {39, "'", "Ä"},
        {27, "-", "ß"},
        {24, "=", "´"}, // dead keys on German: their accents
        {50, "`", "^"},
        {10, "<", "<"},
        {83, "Keypad 1", "Keypad 1"}, // a keypad key by its name, never as the digit key
        {102, "Hanja", "Hanja"},
    };
    EXPECT_EQ(layout->inputSourceID(), "English (US)");
    EXPECT_EQ(layout->currentLayoutIndex(), 0u);
    for (const auto &c : cases)
        EXPECT_EQ(label(c.keyCode), QString::fromUtf8(c.us)) << c.keyCode;
    // Control and command do not alter the character; shift alone makes the q a capital.
    EXPECT_EQ(layout->character(12, Flag::shift | Flag::control | Flag::command), "Q");
    EXPECT_EQ(layout->character(36), "\r");

    lockGroup(1);
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    EXPECT_EQ(layout->inputSourceID(), "German");
    for (const auto &c : cases)
        EXPECT_EQ(label(c.keyCode), QString::fromUtf8(c.german)) << c.keyCode;
    // Option reaches the third level: AltGr-Q types @ on the German layout.
    EXPECT_EQ(layout->character(12, Flag::option), "@");
    EXPECT_EQ(layout->character(14, Flag::option | Flag::command), "€");
    EXPECT_EQ(layout->character(16, Flag::shift), "Z");
    // The same key has the label ´ above, but a dead key types nothing by itself, so there is no
    // character.
    EXPECT_EQ(layout->character(24), std::nullopt);
    // The menu form is lower case, because a capital would suggest shift, which this shortcut does
    // not have.
    EXPECT_EQ(ShortcutDefinition({16, Flag::command}).menuShortcut(layout.get()),
              (MenuKeyboardShortcut{"z", Flag::command}));

    // Without the reset the earlier change would satisfy the wait at once, and the label could
    // still be the German one.
    changes = 0;
    lockGroup(0);
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    EXPECT_EQ(label(16), "Y");
}

TEST_F(X11KeyboardLayoutTest, followsANewKeymap)
{
    // This replaces the whole keymap and does not switch groups within it, so the layout has to
    // read its names and symbols again.
    auto replaced = desktop.run("setxkbmap", {"-layout", "de"});
    ASSERT_TRUE(replaced) << replaced.error().toStdString();
    ASSERT_TRUE(waitUntil([&] { return layout->inputSourceID() == "German"; }));
    EXPECT_GT(changes, 0);
    EXPECT_EQ(label(16), "Z");
}

// The key table a stored binding is checked against is the keys this table maps: a key code
// the recorder can record is a key of it, and one it cannot record is none.
TEST(X11KeyCodeTable, holdsEveryKeyOfTheKeyTableAndNoOther)
{
    // Comparing both answers for each code from 0 to 255 finds a key missing from either table.
    for (int keyCode = 0; keyCode < 256; ++keyCode) {
        SCOPED_TRACE(keyCode);
        EXPECT_EQ(X11KeyCodeTable::position(std::uint16_t(keyCode)) != nullptr,
                  ShortcutKeyLabels::isKey(std::uint16_t(keyCode)));
    }
}

// Every key the recorder records shows its name under the desktop's layouts, never a number and
// never another key's name.
TEST_F(X11KeyboardLayoutTest, everyKeyOfTheTableShowsANameOfItsOwn)
{
    std::map<QString, std::uint16_t> named;
    for (const X11KeyPosition &position : X11KeyCodeTable::positions()) {
        SCOPED_TRACE(position.keyCode);
        const QString label = ShortcutDefinition({position.keyCode, 0}).displayString(layout.get());
        EXPECT_FALSE(label.startsWith(u"Key ")) << label.toStdString();
        // try_emplace keeps the first owner of a name and reports false for a second, so the
        // message can give the key code that already has it.
        const auto [other, added] = named.try_emplace(label, position.keyCode);
        EXPECT_TRUE(added) << label.toStdString() << " is the name of key code " << other->second;
    }
    EXPECT_EQ(named.at(QStringLiteral("Mute")), 74);
    EXPECT_EQ(named.at(QStringLiteral("Keypad 1")), 83);
}

TEST_F(X11KeyboardLayoutTest, mapsKeyPositionsToKeycodesAndBack)
{
    // Pairs of key code and X keycode. The X side is the kernel's key number plus 8: the A key is
    // 30 there, so code 0 gives 38. Both directions are checked, so no two of these keys can share
    // a keycode.
    const std::pair<std::uint16_t, std::uint8_t> cases[] = {
        {0, 38},   {6, 52},  {16, 29},   {36, 36},  {48, 23},   {49, 65},   {50, 49},   {53, 9},
        {76, 104}, {83, 87}, {105, 191}, {122, 67}, {123, 113}, {124, 114}, {125, 116}, {126, 111},
    };
    for (const auto &[keyCode, keycode] : cases) {
        SCOPED_TRACE(keyCode);
        EXPECT_EQ(layout->keycode(keyCode), keycode);
        EXPECT_EQ(layout->keyCode(keycode), keyCode);
    }
    EXPECT_EQ(layout->keycode(71), std::nullopt); // keypad Clear has no PC counterpart
    // Key code 0 is in the table, so nullopt here comes from the null second argument and not from
    // an unknown key.
    EXPECT_EQ(X11KeyCodeTable::keycode(0, nullptr), std::nullopt);
    EXPECT_EQ(X11KeyCodeTable::position(123)->evdevKeycode, 113);
}

} // namespace
