/*
 * Runs WindowTilingPlacement::commit against a scripted window on a virtual clock and checks which
 * size and position writes it makes, when, and how it ends. The fixture's commit() ties the
 * closures to fixture fields, lets two virtual seconds pass and hands back the result, so a test
 * sets fields first and reads the recorded times and counters afterwards. With no other display
 * the writes run plainly; a neighbouring display brings polling after a resize and, when the polls
 * do not confirm it, a recovery question.
 */
#include "Features/TilingAnimation/TilingTestDisplay.h"
#include "Features/TilingAnimation/WindowTilingPlacement.h"
#include "Features/TilingAnimation/WindowTilingResizeVerificationPolicy.h"
#include "ScriptedTilingWindow.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

using Attribute = WindowAccessibilityAttribute;
using Platform::AXError;
using WindowTilingPlacement::CommitResult;

using TilingTest::display;
// Begins at x = 1000, so a window at x = 700 widened to 400 ends at 1100 and reaches 100 points
// into it.
const Rect neighbour{1000, 0, 1000, 800};

class WriteSequenceFixture : public testing::Test {
protected:
    // A test that assigns a new window passes &scheduler itself, because the assignment replaces
    // this pointer too.
    WriteSequenceFixture() { window.scheduler = &scheduler; }

    // Stores the task's result through out, which stays empty until the task ends. The task is
    // taken by value so that it lives in this coroutine's own frame.
    static QCoro::Task<> into(QCoro::Task<CommitResult> task, std::optional<CommitResult> *out)
    {
        *out = co_await std::move(task);
    }

    // Returns an empty optional when the sequence has not ended in time, which is why tests assert
    // the result before reading through it. The recorded lists and counters are not cleared here,
    // so a test with several cases clears those it checks.
    std::optional<CommitResult> commit(QList<Attribute> attributes, Rect source, QList<Rect> others)
    {
        WindowTilingPlacement::CommitClosures closures;
        closures.verifyResizeBeforePosition = [this] {
            ++verifyAsked;
            return verify;
        };
        closures.isCurrent = [this] { return current; };
        closures.ledger = std::make_shared<WindowFrameWriteLedger>();
        closures.read = [this] {
            readTimes << scheduler.now();
            return window.read();
        };
        closures.write = [this](Attribute a) {
            writeTimes << scheduler.now();
            return window.write(a);
        };
        closures.didObserve = [this](Rect frame) { observed << frame; };
        closures.recoverUnverifiedResize = [this](Rect target, std::optional<Rect> last) {
            recoverAsked << std::make_pair(target, last);
            return recover;
        };
        if (tellsRounding)
            closures.roundedSize = [this](Size requested) { return roundedSize(requested); };
        std::optional<CommitResult> result;
        // Read before the task is made, since a QCoro::Task starts running as soon as it is
        // created.
        start = scheduler.now();
        auto task = into(WindowTilingPlacement::commit(scheduler, std::move(attributes), source, display, display,
                                                       std::move(others), std::move(closures)),
                         &result);
        scheduler.advance(2);
        return result;
    }

    // Answers with the size the scripted window itself would apply, so the rounding told and the
    // rounding done cannot differ.
    QCoro::Task<std::optional<Size>> roundedSize(Size requested)
    {
        ++roundingAsked;
        co_return window.applied(requested);
    }

    VirtualScheduler scheduler;
    ScriptedTilingWindow window{nullptr, {100, 100, 300, 200}};
    bool tellsRounding = false;
    int roundingAsked = 0;
    bool current = true;
    bool verify = true;
    bool recover = false;
    int verifyAsked = 0;
    double start = 0;
    QList<double> readTimes;
    QList<double> writeTimes;
    QList<Rect> observed;
    QList<std::pair<Rect, std::optional<Rect>>> recoverAsked;
};

const Attribute size400 = Attribute::makeSize({400, 300});
const Attribute at50 = Attribute::makePosition({50, 60});

