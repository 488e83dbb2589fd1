/*
 * Runs the shortcut list filter over a table of rows, each pairing a filter with one title and its
 * two states and giving the expected answer. Together the rows pin that each white-space-separated
 * term must occur somewhere in the title, in any order and any case, and that a switch which is on
 * must be met as well.
 */
#include "Features/Settings/ShortcutListFilter.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

TEST(ShortcutListFilter, TermsSwitchesAndTheirOrder)
{
    struct Case {
        const char *why;
        // Filled in the order query, unassigned only, conflicts only. With both switches on, a
        // title has to be unassigned and in conflict.
        ShortcutListFilter filter;
        const char *title;
        bool isAssigned;
        bool hasConflict;
        bool expected;
    };
    const Case cases[] = {
        {"empty query", {}, "Left Half", true, false, true},
        {"white space only", {" \t\n "}, "Left Half", true, false, true},
        {"two terms, reversed", {"half left"}, "Left Half", true, false, true},
        {"any case, any white space", {"  LEFT\t\thAlF \n"}, "Left Half", true, false, true},
        {"terms run together", {"lefthalf"}, "Left Half", true, false, false},
        {"unanchored capitals", {"THIRD"}, "Center Two Thirds", true, false, true},
        {"unanchored capitals, one third", {"THIRD"}, "Right Third", true, false, true},
        {"a missing term fails before the switches", {"left quarter", false, false}, "Left Half", false, true, false},
        {"accents are not folded", {"cafe"}, "Caf\u00e9", true, false, false},
        {"unassigned only, bound", {"", true, false}, "Left Half", true, false, false},
        {"unassigned only, unbound", {"", true, false}, "Left Half", false, false, true},
        {"conflicts only, in conflict", {"", false, true}, "Left Half", true, true, true},
        {"conflicts only, no conflict", {"", false, true}, "Left Half", true, false, false},
        {"both, unbound in conflict", {"", true, true}, "Left Half", false, true, true},
        {"both, bound in conflict", {"", true, true}, "Left Half", true, true, false},
        {"both, unbound without conflict", {"", true, true}, "Left Half", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.filter.matches(QString::fromUtf8(c.title), c.isAssigned, c.hasConflict), c.expected);
    }
    // The empty braces in the first row rely on these defaults: no query and both switches off,
    // which lets a title through.
    EXPECT_EQ(ShortcutListFilter(), (ShortcutListFilter{QString(), false, false}));
}

} // namespace
