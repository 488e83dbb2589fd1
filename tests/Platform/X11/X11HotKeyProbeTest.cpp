#include "Platform/X11/X11HotKeyProbe.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

constexpr std::uint16_t shift = XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t control = XCB_MOD_MASK_CONTROL;
constexpr std::uint16_t alt = XCB_MOD_MASK_1;
constexpr std::uint16_t super = XCB_MOD_MASK_4;

// A combination is swallowed when every order of pressing its modifiers passes a press another
// client takes (its key grabbed with the modifiers held before it, by key or by any key).
TEST(X11HotKeyProbe, ACombinationIsReachableWhileSomeOrderOfItsModifiersIsFree)
{
    struct Case {
        const char *name;
        std::uint16_t modifiers;
        std::set<X11ModifierPress> taken;
        bool reachable;
    };
    const std::set<X11ModifierPress> bareSuper{{super, 0}};
    std::set<X11ModifierPress> superWithAnything;
    for (std::uint16_t state = 0; state < 0x100; ++state) {
        if (!(state & ~(shift | control | alt)))
            superWithAnything.insert({super, state});
    }
    const Case cases[] = {
        {"nothing taken", control | alt | super, {}, true},
        {"bare Super takes Super+Tab", super, bareSuper, false},
        {"bare Super: Ctrl+Alt first, then Super", control | alt | super, bareSuper, true},
        {"Super with any modifiers takes Ctrl+Alt+Super", control | alt | super, superWithAnything, false},
        {"bare Super leaves Ctrl+Alt alone", control | alt, bareSuper, true},
        // Any key grabbed with Super held: Ctrl pressed after Super is taken, but Super last is free.
        {"any key with Super", control | super, {{control, super}}, true},
        {"both orders taken", control | super, {{control, super}, {super, control}}, false},
        {"bare Ctrl and bare Alt, Shift first", shift | control | alt, {{control, 0}, {alt, 0}}, true},
        {"bare Ctrl and bare Alt without Shift", control | alt, {{control, 0}, {alt, 0}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11HotKeyProbe::isReachable(c.modifiers, c.taken), c.reachable);
    }
}

} // namespace
