/*
 * Runs AccessibilityElement against a simulated desktop to check both the values it returns and
 * the calls it spends on them. Reads go out as one batch first, and single reads follow only under
 * certain conditions, so many tests arm a fault, clear the log, read, and then count the calls.
 * Faults and the log live in the simulator and carry over between reads within a test, which makes
 * the order of arming, clearing and counting matter.
 */
#include "Core/Accessibility/AccessibilityElement.h"
#include "Platform/AXNames.h"
#include "Platform/Sim/SimDesktop.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using Platform::AXError;
namespace AXName = Platform::AXName;

namespace {

class AccessibilityElementTest : public ::testing::Test {
protected:
    // Must be declared first, since the application and window below are created through it and
    // held only by reference.
    SimDesktop desktop;
    SimApplication &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    SimWindow &window = app.addWindow({.title = QStringLiteral("Doc"), .frame = {100, 120, 800, 600}});

    // Builds a new element for each read, so no result can come from state kept in an earlier one.
    AccessibilityElement element() { return {desktop.accessibility(), window.handle()}; }

    // Counts records since the log was last cleared, or since the fixture was built if it never
    // was.
    int calls(SimCall kind) const
    {
        return int(std::ranges::count_if(desktop.accessibilityLog(),
                                         [kind](const SimCallRecord &r) { return r.call == kind; }));
    }

    // What a complete listing of the window above looks like. Title and frame repeat the values
    // given to addWindow and must change with them.
    const AXWindowListingAttributes full{
        .role = AXName::windowRole,
        .subrole = AXName::standardWindowSubrole,
        .title = QStringLiteral("Doc"),
        .isMinimized = false,
        .frame = Rect{100, 120, 800, 600},
    };
};

TEST_F(AccessibilityElementTest, BatchOfNoNamesMakesNoCall)
{
    const auto result = element().readAttributeValues({});
    EXPECT_EQ(result.error, AXError::success);
    // The list is present but empty, which differs from the absent list of an unusable batch.
    ASSERT_TRUE(result.values);
    EXPECT_TRUE(result.values->isEmpty());
    EXPECT_TRUE(desktop.accessibilityLog().isEmpty());
}

TEST_F(AccessibilityElementTest, NormalReadsTakeOneBatchEach)
{
    EXPECT_EQ(element().frame(), Rect(100, 120, 800, 600));
    EXPECT_EQ(element().windowListingAttributes(), full);
    EXPECT_EQ(element().roleAndSubrole(), (AXRoleAndSubrole{AXName::windowRole, AXName::standardWindowSubrole}));
    // One batch for each of the three reads above; the listing gets its frame from its own batch
    // and needs no second one.
    EXPECT_EQ(calls(SimCall::batchRead), 3);
    EXPECT_EQ(calls(SimCall::read), 0);
}

// A whole batch fails with each error in turn: frame, role and listing fall back to single
// reads exactly after success, -25205, -25208 and -25212, and make no further call otherwise.
TEST_F(AccessibilityElementTest, BatchFailureFallsBackOnlyAfterAbsentAttributeErrors)
{
    struct Case {
        AXError error;
        bool fallsBack;
    };
    const Case cases[] = {
        {AXError::attributeUnsupported, true},
        {AXError::notImplemented, true},
        {AXError::noValue, true},
        {AXError::cannotComplete, false},
        {AXError::invalidUIElement, false},
        {AXError::apiDisabled, false},
        {AXError::failure, false},
        {AXError::illegalArgument, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.error).toStdString());
        // Drops whatever the previous case left armed, so that each error is tested alone.
        window.clearFaults();

        window.failNext(SimCall::batchRead, c.error);
        desktop.clearAccessibilityLog();
        EXPECT_EQ(element().frame().has_value(), c.fallsBack);
        // The two single reads are the position and the size.
        EXPECT_EQ(calls(SimCall::read), c.fallsBack ? 2 : 0);

        // Armed again before each read, so that each one meets a failing batch of its own.
        window.failNext(SimCall::batchRead, c.error);
        const AXRoleAndSubrole expectedRole =
            c.fallsBack ? AXRoleAndSubrole{AXName::windowRole, AXName::standardWindowSubrole} : AXRoleAndSubrole{};
        EXPECT_EQ(element().roleAndSubrole(), expectedRole);

        window.failNext(SimCall::batchRead, c.error);
        EXPECT_EQ(element().windowListingAttributes(), c.fallsBack ? full : AXWindowListingAttributes{});
    }
}

// A batch that succeeds with an unusable list reports success, which allows single reads.
TEST_F(AccessibilityElementTest, MalformedBatchFallsBackToSingleReads)
{
    for (SimBatchShape shape : {SimBatchShape::missingLast, SimBatchShape::notAList}) {
        SCOPED_TRACE(toString(shape).toStdString());
        window.setBatchShape(shape);
        const auto batch = element().readAttributeValues({AXName::role, AXName::subrole});
        EXPECT_EQ(batch.error, AXError::success);
        // Success alone does not mean there are values, so callers have to check the list too.
        EXPECT_FALSE(batch.values);

        window.setBatchShape(shape, 2); // the listing's batch, then the frame's batch inside it
        desktop.clearAccessibilityLog();
        EXPECT_EQ(element().windowListingAttributes(), full);
        // The listing reads four attributes singly, then asks for the frame, whose own batch is
        // malformed as well and costs two more. With one bad batch instead of two, the count would
        // be four.
        EXPECT_EQ(calls(SimCall::read), 6); // role, subrole, title, minimized, position, size
    }
}

