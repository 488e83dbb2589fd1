/*
 * Checks how a pointer position in Cocoa space, with y growing upward, becomes a snap target:
 * which screen holds it, which zone it hits, and how an earlier target is held on to. Corner sizes
 * and positions along an edge are tested on their own, since the resolver's zones and split
 * layouts rest on them. The remaining tests decide which reach a drag gets from its modifier keys,
 * and whether the system's own Option-drag tiling is on, which can leave a drag with no reach at
 * all.
 */
#include "Features/EdgeSnap/EdgeSnapResolver.h"
#include "Features/EdgeSnap/SystemOptionDragTiling.h"
#include "Platform/ModifierFlags.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/UserDefaultsDomains.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <limits>

using namespace Vorazar;

namespace {

using enum EdgeSnapZone;
using enum EdgeSnapReach;

// A 1440 x 900 display with a 24-point menu bar (Cocoa space), and a second one to its right.
const EdgeSnapScreen mainScreen{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 876)};
// Its frame starts at x 1440, exactly where the main one ends, so a point a little past that line
// is measured against this screen's left side.
const EdgeSnapScreen rightScreen{Rect(1440, 0, 1440, 900), Rect(1440, 0, 1440, 876)};

EdgeSnapConfiguration configuration(double threshold = 12, double fraction = 0.22)
{
    return {threshold, fraction, EdgeSnapAssignments::standard()};
}

// Builds the full expected value, so comparing with it checks the action, screen and reach along
// with the zone. It fits zones that still have their standard layout.
EdgeSnapTarget targetAt(EdgeSnapZone zone, EdgeSnapReach reach = edges, EdgeSnapScreen screen = mainScreen)
{
    return {zone, defaultAction(zone), screen, reach};
}

} // namespace

TEST(EdgeSnapResolver, CornerSizes)
{
    const Rect visible(0, 0, 1440, 876);
    // The band is 0.22 x 876 and the width 0.22 x 1440. Both have a floor of 100, which also
    // stands in when the fraction is NaN.
    EXPECT_DOUBLE_EQ(EdgeSnapResolver::cornerBand(visible, 0.22), 192.72);
    EXPECT_DOUBLE_EQ(EdgeSnapResolver::cornerWidth(visible, 0.22), 316.8);
    EXPECT_EQ(EdgeSnapResolver::cornerBand(visible, 0), 100);
    EXPECT_EQ(EdgeSnapResolver::cornerWidth(visible, 0), 100);
    EXPECT_EQ(EdgeSnapResolver::cornerWidth(Rect(0, 0, 150, 876), 0), 75); // at most half the width
    // A fraction above 1 is held to the full height for the band, but the width stops at half,
    // 720, so the left and right corners can't overlap.
    EXPECT_EQ(EdgeSnapResolver::cornerBand(visible, 1.5), 876);
    EXPECT_EQ(EdgeSnapResolver::cornerWidth(visible, 1.5), 720);
    EXPECT_EQ(EdgeSnapResolver::cornerBand(visible, notANumber), 100);
    EXPECT_EQ(EdgeSnapResolver::cornerWidth(visible, notANumber), 100);
}

