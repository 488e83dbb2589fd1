/*
 * Writes one window frame as a sequence of attribute writes and keeps a ledger of what was asked
 * for and what went unanswered. write() notes the frame under its move, then lets the write
 * sequence call writeOne() for each attribute, which reports every answer back to the ledger. The
 * ledger keeps notes per move and window, and separately the windows whose last request is still
 * open. A move can be handed over to a successor, after which notes made under the old id land
 * with the new one. take() ends a move's bookkeeping and returns its notes.
 */
#include "Features/Animations/WindowFrameWrite.h"

#include "Features/Animations/WindowAnimationWriteSequence.h"

#include <algorithm>

namespace Vorazar {

namespace {

// Moves and frames noted at most; past them the oldest notes go first.
constexpr qsizetype maximumMoves = 64;
constexpr qsizetype maximumFrames = 64;

} // namespace

// Finds the move that now receives notes made under this id. An id that was never handed over
// comes back unchanged.
QUuid WindowFrameWriteLedger::holder(QUuid move) const
{
    // A chain of successors is followed to its newest; bounded, as the hand-overs are.
    for (qsizetype step = 0; step < maximumMoves && m_handedOver.contains(move); ++step)
        move = m_handedOver.value(move);
    return move;
}

// Finds or creates the notes for a window under the move's current holder. The reference points
// into the hash, so use it before anything else changes m_moves.
WindowFrameWriteLedger::Asked &WindowFrameWriteLedger::entry(const QUuid &noted, Platform::AXElement window)
{
    const QUuid move = holder(noted);
    if (!m_moves.contains(move)) {
        // Past the bound only the oldest move's notes go; the newer moves keep theirs.
        while (m_order.size() >= maximumMoves)
            m_moves.remove(m_order.takeFirst());
        m_order << move;
    }
    return m_moves[move][window];
}

void WindowFrameWriteLedger::noteAsked(const QUuid &move, Platform::AXElement window, const Rect &frame)
{
    Asked &asked = entry(move, window);
    // Repeated frames are noted once, and when the list is full a further frame is left out while
    // the earlier ones stay.
    if (asked.frames.size() < maximumFrames && !asked.frames.contains(frame))
        asked.frames << frame;
}

void WindowFrameWriteLedger::noteUnanswered(const QUuid &move, Platform::AXElement window)
{
    entry(move, window).unanswered = true;
}

bool WindowFrameWriteLedger::unanswered(const QUuid &move) const
{
    // Looks the id up as given, without holder(), so the notes of a handed-over move have to be
    // asked for under its successor. An unknown move gives an empty hash and therefore false.
    const QHash<Platform::AXElement, Asked> windows = m_moves.value(move);
    return std::any_of(windows.cbegin(), windows.cend(), [](const Asked &asked) { return asked.unanswered; });
}

WindowFrameWriteLedger::Asked WindowFrameWriteLedger::asked(const QUuid &move, Platform::AXElement window) const
{
    return m_moves.value(move).value(window);
}

QHash<Platform::AXElement, WindowFrameWriteLedger::Asked> WindowFrameWriteLedger::take(const QUuid &move)
{
    // Keeps the order list in step with m_moves, since entry() evicts by that list.
    m_order.removeOne(move);
    // Moves handed over to this one are done with it.
    for (auto handed = m_handedOver.begin(); handed != m_handedOver.end();) {
        if (handed.value() == move) {
            m_handOverOrder.removeOne(handed.key());
            handed = m_handedOver.erase(handed);
        } else {
            ++handed;
        }
    }
    return m_moves.take(move);
}

bool WindowFrameWriteLedger::waits(Platform::AXElement window, std::optional<Rect> standing) const
{
    // A standing frame equal to the noted one means the request was carried out after all. An
    // absent standing frame differs from every noted one, so the window still counts as waiting.
    return std::any_of(m_waiting.cbegin(), m_waiting.cend(),
                       [&](const auto &waiting) { return waiting.first == window && standing != waiting.second; });
}

void WindowFrameWriteLedger::noteWaiting(Platform::AXElement window, const Rect &frame)
{
    // Dropping the window's earlier entry first leaves at most one per window and puts the newest
    // at the end, so the eviction below removes the oldest.
    noteAnswered(window);
    while (m_waiting.size() >= maximumMoves)
        m_waiting.removeFirst();
    m_waiting.append({window, frame});
}

void WindowFrameWriteLedger::noteAnswered(Platform::AXElement window)
{
    m_waiting.removeIf([&](const auto &waiting) { return waiting.first == window; });
}

void WindowFrameWriteLedger::handOver(const QUuid &from, const QUuid &to)
{
    // If `to` already leads to `from`, another link would close a loop. This also covers handing a
    // move to itself.
    if (from.isNull() || to.isNull() || holder(to) == from)
        return;
    m_order.removeOne(from);
    // Taken out before the link is made, because afterwards holder() leads from `from` to its
    // successor.
    const QHash<Platform::AXElement, Asked> notes = m_moves.take(from);
    // Moves handed to `from` before go on to `to`.
    for (QUuid &taker : m_handedOver)
        if (taker == from)
            taker = to;
    // Drops the oldest links to stay within the bound; notes made under such an id then no longer
    // reach the successor.
    while (m_handOverOrder.size() >= maximumMoves)
        m_handedOver.remove(m_handOverOrder.takeFirst());
    m_handedOver.insert(from, to);
    m_handOverOrder << from;
    // Replayed under `from`, which holder() now resolves to the successor, so the notes merge with
    // those already there under the same duplicate and size rules.
    for (auto note = notes.cbegin(); note != notes.cend(); ++note) {
        for (const Rect &frame : note->frames)
            noteAsked(from, note.key(), frame);
        if (note->unanswered)
            noteUnanswered(from, note.key());
    }
}

namespace WindowFrameWrite {

namespace {

using Platform::AXError;
using WindowAnimationWriteSequence::WriteResult;

// Everything one frame write needs, shared by write() and the callback it gives to the sequence,
// so that each attempt updates the same result. `retried` holds the indexes that have used up
// their retry.
struct State {
    std::shared_ptr<WindowFrameWriteLedger> ledger;
    Frame frame;
    Closures closures;
    Written written;
    QList<qsizetype> retried;
};

// One attempt at the attribute with index k. It translates the accessibility error into what the
// sequence should do next and records the outcome in the shared state and the ledger.
QCoro::Task<WriteResult> writeOne(std::shared_ptr<State> s, qsizetype k)
{
    if (s->closures.before) {
        auto checking = s->closures.before(k);
        // A refusal ends the sequence before anything is sent, and leaves written.failure unset.
        if (!co_await checking)
            co_return WriteResult::failed;
    }
    const WindowAccessibilityAttribute attribute = s->frame.writes[k];
    auto writing = s->closures.write(attribute);
    const AXError error = co_await writing;
    // Called for each attempt, so an index that is retried is reported twice.
    if (s->closures.answered)
        s->closures.answered(k, error);
    // Requests are carried out in order: one answered tells that those before it were too.
    if (error == AXError::success)
        s->ledger->noteAnswered(s->frame.window);
    // The first cannotComplete for an index asks the sequence for another round with the same k.
    // The second finds k in the list and falls through to be recorded as unanswered.
    if (error == AXError::cannotComplete && s->frame.retry && !s->retried.contains(k)) {
        s->retried << k;
        co_return WriteResult::retryable;
    }
    if (error == AXError::success)
        co_return WriteResult::succeeded;
    s->written.failure = std::pair(attribute, error);
    if (error != AXError::cannotComplete)
        co_return WriteResult::failed;
    // Not answered: the window manager may still carry it out, and the frame's other writes go.
    s->ledger->noteWaiting(s->frame.window, s->frame.frame);
    if (!s->frame.move.isNull())
        s->ledger->noteUnanswered(s->frame.move, s->frame.window);
    s->written.unanswered = true;
    // With retries on, an unanswered write is passed off as succeeded so that the remaining
    // attributes are still sent; written.unanswered keeps the truth for write(). Without them the
    // sequence stops here.
    co_return s->frame.retry ? WriteResult::succeeded : WriteResult::failed;
}

} // namespace

QCoro::Task<Written> write(Scheduler &scheduler, std::shared_ptr<WindowFrameWriteLedger> ledger, Frame frame,
                           Closures closures, std::stop_token token)
{
    auto s = std::make_shared<State>();
    s->ledger = std::move(ledger);
    s->frame = std::move(frame);
    s->closures = std::move(closures);
    // Noted before the first write goes out, so the ledger knows the frame even if the sequence is
    // cut short. A null move or an empty list of writes leaves no note.
    if (!s->frame.writes.isEmpty() && !s->frame.move.isNull())
        s->ledger->noteAsked(s->frame.move, s->frame.window, s->frame.frame);
    // Named first: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    std::function<bool()> isCurrent = s->closures.isCurrent;
    std::function<QCoro::Task<WriteResult>(qsizetype)> write = [s](qsizetype k) { return writeOne(s, k); };
    auto sequence = WindowAnimationWriteSequence::runIndexed(
        scheduler, s->frame.writes.size(), std::move(isCurrent), std::move(write), token,
        s->frame.paced ? WindowAnimationWriteSequence::pauseNanoseconds : 0);
    const bool ran = co_await sequence;
    // The sequence can return true although a write went unanswered, so both conditions are
    // needed.
    s->written.completed = ran && !s->written.unanswered;
    if (s->written.completed)
        s->written.failure.reset();
    co_return s->written;
}

} // namespace WindowFrameWrite

} // namespace Vorazar
