/*
 * Checks the decision whether a tiling can be animated on a stage, and the later check whether the
 * windows stayed where they were first read. WindowTilingStagePlan::plan gets windows, source
 * frames and target frames matched by position, plus the conditions of the desktop, and returns
 * the items together with an optional reason against a stage. Several cases break more than one
 * condition at once, which pins down the order the reasons are tried in. Both functions are called
 * with plain values, so nothing here needs a desktop.
 */
#include "Core/Windows/Tiling/WindowTilingStagePlan.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using Reason = WindowAnimationFailureReason;
using Item = WindowTilingAnimationController::Item;

namespace {

WindowDescriptor window(std::optional<std::uint32_t> windowID, std::int32_t owner)
{
    WindowDescriptor descriptor;
    descriptor.windowID = windowID;
    descriptor.processIdentifier = owner;
    return descriptor;
}

} // namespace

// The first reason that holds is the one; the items are every window with an ID and a source.
TEST(WindowTilingStagePlanTest, TheFirstReasonThatHoldsDecidesAgainstAStage)
{
    const Rect display{0, 0, 1000, 800};
    // Shares the edge x = 1000 with the display, so a frame reaching past that edge lies on both.
    const Rect neighbour{1000, 0, 1000, 800};
    const Rect left{0, 0, 500, 800};
    const Rect right{500, 0, 500, 800};
    const Rect first{100, 100, 300, 200};
    const Rect second{400, 300, 300, 200};
    // Runs from x = 900 to 1200, so 200 of its 300 points are on the neighbour.
    const Rect overTheEdge{900, 100, 300, 200};
    using Conditions = WindowTilingStagePlan::Conditions;
    // Conditions under which a stage is allowed; a case copies them and breaks what it needs. The
    // values are positional, so they depend on the field order in Conditions.
    const Conditions fine{true, false, true, true, 7, display, {neighbour}};
    const auto with = [&](auto change) {
        Conditions conditions = fine;
        change(conditions);
        return conditions;
    };
    const QList<WindowDescriptor> both{window(1, 10), window(2, 20)};
    // Each item pairs a window's number and owner with its source and its target, the first window
    // with the left half and the second with the right.
    const QList<Item> bothItems{{1, 10, first, left}, {2, 20, second, right}};
    const struct {
        const char *name;
        QList<WindowDescriptor> windows;
        QList<std::optional<Rect>> sources;
        Conditions conditions;
        QList<Item> items;
        std::optional<Reason> reason;
    } cases[] = {
        {"stages", both, {first, second}, fine, bothItems, std::nullopt},
        {"animations off",
         both,
         {first, second},
         with([](Conditions &c) {
             // Three reasons hold at once here, and the switched-off animations are named ahead of
             // the other two.
             c.animationsEnabled = false;
             c.reduceMotion = true;
             c.screenRecordingGranted = false;
         }),
         bothItems,
         Reason::animationsDisabled},
        {"reduce motion before recording",
         both,
         {first, second},
         with([](Conditions &c) {
             // Two reasons hold, and reduce motion is named ahead of the missing recording
             // permission.
             c.reduceMotion = true;
             c.screenRecordingGranted = false;
         }),
         bothItems,
         Reason::reduceMotion},
        {"no screen recording",
         both,
         {first, second},
         with([](Conditions &c) { c.screenRecordingGranted = false; }),
         bothItems,
         Reason::screenRecordingDenied},
        {"a source missing before identity",
         {window(1, 10), window(std::nullopt, 20)},
         {first, std::nullopt},
         fine,
         {{1, 10, first, left}},
         Reason::geometryUnavailable},
        {"a window without an ID",
         {window(1, 10), window(std::nullopt, 20)},
         {first, second},
         fine,
         {{1, 10, first, left}},
         Reason::missingWindowIdentity},
        {"a window no proxy can show",
         both,
         {first, second},
         with([](Conditions &c) { c.proxyCompatible = false; }),
         bothItems,
         Reason::unsupportedWindow},
        {"a display without a number",
         both,
         {first, second},
         with([](Conditions &c) { c.displayID = std::nullopt; }),
         bothItems,
         Reason::displayUnavailable},
        {"a source across the neighbour",
         both,
         {overTheEdge, second},
         fine,
         {{1, 10, overTheEdge, left}, {2, 20, second, right}},
         Reason::crossDisplay},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The targets are the same for every case and go to windows by position: when the second
        // window has to be left out, the first still gets the left half.
        const WindowTilingStagePlan::Plan plan =
            WindowTilingStagePlan::plan(c.windows, c.sources, {left, right}, c.conditions);
        // The items are compared in the refused cases too, since the plan fills them in even when
        // it gives a reason against a stage.
        EXPECT_EQ(plan.items, c.items);
        EXPECT_EQ(plan.fallbackReason, c.reason);
    }
}

// A window counts as moved when either read missed it or it is more than 4 points away.
TEST(WindowTilingStagePlanTest, SourcesMovedWhenAReadMissedOrAWindowLeft)
{
    // The limit includes 4 itself and applies along each axis: an offset of (4, -4) counts as
    // unmoved although the straight distance is about 5.7 points, while 5 points along one axis
    // count as moved.
    const Rect frame{100, 100, 300, 200};
    const struct {
        const char *name;
        QList<std::optional<Rect>> before;
        QList<std::optional<Rect>> after;
        bool moved;
    } cases[] = {
        {"unchanged", {frame, frame}, {frame, frame}, false},
        {"within four points", {frame}, {frame.offsetBy(4, -4)}, false},
        {"five points away", {frame}, {frame.offsetBy(5, 0)}, true},
        {"missed first", {std::nullopt}, {frame}, true},
        {"missed again", {frame}, {std::nullopt}, true},
        {"nothing read", {}, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The two lists are compared by position, first read against second; two empty lists have
        // nothing that could have moved.
        EXPECT_EQ(WindowTilingStagePlan::sourcesMoved(c.before, c.after), c.moved);
    }
}