TEST(EdgeSnapResolver, Targets)
{
    auto topLeftOff = configuration();
    topLeftOff.assignments.setAssignment(topLeft, EdgeSnapZoneAssignment::off());

    struct Case {
        const char *name;
        Point point;
        std::optional<EdgeSnapTarget> previous;
        EdgeSnapReach reach;
        EdgeSnapConfiguration configuration;
        std::optional<EdgeSnapTarget> expected;
        // Only the first case overrides this, with an empty list, to show that having no screens
        // gives no target.
        QList<EdgeSnapScreen> screens{mainScreen, rightScreen};
    };
    // Distances are taken from the visible area, whose top is 876. So {5, 726} is 150 below the
    // top and inside the corner band of 192.72, and {13, 870} is past the side's 12 but 6 from the
    // top. An earlier target gets 10 more points: the left edge holds up to 22 and the left half
    // up to, but not including, 730. That allowance ends when the pointer reaches another display.
    const Case cases[] = {
        {"no screens", {0, 450}, {}, edges, configuration(), std::nullopt, {}},
        {"left edge", {12, 450}, {}, edges, configuration(), targetAt(left)},
        {"middle of the display", {700, 450}, {}, edges, configuration(), std::nullopt},
        {"threshold -5 is 0: on the line", {0, 450}, {}, edges, configuration(-5), targetAt(left)},
        {"threshold -5 is 0: inside", {1, 450}, {}, edges, configuration(-5), std::nullopt},
        {"threshold NaN is 0", {1, 450}, {}, edges, configuration(notANumber), std::nullopt},
        {"over the menu bar is near the top", {700, 890}, {}, edges, configuration(), targetAt(top)},
        {"over a Dock at the bottom is near the bottom", {700, -5}, {}, edges, configuration(), targetAt(bottom)},
        {"one point past the threshold from the side is top", {13, 870}, {}, edges, configuration(), targetAt(top)},
        {"150 below the top at the side is topLeft", {5, 726}, {}, edges, configuration(), targetAt(topLeft)},
        {"topLeft off falls through to left", {5, 726}, {}, edges, topLeftOff, targetAt(left)},
        {"kept until 22", {22, 450}, targetAt(left), edges, configuration(), targetAt(left)},
        {"released at 23", {23, 450}, targetAt(left), edges, configuration(), std::nullopt},
        {"released on another display", {1440 + 22, 450}, targetAt(left), edges, configuration(), std::nullopt},
        {"Option after release moves to the half",
         {23, 450},
         targetAt(left),
         display,
         configuration(),
         targetAt(left, display)},
        {"Option: middle of the left half", {360, 450}, {}, display, configuration(), targetAt(left, display)},
        {"Option: the middle line is right", {720, 450}, {}, display, configuration(), targetAt(right, display)},
        {"Option: left kept past the middle",
         {729.9, 450},
         targetAt(left, display),
         display,
         configuration(),
         targetAt(left, display)},
        {"Option: left released at midX + 10",
         {730, 450},
         targetAt(left, display),
         display,
         configuration(),
         targetAt(right, display)},
        {"Option: corner box", {300, 800}, {}, display, configuration(), targetAt(topLeft, display)},
        {"Option: an edge zone wins", {5, 450}, {}, display, configuration(), targetAt(left)},
    };
    // The name labels a failure, as the compared targets alone would not tell which row they came
    // from.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EdgeSnapResolver::target(c.point, c.screens, c.configuration, c.previous, c.reach), c.expected);
    }

    // Between two displays the nearest one holds the point; on an exact tie the first listed.
    const EdgeSnapScreen lower{Rect(0, -900, 1440, 900), Rect(0, -900, 1440, 900)};
    const EdgeSnapScreen apart{Rect(1500, 0, 1440, 900), Rect(1500, 0, 1440, 876)};
    // The point lies in the gap, 20 from the main screen's right side and 40 from the other's
    // left. Being outside the chosen screen still counts as near its edge, hence the right zone.
    const auto nearest =
        EdgeSnapResolver::target({1460, 450}, {mainScreen, apart}, configuration(), std::nullopt, edges);
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->screen, mainScreen);
    EXPECT_EQ(nearest->zone, right);
    // Both screens have their closest point at {1440, 0}, 60 away, so the order of the list
    // decides and the lower one is taken.
    const auto tie = EdgeSnapResolver::target({1500, 0}, {lower, mainScreen}, configuration(), std::nullopt, edges);
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->screen, lower);
}

