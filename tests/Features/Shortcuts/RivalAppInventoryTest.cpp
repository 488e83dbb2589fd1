/*
 * Checks how RivalAppInventory::snapshots turns the state of a simulated machine into one snapshot
 * per catalog application, with its running and installed flags and its resolved bindings. A value
 * stored in the application's domain decides a binding; without one, the published default of the
 * standard or alternate set is used, and a stored value that is no shortcut removes the binding.
 * Each test sets up the machine first and takes snapshots afterwards, because a snapshot shows the
 * state at the time of the call.
 */
#include "Features/Shortcuts/RivalAppInventory.h"
#include "Features/Shortcuts/RivalMachine.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

const QString rectangleIdentifier = QStringLiteral("com.knollsoft.Rectangle");
constexpr std::uint64_t inventoryCtrlOpt = ModifierFlag::control | ModifierFlag::option;

// Returns a reference into the list passed in. When that list is a temporary, as with
// machine.snapshots(), the caller must copy the result within the same statement, which the tests
// do by storing it in a RivalAppSnapshot value.
const RivalAppSnapshot &snapshotOf(const QList<RivalAppSnapshot> &snapshots, const QString &name)
{
    for (const RivalAppSnapshot &snapshot : snapshots) {
        if (snapshot.app.name == name)
            return snapshot;
    }
    static const RivalAppSnapshot missing;
    ADD_FAILURE() << "no snapshot of " << name.toStdString();
    return missing;
}

// Unlike snapshotOf, this treats a missing name as an ordinary answer, since several tests expect
// a binding to be absent. Returning by value keeps the result independent of the list.
std::optional<ResolvedRivalBinding> bindingNamed(const QList<ResolvedRivalBinding> &bindings, const QString &name)
{
    for (const ResolvedRivalBinding &binding : bindings) {
        if (binding.actionName == name)
            return binding;
    }
    return std::nullopt;
}

// Counts every domain opened, to show what is never touched.
class CountingDomains final : public UserDefaultsDomains {
public:
    std::shared_ptr<const UserDefaults> domain(const QString &bundleIdentifier) const override
    {
        opened << bundleIdentifier;
        // Null stands for a domain that cannot be opened, so the inventory has to get by without
        // stored values.
        return nullptr;
    }
    // Mutable because domain() is const in the interface and still has to record the call.
    mutable QStringList opened;
};

TEST(RivalAppInventory, EveryApplicationIsListedAndOnlyInstalledOnesHaveBindings)
{
    RivalMachine machine;
    CountingDomains counting;
    machine.run(QStringLiteral("com.manytricks.Moom")); // running, not installed
    machine.run(QStringLiteral("com.stairways.keyboardmaestro.editor"));
    machine.locations.install(QStringLiteral("com.hegenberg.BetterTouchTool-setapp"));
    machine.locations.install(QStringLiteral("com.crowdcafe.windowmagnet"));

    // The sources are listed by hand instead of through machine.sources(), so that counting
    // replaces the machine's own domains.
    const QList<RivalAppSnapshot> snapshots = RivalAppInventory::snapshots(
        {machine.taps, machine.desktop.workspace(), machine.locations, counting}, std::nullopt);
    // Fatal, because the loop below uses positions in this list to index the catalog.
    ASSERT_EQ(snapshots.size(), 12);
    for (qsizetype index = 0; index < snapshots.size(); ++index)
        EXPECT_EQ(snapshots[index].app, RivalAppCatalog::apps()[index]);
    const RivalAppSnapshot &moom = snapshotOf(snapshots, QStringLiteral("Moom"));
    EXPECT_TRUE(moom.isRunning);
    EXPECT_FALSE(moom.isInstalled);
    EXPECT_TRUE(snapshotOf(snapshots, QStringLiteral("Keyboard Maestro")).isRunning) << "by its second identifier";
    EXPECT_TRUE(snapshotOf(snapshots, QStringLiteral("BetterTouchTool")).isInstalled) << "by its second identifier";
    // These 18 come straight from the catalog, as Magnet has no domain to open.
    EXPECT_EQ(snapshotOf(snapshots, QStringLiteral("Magnet")).bindings.size(), 18);
    EXPECT_TRUE(counting.opened.isEmpty())
        << "no installed application has a domain here: " << counting.opened.join(u' ').toStdString();

    // Nothing had been opened so far, so the list checked below belongs to the second call alone.
    // Its order is that of the catalog, with Rectangle before Rectangle Pro.
    machine.locations.install(rectangleIdentifier);
    machine.locations.install(QStringLiteral("com.knollsoft.Hookshot"));
    const QList<RivalAppSnapshot> again = RivalAppInventory::snapshots(
        {machine.taps, machine.desktop.workspace(), machine.locations, counting}, std::nullopt);
    EXPECT_EQ(counting.opened, QStringList({rectangleIdentifier, QStringLiteral("com.knollsoft.Hookshot")}))
        << "read afresh, and only the installed applications' domains";
    EXPECT_EQ(snapshotOf(again, QStringLiteral("Rectangle")).bindings.size(), 16)
        << "a domain that cannot be opened: the standard set, which has no thirds";
}

