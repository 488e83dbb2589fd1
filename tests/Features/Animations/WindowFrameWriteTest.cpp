#include "Features/Animations/WindowFrameWrite.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

using Attribute = WindowAccessibilityAttribute;
using Platform::AXError;

// One frame through the door, its writes answered from a script (one answer a write, success once
// it runs out): every write a frame asks goes, an unanswered one is asked once more, and the
// ledger notes the frame and whether the window is to be followed.
TEST(WindowFrameWriteTest, AFrameSendsEveryWriteAndNotesWhatWentUnanswered)
{
    const Rect frame{8, 8, 606, 549};
    const QList<Attribute> writes{Attribute::makePosition(frame.origin), Attribute::makeSize(frame.size)};
    struct Case {
        const char *name;
        QList<AXError> answers;
        bool retry;
        QList<Attribute> sent;
        bool completed;
        bool unanswered;
    };
    const Attribute position = writes[0];
    const Attribute size = writes[1];
    const Case cases[] = {
        {"answered", {}, true, {position, size}, true, false},
        {"unanswered once, answered when asked again",
         {AXError::cannotComplete},
         true,
         {position, position, size},
         true,
         false},
        {"the position unanswered twice: the size still goes",
         {AXError::cannotComplete, AXError::cannotComplete},
         true,
         {position, position, size},
         false,
         true},
        {"both unanswered",
         {AXError::cannotComplete, AXError::cannotComplete, AXError::cannotComplete, AXError::cannotComplete},
         true,
         {position, position, size, size},
         false,
         true},
        {"a frame another replaces: unanswered ends it", {AXError::cannotComplete}, false, {position}, false, true},
        {"refused: the frame ends", {AXError::failure}, true, {position}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler scheduler;
        const auto ledger = std::make_shared<WindowFrameWriteLedger>();
        const QUuid move = QUuid::createUuid();
        const Platform::AXElement window{7};
        QList<Attribute> sent;
        QList<AXError> answers = c.answers;
        WindowFrameWrite::Closures closures;
        closures.write = [&](Attribute attribute) -> QCoro::Task<AXError> {
            sent << attribute;
            co_return answers.isEmpty() ? AXError::success : answers.takeFirst();
        };
        closures.isCurrent = [] { return true; };
        std::optional<WindowFrameWrite::Written> written;
        auto task = [](QCoro::Task<WindowFrameWrite::Written> writing,
                       std::optional<WindowFrameWrite::Written> *out) -> QCoro::Task<> {
            *out = co_await std::move(writing);
        }(WindowFrameWrite::write(scheduler, ledger, {move, window, frame, writes, c.retry}, closures), &written);
        scheduler.advance(1);

        ASSERT_TRUE(written);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(written->completed, c.completed);
        EXPECT_EQ(written->unanswered, c.unanswered);
        const auto notes = ledger->take(move);
        ASSERT_TRUE(notes.contains(window));
        EXPECT_EQ(notes.value(window).frames, QList<Rect>{frame});
        EXPECT_EQ(notes.value(window).unanswered, c.unanswered);
        EXPECT_TRUE(ledger->take(move).isEmpty());
    }
}

// Past its bound the ledger forgets the oldest move only: every newer move keeps its notes.
TEST(WindowFrameWriteTest, TheLedgerForgetsOnlyTheOldestMovePastItsBound)
{
    WindowFrameWriteLedger ledger;
    const Platform::AXElement window{};
    QList<QUuid> moves;
    for (int i = 0; i < 65; ++i) {
        moves << QUuid::createUuid();
        ledger.noteUnanswered(moves.last(), window);
    }
    EXPECT_FALSE(ledger.unanswered(moves.first()));
    for (qsizetype i = 1; i < moves.size(); ++i)
        EXPECT_TRUE(ledger.unanswered(moves[i])) << i;
    // A move taken frees its place: the next one costs no other move its notes.
    EXPECT_FALSE(ledger.take(moves[1]).isEmpty());
    ledger.noteUnanswered(QUuid::createUuid(), window);
    EXPECT_TRUE(ledger.unanswered(moves[2]));
}

// A move handed over to the one that took its windows: its notes, those it makes later too, are
// the newer move's, along a chain of them; its own report takes none.
TEST(WindowFrameWriteTest, AMoveHandedOverNotesForTheMoveThatTookItsWindows)
{
    WindowFrameWriteLedger ledger;
    const Platform::AXElement window{};
    const Rect tile{0, 0, 480, 900};
    const Rect later{480, 0, 480, 900};
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const QUuid third = QUuid::createUuid();
    ledger.noteAsked(first, window, tile);
    ledger.handOver(first, second);
    ledger.handOver(second, third);
    ledger.handOver(third, first); // no loop
    ledger.noteAsked(first, window, later);
    ledger.noteUnanswered(first, window);

    EXPECT_TRUE(ledger.take(first).isEmpty());
    EXPECT_TRUE(ledger.take(second).isEmpty());
    const WindowFrameWriteLedger::Asked asked = ledger.asked(third, window);
    EXPECT_EQ(asked.frames, (QList<Rect>{tile, later}));
    EXPECT_TRUE(asked.unanswered);
    EXPECT_EQ(ledger.take(third).value(window).frames, asked.frames);
    // Taken, the newer move's hand-overs are done with: a late note stays the older move's.
    ledger.noteAsked(first, window, tile);
    EXPECT_EQ(ledger.take(first).value(window).frames, QList<Rect>{tile});
}

} // namespace
} // namespace Vorazar
