/*
 * Tests the two halves of reading a menu through accessibility: turning a batch of five attribute
 * answers into one item, and the budget that limits a walk by time, number of elements and depth.
 * The parsing tests build their answers by hand and need no running application. The budget tests
 * read a clock that moves only when a test changes `now`, so each remaining time can be worked out
 * exactly.
 */
#include "Core/Windows/WindowMenuItem.h"
#include "Core/Windows/WindowMenuTraversalBudget.h"

#include "Platform/AXNames.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using Platform::AXError;
using Platform::AXReadResult;
namespace AX = Platform::AXName;

namespace {

AXReadResult ok(Platform::AXValue value) { return {AXError::success, std::move(value)}; }
AXReadResult failed(AXError error) { return {error, std::nullopt}; }

TEST(WindowMenuItemAttributesTest, Parse)
{
    const Platform::AXElementList children{{7}, {8}};
    // Position gives an answer its meaning: role, title, enabled, mark, children. The cases below
    // reuse these entries by index, so a change of order here has to be carried through all of
    // them.
    const QList<AXReadResult> complete{ok(AX::menuItemRole), ok(QStringLiteral("Report")), ok(false),
                                       ok(QStringLiteral("✓")), ok(children)};
    EXPECT_EQ(WindowMenuItemAttributes::parse(complete),
              (WindowMenuItemAttributes{AX::menuItemRole, "Report", false, QStringLiteral("✓"), children}));

    // Unsupported or empty optional attributes take their defaults; the mark is read whatever
    // its error says.
    const QList<AXReadResult> sparse{ok(AX::menuRole),
                                     failed(AXError::attributeUnsupported),
                                     failed(AXError::noValue),
                                     {AXError::failure, Platform::AXValue(QStringLiteral("•"))},
                                     failed(AXError::attributeUnsupported)};
    // The missing title becomes empty, enabled becomes true and the children an empty list, while
    // the bullet is kept although its entry reports a failure.
    EXPECT_EQ(WindowMenuItemAttributes::parse(sparse),
              (WindowMenuItemAttributes{AX::menuRole, "", true, QStringLiteral("•"), {}}));

    struct Case {
        const char *name;
        QList<AXReadResult> entries;
    };
    // Each case spoils one thing in the complete batch, so a rejection has a single cause. The
    // kind of error matters: `noValue` for enabled gave the default true above, while
    // `cannotComplete` in the same slot rejects the whole item.
    const Case unusable[] = {
        {"four entries", complete.mid(0, 4)},
        {"no role", {failed(AXError::attributeUnsupported), complete[1], complete[2], complete[3], complete[4]}},
        {"role not a string", {ok(true), complete[1], complete[2], complete[3], complete[4]}},
        {"title of another kind", {complete[0], ok(std::int64_t(3)), complete[2], complete[3], complete[4]}},
        {"enabled failing", {complete[0], complete[1], failed(AXError::cannotComplete), complete[3], complete[4]}},
        {"children failing", {complete[0], complete[1], complete[2], complete[3], failed(AXError::invalidUIElement)}},
        {"an item with children but no title", {complete[0], ok(QString()), complete[2], complete[3], complete[4]}},
    };
    for (const Case &c : unusable) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowMenuItemAttributes::parse(c.entries), std::nullopt);
    }
}

TEST(WindowMenuItemAttributesTest, BatchSlots)
{
    // A batch slot may hold an error or a null in place of a value; both must come out as failed
    // reads without a value, which is the form parse expects.
    EXPECT_EQ(WindowMenuItemAttributes::batchRead(AXError::noValue), failed(AXError::noValue));
    EXPECT_EQ(WindowMenuItemAttributes::batchRead(Platform::AXNull{}), failed(AXError::noValue));
    EXPECT_EQ(WindowMenuItemAttributes::batchRead(QStringLiteral("Zoom")), ok(QStringLiteral("Zoom")));
}

class WindowMenuTraversalBudgetTest : public ::testing::Test {
protected:
    // Declared before the budget because members are initialized in that order and the budget's
    // clock reads it. Starting at 100 with 0.5 s allowed, the deadline is 100.5.
    double now = 100;
    WindowMenuTraversalBudget budget{0.5, 3, [this] { return now; }};
};

TEST_F(WindowMenuTraversalBudgetTest, EachCallGetsTheTimeLeftAtMostAQuarterSecond)
{
    QList<float> timeouts;
    // Each call moves the clock by `takes` after noting its timeout. The starts are 100, 100.3 and
    // 100.4, which leave 0.5, 0.2 and 0.1 s, the first cut to 0.25. The first call overruns its
    // own timeout yet keeps its answer: only the overall deadline discards one.
    auto call = [&](double takes) {
        return budget.perform([&](float timeout) -> std::optional<int> {
            timeouts << timeout;
            now += takes;
            return 1;
        });
    };
    EXPECT_EQ(call(0.3), 1);
    EXPECT_EQ(call(0.1), 1);
    // The third call starts with 0.1 s left and ends after the deadline: its answer is lost.
    EXPECT_EQ(call(0.2), std::nullopt);
    // No time left: the body is not called at all.
    EXPECT_EQ(call(0), std::nullopt);
    // Four calls but three timeouts: this is what shows that the last body never ran.
    ASSERT_EQ(timeouts.size(), 3);
    EXPECT_FLOAT_EQ(timeouts[0], 0.25f);
    EXPECT_FLOAT_EQ(timeouts[1], 0.2f);
    EXPECT_NEAR(timeouts[2], 0.1f, 1e-6);
    EXPECT_FALSE(budget.hasTimeRemaining());
}

TEST_F(WindowMenuTraversalBudgetTest, VisitsAreLimitedInCountAndDepth)
{
    EXPECT_TRUE(budget.visit(0));
    // The depth limit is inclusive: the maximum itself is still visited, one deeper is refused and
    // marks the walk incomplete.
    EXPECT_TRUE(budget.visit(WindowMenuTraversalBudget::maximumDepth));
    EXPECT_EQ(budget.completedResult(5), 5);
    EXPECT_FALSE(budget.visit(WindowMenuTraversalBudget::maximumDepth + 1));
    EXPECT_TRUE(budget.isIncomplete());
    // Once incomplete, always: no more visits and no result.
    EXPECT_FALSE(budget.visit(0));
    // Of three elements, the two accepted visits used two; the refused ones took nothing.
    EXPECT_EQ(budget.remainingElements(), 1);
    EXPECT_EQ(budget.completedResult(5), std::nullopt);

    WindowMenuTraversalBudget counted(0.5, 2, [this] { return now; });
    EXPECT_TRUE(counted.visit(1));
    EXPECT_TRUE(counted.visit(1));
    // Depth 1 was accepted twice just before, so this refusal comes from the count of two being
    // used up.
    EXPECT_FALSE(counted.visit(1));
    EXPECT_TRUE(counted.isIncomplete());

    // Must be built before the clock moves, since its half second runs from construction. The step
    // then lands exactly on the deadline, which already counts as out of time.
    WindowMenuTraversalBudget late(0.5, 2, [this] { return now; });
    now += 0.5;
    // Out of time is not a cut-short walk, but gives no result either.
    EXPECT_FALSE(late.visit(0));
    EXPECT_FALSE(late.isIncomplete());
    EXPECT_EQ(late.completedResult(5), std::nullopt);
}

} // namespace
