/*
 * Pins the built-in list of rival applications behind RivalAppCatalog::apps(): its order,
 * identifiers, preference domains, binding tables and guidance texts. The first test walks the
 * whole list by index against an expected table, the second compares the two Rectangle tables and
 * samples their rows, and the third checks Magnet's table before sweeping the combinations of the
 * whole catalog. Single entries are looked up by display name through catalogApp. The tests just
 * read the catalog and change nothing, so they do not depend on running in a certain order.
 */
#include "Features/Shortcuts/RivalApp.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// Returns a reference into the catalog's list rather than a copy. An unknown name records a
// non-fatal failure and yields a default-constructed entry, so the caller's remaining expectations
// run on empty fields instead of on a dangling reference.
const RivalApp &catalogApp(const QString &name)
{
    for (const RivalApp &app : RivalAppCatalog::apps()) {
        if (app.name == name)
            return app;
    }
    // Static because a reference to it is returned; an ordinary local would be gone before the
    // caller reads it.
    static const RivalApp missing;
    ADD_FAILURE() << "no " << name.toStdString() << " in the catalog";
    return missing;
}

TEST(RivalAppCatalog, TwelveApplicationsInOrderWithTheirIdentityDomainAndBindings)
{
    struct Case {
        const char *name;
        const char *id;
        // Compared as an optional, so an application without a domain differs from one whose
        // domain is an empty string.
        std::optional<QString> domain;
        bool alternateKey;
        qsizetype bindings;
    };
    const std::optional<QString> none;
    const Case cases[] = {
        {"Raycast", "com.raycast.macos", none, false, 0},
        {"BetterTouchTool", "com.hegenberg.BetterTouchTool", none, false, 0},
        {"Rectangle", "com.knollsoft.Rectangle", QStringLiteral("com.knollsoft.Rectangle"), true, 21},
        {"Rectangle Pro", "com.knollsoft.Hookshot", QStringLiteral("com.knollsoft.Hookshot"), true, 21},
        {"Magnet", "com.crowdcafe.windowmagnet", none, false, 18},
        {"Moom", "com.manytricks.Moom", QStringLiteral("com.manytricks.Moom"), false, 0},
        {"BetterSnapTool", "com.hegenberg.BetterSnapTool", none, false, 0},
        {"Loop", "com.MrKai77.Loop", QStringLiteral("com.MrKai77.Loop"), false, 0},
        {"Amethyst", "com.amethyst.Amethyst", QStringLiteral("com.amethyst.Amethyst"), false, 0},
        {"Swish", "co.highlyopinionated.swish", none, false, 0},
        {"Hammerspoon", "org.hammerspoon.Hammerspoon", none, false, 0},
        {"Keyboard Maestro", "com.stairways.keyboardmaestro.engine", none, false, 0},
    };
    const QList<RivalApp> &apps = RivalAppCatalog::apps();
    // Fatal, because the loop below uses catalog positions to index cases; a longer catalog would
    // read past the end of the array.
    ASSERT_EQ(apps.size(), std::size(cases));
    // Compares addresses, not contents: both calls must hand out the very same list, which is what
    // makes references to its entries worth keeping.
    EXPECT_EQ(&apps, &RivalAppCatalog::apps()) << "built once";
    for (qsizetype index = 0; index < apps.size(); ++index) {
        const Case &c = cases[index];
        const RivalApp &app = apps[index];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app.name, QString::fromUtf8(c.name));
        // For BetterTouchTool and Keyboard Maestro, whose identifier lists are spelled out below,
        // id() is the first of the two entries.
        EXPECT_EQ(app.id(), QString::fromUtf8(c.id));
        EXPECT_EQ(app.preferenceDomain, c.domain);
        EXPECT_EQ(app.alternateDefaultsKey.has_value(), c.alternateKey);
        EXPECT_EQ(app.bindings.size(), c.bindings);
        EXPECT_FALSE(app.guidance.isEmpty());
        EXPECT_FALSE(app.guidance.contains(QChar(0x2019))) << "straight apostrophes as written";
    }
    EXPECT_EQ(catalogApp(QStringLiteral("BetterTouchTool")).bundleIdentifiers,
              QStringList({QStringLiteral("com.hegenberg.BetterTouchTool"),
                           QStringLiteral("com.hegenberg.BetterTouchTool-setapp")}));
    EXPECT_EQ(catalogApp(QStringLiteral("Keyboard Maestro")).bundleIdentifiers,
              QStringList({QStringLiteral("com.stairways.keyboardmaestro.engine"),
                           QStringLiteral("com.stairways.keyboardmaestro.editor")}));
    EXPECT_EQ(catalogApp(QStringLiteral("Magnet")).guidance,
              QStringLiteral("Open Magnet's menu bar item, choose Preferences, and clear the keyboard shortcuts that "
                             "clash."));
    EXPECT_EQ(catalogApp(QStringLiteral("Hammerspoon")).guidance,
              QStringLiteral("Hammerspoon's shortcuts come from your init.lua. Remove or change the hs.hotkey.bind "
                             "lines that claim the same combination."));
}