TEST(EdgeSnapResolver, Position)
{
    const Rect r(0, 0, 1000, 800);
    // Along a side edge the position runs from the top down, so with y upward it is (800 - y) /
    // 800: 800 gives 0 and 200 gives 0.75. Along the top and bottom it is x / 1000, held to 0
    // through 1.
    EXPECT_EQ(EdgeSnapResolver::position({0, 800}, left, r), 0);
    EXPECT_EQ(EdgeSnapResolver::position({0, 200}, right, r), 0.75);
    EXPECT_EQ(EdgeSnapResolver::position({250, 0}, top, r), 0.25);
    EXPECT_EQ(EdgeSnapResolver::position({2000, 0}, bottom, r), 1);
    // Corners have no length to measure along and report 0, as does an edge whose rectangle has no
    // width, where a division would have no meaning.
    EXPECT_EQ(EdgeSnapResolver::position({250, 0}, topLeft, r), 0);
    EXPECT_EQ(EdgeSnapResolver::position({250, 0}, top, Rect(0, 0, 0, 800)), 0);
}

TEST(EdgeSnapReach, ForDrag)
{
    namespace Flag = ModifierFlag;
    struct Case {
        std::uint64_t flags;
        bool holdOption;
        bool systemTiles;
        std::optional<EdgeSnapReach> expected;
    };
    // Option must be the one real modifier: Caps Lock, Function and the numeric pad flag are
    // ignored, but adding Command brings back the edges. No reach comes out only when Option would
    // widen it and the system tiles on that same gesture. With the setting off, or Option not
    // held, system tiling changes nothing.
    const Case cases[] = {
        {Flag::option, true, false, display},
        {Flag::option | Flag::capsLock | Flag::function | Flag::numericPad, true, false, display},
        {Flag::option | Flag::command, true, false, edges},
        {Flag::option, true, true, std::nullopt},
        {Flag::option, false, true, edges},
        {Flag::command, true, true, edges},
        {0, true, false, edges},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(EdgeSnapReachRule::forDrag(c.flags, c.holdOption, c.systemTiles), c.expected);
    }
    // Raw values are matched by exact case, so a stored value in another spelling is refused
    // rather than corrected.
    EXPECT_EQ(edgeSnapReachFromRawValue(u"display"), display);
    EXPECT_EQ(edgeSnapReachFromRawValue(u"Display"), std::nullopt);
}

TEST(SystemOptionDragTiling, ReadsTheWindowManagersDomain)
{
    struct Case {
        const char *name;
        QVariant value;
        bool expected;
    };
    // The tiling counts as on unless the stored value clearly reads as false. A missing value and
    // a type with no boolean meaning, such as the date, both give true.
    const Case cases[] = {
        {"absent", QVariant(), true},
        {"false", QVariant(false), false},
        {"number 0", QVariant(0), false},
        {"number 1", QVariant(1), true},
        {"the string 0", QVariant(QStringLiteral("0")), false},
        {"the string YES", QVariant(QStringLiteral("YES")), true},
        {"a date", QVariant(QDateTime::fromSecsSinceEpoch(0)), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryUserDefaults defaults;
        EXPECT_TRUE(defaults.set(SystemOptionDragTiling::key, c.value));
        EXPECT_EQ(SystemOptionDragTiling::isEnabled(&defaults), c.expected);
    }
    // Having no store at all is treated like an absent value.
    EXPECT_TRUE(SystemOptionDragTiling::isEnabled(nullptr));

    // The simulated desktop reads the domain; X11 has no such tiling.
    InMemoryUserDefaultsDomains domains;
    // The same source object is asked before and after the domain is provided. The changed answer
    // shows that it looks the domain up on each call and does not keep what it found when built.
    DomainOptionDragTilingSource simulated(domains);
    EXPECT_TRUE(simulated.isEnabled());
    auto windowManager = std::make_shared<InMemoryUserDefaults>();
    EXPECT_TRUE(windowManager->set(SystemOptionDragTiling::key, false));
    domains.provide(SystemOptionDragTiling::domain, windowManager);
    EXPECT_FALSE(simulated.isEnabled());
    EXPECT_FALSE(NoOptionDragTilingSource().isEnabled());
}