// Scripted answers are used up in order, and a write with none left succeeds: in the second row
// the size fails, then its retry and the position go through, which makes three writes. In these
// rows -25204 earns one retry, while -25200 and -25202 end the sequence at once.
TEST_F(WriteSequenceFixture, ErrorsAndRetries)
{
    struct Case {
        const char *name;
        QList<Attribute> attributes;
        QList<AXError> answers;
        // In order: completed, position error, size error, observed frame.
        CommitResult expected;
        int writes;
    };
    const Case cases[] = {
        {"empty list", {}, {}, {true, 0, 0, std::nullopt}, 0},
        {"size -25204 then success", {size400, at50}, {AXError::cannotComplete}, {true, 0, 0, std::nullopt}, 3},
        {"position -25204 twice",
         {size400, at50},
         {AXError::success, AXError::cannotComplete, AXError::cannotComplete},
         {false, -25204, 0, std::nullopt},
         3},
        {"other error stops at once", {at50, size400}, {AXError::failure}, {false, -25200, 0, std::nullopt}, 1},
        {"size fails after position",
         {at50, size400},
         {AXError::success, AXError::invalidUIElement},
         {false, 0, -25202, std::nullopt},
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The scripted window keeps its frame and its writes, so each case begins with a new one.
        window = ScriptedTilingWindow{&scheduler, {100, 100, 300, 200}};
        window.writeAnswers = c.answers;
        EXPECT_EQ(commit(c.attributes, window.frame, {}), c.expected);
        EXPECT_EQ(window.writes.size(), c.writes);
    }
}

// The writes' own answers are enough here and nothing is read back. The pause comes before each
// write, the first included: 1 ms and 2 ms after the start.
TEST_F(WriteSequenceFixture, SingleDisplayWritesOneMillisecondApartWithoutAskingForVerification)
{
    EXPECT_EQ(commit({size400, at50}, window.frame, {}), (CommitResult{true, 0, 0, std::nullopt}));
    EXPECT_EQ(verifyAsked, 0);
    EXPECT_TRUE(readTimes.isEmpty());
    ASSERT_EQ(writeTimes.size(), 2);
    EXPECT_NEAR(writeTimes[0] - start, 0.001, 1e-9);
    EXPECT_NEAR(writeTimes[1] - start, 0.002, 1e-9);
}

// The position waits until a read shows the new size. The first poll comes at least 16.6 ms after
// the write, but before the 20 ms lag is over, and still sees 300 x 200; the second sees 400 x 300
// and lets the position go.
TEST_F(WriteSequenceFixture, WithTwoDisplaysAPositionAfterAResizeWaitsForTheResize)
{
    window.lag = 0.020; // the resize shows after a frame and a bit
    const auto result = commit({size400, at50}, window.frame, {neighbour});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->completed);
    EXPECT_EQ(verifyAsked, 1);
    ASSERT_EQ(readTimes.size(), 2); // one poll too early, one after the resize landed
    EXPECT_GE(readTimes[0] - writeTimes[0], 0.0166);
    EXPECT_LE(readTimes.last(), writeTimes[1]);
    // Read before the position write, hence still at (100, 100) and not at (50, 60).
    EXPECT_EQ(result->observedFrame, (Rect{100, 100, 400, 300}));
    EXPECT_EQ(observed.size(), 2);
}

// After five polls the recovery closure decides: true lets the position write follow, false ends
// the commit with one write made and -25204 as the position error.
TEST_F(WriteSequenceFixture, AnUnverifiedResizeIsLeftToTheRecoveryDecision)
{
    // The resized window reaches the neighbour: every poll fails.
    const Attribute wide = Attribute::makeSize({400, 300});
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        window = ScriptedTilingWindow{&scheduler, {700, 100, 200, 200}};
        recover = allowed;
        // The read and write counts go with the new window, but this list belongs to the fixture.
        recoverAsked.clear();
        const auto result = commit({wide, at50}, window.frame, {neighbour});
        ASSERT_TRUE(result);
        EXPECT_EQ(window.reads, 5);
        ASSERT_EQ(recoverAsked.size(), 1);
        // The target joins the new size with the position not yet written; the last frame has the
        // new size at the old place.
        EXPECT_EQ(recoverAsked[0].first, (Rect{50, 60, 400, 300}));
        EXPECT_EQ(recoverAsked[0].second, (Rect{700, 100, 400, 300}));
        EXPECT_EQ(result->completed, allowed);
        EXPECT_EQ(result->positionError, allowed ? 0 : -25204);
        EXPECT_EQ(window.writes.size(), allowed ? 2 : 1);
    }
}

