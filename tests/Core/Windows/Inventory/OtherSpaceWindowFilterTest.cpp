/*
 * Runs window candidates through the filter that keeps those belonging to other Spaces. The caller
 * supplies the excluded numbers, the displays and two callbacks, one for a window's Space
 * placement and one for whether it is ordered in. The table varies one candidate and the
 * callbacks' answers, and also records whether the ordering callback was used; a second test
 * checks that the survivors keep their order.
 */
#include "Core/Windows/Inventory/OtherSpaceWindowFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vorazar;

namespace {

// Two displays side by side, of different sizes; the full-cover cases take their frames from
// either one.
const QList<Rect> displays{Rect(0, 0, 1440, 900), Rect(1440, 0, 1280, 800)};

// Passes every rule with the default answers of Case, so a dropped case is dropped for what it
// changed.
OtherSpaceWindowCandidate candidate()
{
    return {.id = 10,
            .processIdentifier = 501,
            .title = QStringLiteral("Report"),
            .frame = Rect(100, 100, 800, 600),
            .isOnScreen = false,
            .alpha = 1,
            .layer = 0};
}

// One candidate through the filter; the placement and ordering answers are per case.
struct Case {
    const char *name;
    std::function<void(OtherSpaceWindowCandidate &)> change;
    bool kept;
    // The defaults describe a window that is on a Space and ordered in; cases about other rules
    // leave them alone.
    WindowSpacePlacement placement = WindowSpacePlacement::space(2);
    std::optional<bool> orderedIn = true;
    // Whether the filter is expected to consult the ordering callback; compared for kept windows
    // only.
    bool asksOrdering = true;
};

TEST(OtherSpaceWindowFilterTest, DropsByEachRuleInTurn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"an ordinary window on another Space", [](auto &) {}, true},
        {"excluded", [](auto &c) { c.id = 99; }, false},
        {"on screen", [](auto &c) { c.isOnScreen = true; }, false},
        {"transparent", [](auto &c) { c.alpha = 0; }, false},
        {"negative alpha", [](auto &c) { c.alpha = -0.5; }, false},
        {"invalid frame", [=](auto &c) { c.frame = Rect(nan, 0, 800, 600); }, false},
        {"80 x 50 is large enough", [](auto &c) { c.frame = Rect(0, 0, 80, 50); }, true},
        {"79 x 50 is too small", [](auto &c) { c.frame = Rect(0, 0, 79, 50); }, false},
        {"empty title", [](auto &c) { c.title.clear(); }, false},
        {"blank title", [](auto &c) { c.title = QStringLiteral("  \n\t "); }, false},
        {"layer 25 covering a display within 2 points",
         [](auto &c) {
             // The frame spans 1 to 1439 and 1 to 899 on a 1440 x 900 display: each edge is 1
             // point off and each side 2 points short. It is kept although orderedIn is false,
             // because the ordering is not asked for.
             c.layer = 25;
             c.frame = Rect(1, 1, 1438, 898);
         },
         true, WindowSpacePlacement::space(2), false, false},
        {"layer 25 covering half a display",
         [](auto &c) {
             c.layer = 25;
             c.frame = Rect(0, 0, 720, 900);
         },
         false},
        {"layer -1 covering a display",
         [](auto &c) {
             // Covering a display also admits a layer below 0, but here the ordering is still
             // asked for, unlike on the layers above 0.
             c.layer = -1;
             c.frame = displays.at(1);
         },
         true},
        {"on no Space", [](auto &) {}, false, WindowSpacePlacement::noSpace()},
        {"an unknown placement stays", [](auto &) {}, true, WindowSpacePlacement::unknown()},
        {"not ordered in", [](auto &) {}, false, WindowSpacePlacement::space(2), false},
        {"ordering unknown stays", [](auto &) {}, true, WindowSpacePlacement::space(2), std::nullopt},
        {"ordered out but above layer 0",
         [](auto &c) {
             c.layer = 3;
             c.frame = displays.at(0);
         },
         true, WindowSpacePlacement::space(2), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OtherSpaceWindowCandidate window = candidate();
        c.change(window);
        bool askedOrdering = false;
        const auto kept = OtherSpaceWindowFilter::candidates(
            {window}, {99}, displays, [&](std::uint32_t) { return c.placement; },
            [&](std::uint32_t) {
                // Noted separately from the answer, since a kept window alone does not tell
                // whether the ordering was consulted.
                askedOrdering = true;
                return c.orderedIn;
            });
        EXPECT_EQ(kept, c.kept ? QList<OtherSpaceWindowCandidate>{window} : QList<OtherSpaceWindowCandidate>{});
        // A dropped window may fail before or after the ordering question, so the table makes no
        // claim there.
        if (c.kept) {
            EXPECT_EQ(askedOrdering, c.asksOrdering);
        }
    }
}

TEST(OtherSpaceWindowFilterTest, KeepsInputOrder)
{
    auto a = candidate(), b = candidate(), c = candidate();
    a.id = 1;
    b.id = 2;
    b.isOnScreen = true;
    c.id = 3;
    // The input runs 3, 2, 1 and number 2 is on screen, so 3, 1 must remain: neither sorted by
    // number nor reversed.
    const auto kept = OtherSpaceWindowFilter::candidates(
        {c, b, a}, {}, displays, [](std::uint32_t) { return WindowSpacePlacement::space(2); },
        [](std::uint32_t) { return std::optional(true); });
    EXPECT_EQ(kept, (QList<OtherSpaceWindowCandidate>{c, a}));
}

} // namespace