TEST_F(AccessibilityElementTest, SizeErrorInTheFrameBatchIsReadSingly)
{
    // The batch itself succeeds and only its size slot holds an error. The fault is tied to batch
    // reads, so a single read of the size still works.
    window.addFault({.call = SimCall::batchRead, .attribute = AXName::size, .error = AXError::noValue});
    desktop.clearAccessibilityLog();
    EXPECT_EQ(element().frame(), Rect(100, 120, 800, 600));
    // Both halves of the frame are read again, not just the size that failed.
    EXPECT_EQ(calls(SimCall::read), 2);
}

TEST_F(AccessibilityElementTest, FrameFallbackStopsWhenThePositionIsMissing)
{
    window.failNext(SimCall::batchRead, AXError::noValue);
    window.failNext(SimCall::read, AXError::noValue); // the position
    desktop.clearAccessibilityLog();
    EXPECT_FALSE(element().frame());
    // Without a position there can be no frame, so the size is never asked for.
    EXPECT_EQ(calls(SimCall::read), 1);
}

TEST_F(AccessibilityElementTest, InvalidFramesAreNoFrames)
{
    // A width of zero makes the frame invalid, and the single reads return the same numbers, so
    // falling back does not help.
    window.setFrame({100, 100, 0, 600});
    EXPECT_FALSE(element().frame());
    EXPECT_FALSE(element().windowListingAttributes().frame);
    // The log covers both reads above, so the listing added no single reads of its own.
    EXPECT_EQ(calls(SimCall::read), 2); // the frame's fallback after the unusable batch
}

TEST_F(AccessibilityElementTest, ListingDefaultsForMissingOrMistypedValues)
{
    window.setAttribute(AXName::title, std::int64_t(42));
    window.failAttribute(AXName::minimized, AXError::attributeUnsupported);
    const auto listing = element().windowListingAttributes();
    EXPECT_EQ(listing.title, QString());
    EXPECT_FALSE(listing.isMinimized);
    EXPECT_EQ(listing.frame, Rect(100, 120, 800, 600));
    // A bad slot in a usable listing batch takes its default and does not trigger single reads,
    // unlike a bad slot in the frame's batch.
    EXPECT_EQ(calls(SimCall::read), 0);
}

TEST_F(AccessibilityElementTest, ParseNeedsOneValuePerName)
{
    // One value where six are needed gives no listing at all.
    EXPECT_FALSE(AXWindowListingAttributes::parse({AXName::windowRole}));
    // The order is fixed: role, subrole, title, minimized, position, size. The error in the second
    // slot leaves only the subrole absent, and the last two combine into the frame.
    QList<Platform::AXValue> values{AXName::windowRole, AXError::noValue, QStringLiteral("T"), true,
                                    Point{1, 2},        Size{300, 200}};
    const auto parsed = AXWindowListingAttributes::parse(values);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->subrole);
    EXPECT_TRUE(parsed->isMinimized);
    EXPECT_EQ(parsed->frame, Rect(1, 2, 300, 200));
}

TEST_F(AccessibilityElementTest, DeadElementsAreUnusable)
{
    window.close();
    desktop.clearAccessibilityLog();
    EXPECT_EQ(element().windowListingAttributes(), AXWindowListingAttributes{});
    // The error from a closed window is not one of those that permit single reads, so the listing
    // gives up after the batch.
    EXPECT_EQ(calls(SimCall::read), 0);
    EXPECT_FALSE(element().processIdentifier());
}

TEST_F(AccessibilityElementTest, WindowServerIdentifier)
{
    EXPECT_EQ(element().windowServerIdentifier(), window.windowNumber());

    window.state().exposesWindowNumber = false; // the lookup answers 0
    EXPECT_FALSE(element().windowServerIdentifier());
    // Restored so that the next check fails because of the armed error and not because of a zero
    // number.
    window.state().exposesWindowNumber = true;

    window.failNext(SimCall::windowNumber, AXError::failure);
    EXPECT_FALSE(element().windowServerIdentifier());

    // Comes last because it is not switched back on.
    desktop.setWindowNumberLookupAvailable(false);
    EXPECT_FALSE(element().windowServerIdentifier());
}

TEST_F(AccessibilityElementTest, TypedSingleReads)
{
    const AccessibilityElement application{desktop.accessibility(), app.handle()};
    EXPECT_EQ(application.elementAttribute(AXName::focusedWindow), window.handle());
    EXPECT_FALSE(application.elementAttribute(AXName::title)); // a string, not an element
    EXPECT_EQ(application.elementsAttribute(AXName::windows), Platform::AXElementList{window.handle()});
    EXPECT_EQ(element().parent(), app.handle());
    EXPECT_EQ(element().processIdentifier(), app.processIdentifier());
    // The fallback passed in is the opposite of the real state, so a false result proves that the
    // attribute was read. The next line gets the fallback because no such attribute exists.
    EXPECT_TRUE(element().boolAttribute(AXName::minimized, true) == false);
    EXPECT_TRUE(element().boolAttribute(QStringLiteral("AXNoSuchThing"), true));
    EXPECT_EQ(element().setBool(true, AXName::minimized), AXError::success);
    // Looks at the simulated window itself, to show that the write reached it and did not merely
    // report success.
    EXPECT_TRUE(window.isMinimized());
}

} // namespace