TEST_F(WriteSequenceFixture, AResizeThatStopsACellShortLandsAtTheWindowsRounding)
{
    // A terminal of 12-point cells: 410 x 310 becomes 408 x 300, ten points short.
    const Attribute cells = Attribute::makeSize({410, 310});
    // 34 cells of 12 make 408 and 25 make 300. When the window tells this, the first poll already
    // matches; otherwise the size stays short for all five polls and recover, left false, refuses.
    for (const bool tells : {true, false}) {
        SCOPED_TRACE(tells);
        window = ScriptedTilingWindow{&scheduler, {100, 100, 300, 200}};
        window.step = 12;
        tellsRounding = tells;
        roundingAsked = 0;
        recoverAsked.clear();
        const auto result = commit({cells, at50}, window.frame, {neighbour});
        ASSERT_TRUE(result);
        EXPECT_EQ(window.reads, tells ? 1 : 5);
        EXPECT_EQ(recoverAsked.size(), tells ? 0 : 1);
        EXPECT_EQ(roundingAsked, tells ? 1 : 0);
        EXPECT_EQ(result->completed, tells);
        EXPECT_EQ(window.frame, tells ? Rect(50, 60, 408, 300) : Rect(100, 100, 408, 300));
    }
}

// A resize cut short by the screen edge passes when the same size is written again after the move.
// At y = 400 the bottom would be 840, 40 past the limit of 800; at y = 100 it is 540 and the full
// height fits.
TEST_F(WriteSequenceFixture, AHeightClampIsAcceptedOnlyBeforeARecoveringResize)
{
    // The window can grow only down to the display's bottom edge: from (100, 400) a height of 440
    // comes out 400. The target, at (100, 100), lies inside the display.
    const Attribute tall = Attribute::makeSize({300, 440});
    const Attribute up = Attribute::makePosition({100, 100});
    struct Case {
        const char *name;
        QList<Attribute> attributes;
        int reads;
        bool completed;
    };
    const Case cases[] = {
        // The clamp passes at the first poll; the second resize lands in full at its first poll.
        {"size, position, size, position", {tall, up, tall, up}, 2, true},
        // Without the repeated writes the clamp is not accepted: five polls, then refused.
        {"size, position", {tall, up}, 5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window = ScriptedTilingWindow{&scheduler, {100, 400, 300, 200}};
        window.maximumBottom = 800;
        recoverAsked.clear();
        const auto result = commit(c.attributes, window.frame, {neighbour});
        ASSERT_TRUE(result);
        EXPECT_EQ(window.reads, c.reads);
        EXPECT_EQ(result->completed, c.completed);
        EXPECT_EQ(recoverAsked.size(), c.completed ? 0 : 1);
        if (c.completed) {
            EXPECT_EQ(window.frame, (Rect{100, 100, 300, 440}));
        }
    }
}

TEST(WindowTilingResizeVerificationPolicy, HeightClampAtABottomEdge)
{
    const Rect before{100, 400, 300, 200};
    const Rect target{100, 100, 300, 440};
    const Rect observed{100, 400, 300, 400}; // 40 short, ending at the display's bottom edge
    // Its bottom is 25 + 775 = 800, the same as the observed frame's 400 + 400: the edge that
    // explains the clamp.
    const Rect visible{0, 25, 1000, 775};
    EXPECT_TRUE(WindowTilingResizeVerificationPolicy::acceptsHeightClamp(before, observed, target, display, visible,
                                                                         {neighbour}, true));
    // The same frames are refused once the last argument is false.
    EXPECT_FALSE(WindowTilingResizeVerificationPolicy::acceptsHeightClamp(before, observed, target, display, visible,
                                                                          {neighbour}, false));
    struct Case {
        const char *name;
        Rect before;
        Rect observed;
    };
    // These fail although the last argument is true. 439.5 is less than 1 short of 440, so it is
    // no clamp, and a height of 300 ends at 700, where there is no edge.
    const Case refused[] = {
        {"moved", before, {110, 400, 300, 400}},
        {"width short", before, {100, 400, 250, 400}},
        {"height within 1", {100, 400, 300, 200}, {100, 400, 300, 439.5}},
        {"unchanged", {100, 400, 300, 400}, {100, 400, 300, 400}},
        {"no edge explains it", before, {100, 400, 300, 300}},
        {"zero width", before, {100, 400, 0, 400}},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(WindowTilingResizeVerificationPolicy::acceptsHeightClamp(c.before, c.observed, target, display,
                                                                              visible, {neighbour}, true));
    }
    // A target outside the constraint frame is refused.
    EXPECT_FALSE(WindowTilingResizeVerificationPolicy::acceptsHeightClamp(before, observed, target, display,
                                                                          {0, 25, 1000, 400}, {}, true));
}

} // namespace
} // namespace Vorazar