TEST(RivalAppInventory, RectangleWithoutSettingsShipsTheStandardSetAndNoThirds)
{
    RivalMachine machine;
    machine.locations.install(rectangleIdentifier);
    const RivalAppSnapshot rectangle = snapshotOf(machine.snapshots(), QStringLiteral("Rectangle"));
    EXPECT_EQ(rectangle.bindings.size(), 16);
    EXPECT_FALSE(bindingNamed(rectangle.bindings, QStringLiteral("First Third")));
    EXPECT_EQ(bindingNamed(rectangle.bindings, QStringLiteral("Left Half")),
              (ResolvedRivalBinding{
                  QStringLiteral("Left Half"), {123, ModifierFlag::option | ModifierFlag::command}, false}));
    // With nothing stored, each combination is a published default, and wasRead marks it as
    // assumed rather than known.
    for (const ResolvedRivalBinding &binding : rectangle.bindings)
        EXPECT_FALSE(binding.wasRead) << binding.actionName.toStdString();
}

TEST(RivalAppInventory, TheAlternateSwitchAppliesToEveryBindingWithoutAStoredValue)
{
    RivalMachine machine;
    machine.locations.install(rectangleIdentifier);
    // The stored flags carry the extra bit 0x100 beside Control and Option. Reading must strip it,
    // or the binding would not equal key 2 with plain Control-Option.
    machine.provideDomain(rectangleIdentifier,
                          {{QStringLiteral("alternateDefaultShortcuts"), true},
                           {QStringLiteral("firstThird"), storedRivalShortcut(2, qint64(inventoryCtrlOpt | 0x100))}});
    const RivalAppSnapshot rectangle = snapshotOf(machine.snapshots(), QStringLiteral("Rectangle"));
    EXPECT_EQ(rectangle.bindings.size(), 21);
    EXPECT_EQ(bindingNamed(rectangle.bindings, QStringLiteral("First Third")),
              (ResolvedRivalBinding{QStringLiteral("First Third"), {2, inventoryCtrlOpt}, true}))
        << "read and normalized";
    // Nothing is stored for this one, so the switch supplies the alternate default and wasRead
    // stays false.
    EXPECT_EQ(bindingNamed(rectangle.bindings, QStringLiteral("Center Third")),
              (ResolvedRivalBinding{QStringLiteral("Center Third"), {3, inventoryCtrlOpt}, false}));
    // Row 10 is First Third's place in the catalog table; a stored value changes the combination,
    // not the position.
    EXPECT_EQ(rectangle.bindings.at(10).actionName, QStringLiteral("First Third")) << "table order";
}

// Left Half ships with key 123 and Option-Command, yet it must vanish once anything unusable is
// stored under its key. Falling back would report a combination that the settings no longer hold.
TEST(RivalAppInventory, AStoredValueThatIsNoShortcutDropsTheBindingWithoutFallingBack)
{
    struct Case {
        const char *name;
        QVariant stored;
    };
    // The numeric cases guard against narrowing: cut to 16 bits, 70000 would become 4464 and -1
    // would become 65535, both of which look like valid key codes.
    const Case cases[] = {
        {"an empty dictionary", QVariantMap()},
        {"flags without a modifier bit",
         storedRivalShortcut(123, qint64(ModifierFlag::capsLock | ModifierFlag::function))},
        {"key code 70000", storedRivalShortcut(70000, qint64(inventoryCtrlOpt))},
        {"a negative key code", storedRivalShortcut(-1, qint64(inventoryCtrlOpt))},
        {"flags missing", storedRivalShortcut(123, QVariant())},
        {"key code missing", storedRivalShortcut(QVariant(), qint64(inventoryCtrlOpt))},
        {"a key code string", storedRivalShortcut(QStringLiteral("123"), qint64(inventoryCtrlOpt))},
        {"negative flags", storedRivalShortcut(123, qint64(-1))},
        {"a string", QStringLiteral("ctrl+opt+left")},
        {"a number", 123},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case keeps one stored value from leaking into the next.
        RivalMachine machine;
        machine.locations.install(rectangleIdentifier);
        machine.provideDomain(rectangleIdentifier, {{QStringLiteral("leftHalf"), c.stored}});
        const RivalAppSnapshot rectangle = snapshotOf(machine.snapshots(), QStringLiteral("Rectangle"));
        EXPECT_FALSE(bindingNamed(rectangle.bindings, QStringLiteral("Left Half")));
        EXPECT_TRUE(bindingNamed(rectangle.bindings, QStringLiteral("Right Half"))) << "the others stay";
        // Calling the parser directly ties the missing binding to the rejected value itself.
        EXPECT_FALSE(RivalAppInventory::shortcut(c.stored));
    }
    // The key code is an int and the flags are a double, and both must be accepted. 65535 is the
    // upper limit that the 70000 above exceeds.
    EXPECT_EQ(RivalAppInventory::shortcut(storedRivalShortcut(65535, 1.0 * double(ModifierFlag::command))),
              (ShortcutDefinition{65535, ModifierFlag::command}))
        << "numbers of any kind, up to the largest key code";
    EXPECT_FALSE(RivalAppInventory::shortcut(QVariant()));
}

} // namespace