// Both applications must carry equal tables, so the rows sampled from Rectangle below hold for
// Rectangle Pro too.
TEST(RivalAppCatalog, RectangleTablesShareTheirRowsAndOnlyTheAlternateSetHasThirds)
{
    const RivalApp &rectangle = catalogApp(QStringLiteral("Rectangle"));
    const RivalApp &pro = catalogApp(QStringLiteral("Rectangle Pro"));
    EXPECT_EQ(rectangle.bindings, pro.bindings);
    EXPECT_EQ(rectangle.alternateDefaultsKey, QStringLiteral("alternateDefaultShortcuts"));
    EXPECT_EQ(pro.alternateDefaultsKey, rectangle.alternateDefaultsKey);

    constexpr std::uint64_t ctrlOpt = ModifierFlag::control | ModifierFlag::option;
    constexpr std::uint64_t optCmd = ModifierFlag::option | ModifierFlag::command;
    struct Case {
        // Position in the binding table, so the samples pin the order of the rows as well as their
        // contents.
        qsizetype row;
        const char *key;
        const char *actionName;
        std::optional<ShortcutDefinition> standard;
        std::optional<ShortcutDefinition> alternate;
    };
    // Maximize shows that the sets may differ in key as well as modifiers: key 3 with
    // Option-Command in the standard set, key 36 with Control-Option in the alternate one.
    // Previous Display has one combination in both sets, and the thirds have no standard one.
    const Case cases[] = {
        {0, "leftHalf", "Left Half", ShortcutDefinition{123, optCmd}, ShortcutDefinition{123, ctrlOpt}},
        {8, "maximize", "Maximize", ShortcutDefinition{3, optCmd}, ShortcutDefinition{36, ctrlOpt}},
        {10, "firstThird", "First Third", std::nullopt, ShortcutDefinition{2, ctrlOpt}},
        {14, "lastTwoThirds", "Last Two Thirds", std::nullopt, ShortcutDefinition{17, ctrlOpt}},
        {16, "smaller", "Smaller", ShortcutDefinition{123, ModifierFlag::shift | ctrlOpt},
         ShortcutDefinition{27, ctrlOpt}},
        {20, "previousDisplay", "Previous Display", ShortcutDefinition{123, ctrlOpt | ModifierFlag::command},
         ShortcutDefinition{123, ctrlOpt | ModifierFlag::command}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const RivalBinding &binding = rectangle.bindings.at(c.row);
        EXPECT_EQ(binding.preferenceKey, QString::fromUtf8(c.key));
        EXPECT_EQ(binding.actionName, QString::fromUtf8(c.actionName));
        // First Third must give nullopt here although its alternate, key 2 with Control-Option,
        // exists.
        EXPECT_EQ(binding.publishedDefaultFor(false), c.standard) << "never falls back to the alternate set";
        EXPECT_EQ(binding.publishedDefaultFor(true), c.alternate);
    }
    // Of the 21 rows, 5 lack a standard default, which leaves 16 for an application that uses the
    // standard set.
    qsizetype withoutStandard = 0;
    for (const RivalBinding &binding : rectangle.bindings)
        withoutStandard += binding.publishedDefault ? 0 : 1;
    EXPECT_EQ(withoutStandard, 5) << "the five thirds";
}

TEST(RivalAppCatalog, MagnetShipsOneSetWithoutKeysAndEveryCombinationIsNormalizedWithAModifier)
{
    const RivalApp &magnet = catalogApp(QStringLiteral("Magnet"));
    // Fatal, because first() and last() below need a list that is not empty.
    ASSERT_EQ(magnet.bindings.size(), 18);
    EXPECT_EQ(magnet.bindings.first().actionName, QStringLiteral("Left Half"));
    EXPECT_EQ(magnet.bindings.last().actionName, QStringLiteral("Restore"));
    for (const RivalBinding &binding : magnet.bindings) {
        SCOPED_TRACE(binding.actionName.toStdString());
        // Magnet has neither preference keys nor a domain, so there is nowhere to read a saved
        // value from and its published defaults are all there is to go by.
        EXPECT_FALSE(binding.preferenceKey);
        EXPECT_FALSE(binding.publishedAlternateDefault);
        EXPECT_TRUE(binding.publishedDefault);
    }
    for (const RivalApp &app : RivalAppCatalog::apps()) {
        for (const RivalBinding &binding : app.bindings) {
            // One body checks both sets. Absent combinations, such as the standard default of the
            // thirds, are skipped before they are dereferenced.
            for (const auto &combination : {binding.publishedDefault, binding.publishedAlternateDefault}) {
                if (!combination)
                    continue;
                SCOPED_TRACE(app.name.toStdString() + " " + binding.actionName.toStdString());
                // Equal to its own normalized form means that normalizing changes nothing, so
                // these values can be compared directly with other normalized shortcuts.
                EXPECT_EQ(*combination, combination->normalized());
                EXPECT_NE(combination->modifiers, 0u);
            }
        }
    }
}

} // namespace
