/*
 * Moves a set of windows to their tiles through accessibility writes and counts how many end up
 * where they belong. A run first submits the writes of the readable windows in index order, pauses
 * for one frame, then reads the written windows back in the same order and corrects those that
 * missed. All writes go through commit, which can hold a position write until the resize before it
 * has landed, so that a window does not spill onto another display. State lives in shared objects
 * that the coroutines hold across suspensions. Since anything may change during an await, currency
 * is checked again after it, and a run that is no longer current stops without reporting the
 * window in hand.
 */
#include "Features/TilingAnimation/WindowTilingPlacement.h"

#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Animations/WindowFrameWrite.h"
#include "Features/Animations/WindowFrameWriteOrderPolicy.h"
#include "Features/Animations/WindowMinimumSizeResponsePolicy.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Features/TilingAnimation/WindowTilingResizeVerificationPolicy.h"
#include "Shared/Scheduler.h"

#include <algorithm>
#include <memory>

#include <QHash>

namespace Vorazar::WindowTilingPlacement {

namespace {

using Attribute = WindowAccessibilityAttribute;
using Platform::AXError;

bool accepts(const Rect &observed, const Rect &expected)
{
    return WindowAnimationCommitFrames::accepts(observed, expected, {});
}

bool meetsAny(const Rect &frame, const QList<Rect> &others)
{
    return std::any_of(others.cbegin(), others.cend(), [&](const Rect &other) { return other.intersects(frame); });
}

// A resize the application answered with success but whose effect has not been read back. `before`
// is the tracked frame at that moment, against which a clamped height can be judged.
struct PendingResize {
    Size size;
    Rect before;
};

// One write sequence's frame state, shared by the steps the write sequence calls.
struct Sequence {
    Scheduler *scheduler = nullptr;
    QList<Attribute> attributes;
    Rect displayFrame;
    Rect constraintFrame;
    QList<Rect> others;
    CommitClosures closures;
    std::stop_token token;

    // The tracked frame of the window. A successful position write moves its origin, but a
    // successful size write leaves its size alone until verifyResize reads the real one.
    Rect current;
    std::optional<PendingResize> pendingResize;
    // The last error of each kind, 0 when none. A later success of the same kind clears it, so a
    // failed first position followed by a good one reports no position error.
    std::int32_t positionError = 0;
    std::int32_t sizeError = 0;
    // The last frame read while verifying a resize. It stays empty when no verification took a
    // reading, and callers must then fall back to a frame of their own.
    std::optional<Rect> observed;

    bool isCurrent() const { return !token.stop_requested() && closures.isCurrent(); }
};

// Polls until the pending resize has landed; true lets the position write at offset k go ahead.
QCoro::Task<bool> verifyResize(std::shared_ptr<Sequence> s, qsizetype k)
{
    // Needs attributes[k] to be a position and pendingResize to be set; beforeWrite checks both.
    const Point position = s->attributes[k].position;
    const PendingResize pending = *s->pendingResize;
    // True when the same size and position are written once more right after this position. For
    // the writes size S, position P, size S, position P it is true at k = 1 and false at k = 3,
    // where k + 2 = 5 runs past the end.
    const bool hasRecoveringResize = k + 2 < s->attributes.size()
        && s->attributes[k + 1] == Attribute::makeSize(pending.size)
        && s->attributes[k + 2] == Attribute::makePosition(position);
    const Rect target{position, pending.size};
    std::optional<Rect> lastRead;
    // Two levels of optional: the outer one tells whether the question was asked, the inner one
    // whether the window gave a rounding. An empty answer is therefore remembered too and not
    // asked for again.
    std::optional<std::optional<Size>> rounding; // asked once, when a size first disagrees
    for (int attempt = 0; attempt < resizePolls; ++attempt) {
        if (co_await s->scheduler->sleepNanoseconds(displayFrameNanoseconds, s->token) == SleepResult::cancelled)
            co_return false;
        if (!s->isCurrent())
            co_return false;
        const std::optional<Rect> o = co_await s->closures.read();
        if (!s->isCurrent())
            co_return false;
        // A failed read uses up one of the polls, so an unreadable window cannot keep the loop
        // going.
        if (!o)
            continue;
        s->closures.didObserve(*o);
        // didObserve runs the caller's code, which may itself have ended the run.
        if (!s->closures.isCurrent() || s->token.stop_requested())
            co_return false;
        lastRead = o;
        s->observed = o;
        // Both the frame as it stands and the same size at the new position must keep off the
        // other displays. With a display starting at x = 1440 and a move to x = 1000, a window
        // still 800 wide would reach 1800, so the wait goes on; once it reads 400 wide it ends at
        // 1400 and the sizes can be compared.
        if (meetsAny(*o, s->others) || meetsAny(Rect{position, o->size}, s->others))
            continue;
        // Both origins are zeroed so that just the sizes are compared; the window has not been
        // moved yet.
        bool sizesAgree = accepts(Rect{{}, o->size}, Rect{{}, pending.size});
        if (!sizesAgree && s->closures.roundedSize) {
            // A window that resizes in steps (a terminal's cells) lands at its rounding of the size.
            if (!rounding) {
                auto asking = s->closures.roundedSize(pending.size);
                rounding = co_await asking;
                if (!s->isCurrent())
                    co_return false;
            }
            sizesAgree = *rounding && accepts(Rect{{}, o->size}, Rect{{}, **rounding});
        }
        if (sizesAgree
            || WindowTilingResizeVerificationPolicy::acceptsHeightClamp(
                pending.before, *o, target, s->displayFrame, s->constraintFrame, s->others, hasRecoveringResize)) {
            // The real frame replaces the tracked one, so a resize later in this sequence records
            // a truthful `before`.
            s->current = *o;
            co_return s->isCurrent();
        }
    }
    // The polls ran out, and the caller decides. If it recovers, the position write goes ahead
    // unverified; if not, the sequence ends with a position error although no position was
    // written. lastRead is empty when no poll got a reading.
    if (!s->closures.recoverUnverifiedResize(target, lastRead)) {
        s->positionError = Platform::code(AXError::cannotComplete);
        co_return false;
    }
    co_return s->isCurrent();
}

// Before write k: a position that follows a resize waits, where it must, for the resize to land.
QCoro::Task<bool> beforeWrite(std::shared_ptr<Sequence> s, qsizetype k)
{
    const bool isPosition = s->attributes[k].kind == Attribute::Kind::position;
    // Without other displays there is nothing to spill onto, so the position follows the resize at
    // once. The closure is asked last, when a wait is otherwise due.
    if (isPosition && s->pendingResize && !s->others.isEmpty() && s->closures.verifyResizeBeforePosition())
        co_return co_await verifyResize(s, k);
    co_return true;
}

void answered(Sequence &s, qsizetype k, AXError error)
{
    const Attribute &attribute = s.attributes[k];
    const bool isPosition = attribute.kind == Attribute::Kind::position;
    // A failed write leaves the tracked frame and any pending resize as they were, so a position
    // after a failed second resize still waits for the first.
    if (error != AXError::success) {
        (isPosition ? s.positionError : s.sizeError) = Platform::code(error);
        return;
    }
    if (isPosition) {
        s.positionError = 0;
        // Once a position has gone through, the earlier resize holds nothing back; a further
        // position waits only if another resize succeeds first.
        s.pendingResize.reset();
        s.current.origin = attribute.position;
    } else {
        s.sizeError = 0;
        s.pendingResize = PendingResize{attribute.size, s.current};
    }
}

// The frame the writes ask, from where the window starts.
Rect askedFrame(Rect source, const QList<Attribute> &attributes)
{
    // The last write of each kind wins. From origin (0, 0) and size 800 by 600, the writes size
    // 400 by 300 and position (100, 50) give origin (100, 50) and size 400 by 300.
    for (const Attribute &attribute : attributes) {
        if (attribute.kind == Attribute::Kind::position)
            source.origin = attribute.position;
        else
            source.size = attribute.size;
    }
    return source;
}

// Binds the run's indexed closures to window i. The lambdas hold copies, so the result does not
// depend on the lifetime of the RunClosures passed in.
CommitClosures windowClosures(const RunClosures &closures, qsizetype i)
{
    CommitClosures bound;
    bound.verifyResizeBeforePosition = closures.verifyResizeBeforePosition;
    bound.isCurrent = closures.isCurrent;
    bound.read = [read = closures.read, i] { return read(i); };
    bound.write = [write = closures.write, i](Attribute attribute) { return write(i, attribute); };
    bound.didObserve = [didObserve = closures.didObserve, i](Rect frame) { didObserve(i, frame); };
    bound.recoverUnverifiedResize = [recover = closures.recoverUnverifiedResize,
                                     i](Rect target, std::optional<Rect> last) { return recover(i, target, last); };
    bound.ledger = closures.ledger;
    bound.move = closures.move;
    bound.window = closures.window(i);
    // Left empty when the run has none, because verifyResize tests it for presence; a wrapper
    // around an empty function would pass that test and then fail when called.
    if (closures.roundedSize)
        bound.roundedSize = [rounded = closures.roundedSize, i](Size requested) { return rounded(i, requested); };
    return bound;
}

WindowAccessibilityWriteErrors errorsOf(const CommitResult &result) { return {result.positionError, result.sizeError}; }

} // namespace

QCoro::Task<CommitResult> commit(Scheduler &scheduler, QList<WindowAccessibilityAttribute> attributes, Rect source,
                                 Rect displayFrame, Rect constraintFrame, QList<Rect> otherDisplayFrames,
                                 CommitClosures closures, std::stop_token token)
{
    // Shared because the closures handed to the writer below use it while this coroutine is
    // suspended.
    auto s = std::make_shared<Sequence>();
    s->scheduler = &scheduler;
    s->attributes = std::move(attributes);
    s->displayFrame = displayFrame;
    s->constraintFrame = constraintFrame;
    s->others = std::move(otherDisplayFrames);
    s->closures = std::move(closures);
    s->token = token;
    s->current = source;
    WindowFrameWrite::Closures writing;
    writing.write = s->closures.write;
    // Asks just the closures; the stop token is handed to the writer separately.
    writing.isCurrent = [s] { return s->closures.isCurrent(); };
    writing.before = [s](qsizetype k) { return beforeWrite(s, k); };
    writing.answered = [s](qsizetype k, AXError error) { answered(*s, k, error); };
    auto sequence = WindowFrameWrite::write(
        scheduler, s->closures.ledger,
        {s->closures.move, s->closures.window, askedFrame(source, s->attributes), s->attributes}, std::move(writing),
        token);
    const bool completed = (co_await std::move(sequence)).completed;
    // The errors and the observed frame come from the shared state that the hooks filled in, while
    // the writer itself tells whether the sequence completed.
    co_return CommitResult{completed, s->positionError, s->sizeError, s->observed};
}

namespace {

// The state of one run; the coroutines below share it.
struct Run {
    Scheduler *scheduler = nullptr;
    RunGeometry geometry;
    RunClosures closures;
    std::stop_token token;
    QList<std::optional<Rect>> sources;
    Rect constraintFrame;
    // Windows finished as verified so far. This is also what the run returns when it is cut short
    // during settling.
    int verified = 0;

    bool isCurrent() const { return !token.stop_requested() && closures.isCurrent(); }

    QCoro::Task<CommitResult> write(qsizetype i, Rect from, Rect to)
    {
        auto attributes = WindowTilingAnimationController::commitAttributes(from, to, geometry.displayFrame,
                                                                            geometry.otherDisplayFrames);
        // Behind a write of the window that waits at the window manager, every write of its tile
        // goes, the frame it still has included: the window manager carries them out in order.
        if (closures.ledger && closures.window && closures.ledger->waits(closures.window(i), from))
            attributes =
                WindowFrameWriteOrderPolicy::immediateAttributes(std::nullopt, to, geometry.displayFrame, true, true);
        return commit(*scheduler, std::move(attributes), from, geometry.displayFrame, constraintFrame,
                      geometry.otherDisplayFrames, windowClosures(closures, i), token);
    }

    QCoro::Task<SleepResult> waitFrame() { return scheduler->sleepNanoseconds(displayFrameNanoseconds, token); }

    // Window i's rounding of a requested size, asked once per size.
    QHash<qsizetype, std::pair<Size, std::optional<Size>>> roundings;

    // The end of a window's handling, reached at most once per window. Errors are passed when the
    // writes themselves failed and are absent when the window just did not land or could not be
    // read.
    void finish(qsizetype i, std::optional<Rect> frame, bool isVerified,
                std::optional<WindowAccessibilityWriteErrors> errors)
    {
        if (isVerified)
            ++verified;
        closures.didFinish(i, frame, isVerified, errors);
    }
};

// Whether window i landed at `expected`: within 4 pt of it, or of its size as the window rounds
// it (a terminal stops a cell short). Absent when the run stopped being current meanwhile.
QCoro::Task<std::optional<bool>> landed(std::shared_ptr<Run> r, qsizetype i, Rect observed, Rect expected)
{
    // The plain comparison comes first, so a window that landed exactly is not asked for its
    // rounding.
    if (accepts(observed, expected))
        co_return true;
    if (!r->closures.roundedSize)
        co_return false;
    const auto known = r->roundings.constFind(i);
    std::optional<Size> rounded;
    // One entry is kept per window and counts only for the size it was asked with; another size
    // asks again and replaces it. An empty answer is kept as well.
    if (known != r->roundings.cend() && known->first == expected.size) {
        rounded = known->second;
    } else {
        auto asking = r->closures.roundedSize(i, expected.size);
        rounded = co_await asking;
        if (!r->isCurrent())
            co_return std::nullopt;
        r->roundings.insert(i, {expected.size, rounded});
    }
    co_return WindowAnimationCommitFrames::standsAt(observed, expected, rounded);
}

enum class WindowEnd {
    done, // the window is finished; go on
    runEnded, // the run returns its verified count
};

// One write of `to`, a frame's pause and a read-back. `end` is set when the window or the run
// is over before there is a reading; `after` is the frame the write left.
struct WriteAndRead {
    std::optional<WindowEnd> end;
    Rect after;
    std::optional<Rect> observed;
};

// When `end` is empty and `observed` is empty too, the write went through but the window could not
// be read; the caller then chooses between another try and giving up.
QCoro::Task<WriteAndRead> writeAndRead(std::shared_ptr<Run> r, qsizetype i, Rect from, Rect to)
{
    r->closures.willCorrect(i, from, to);
    const CommitResult result = co_await r->write(i, from, to);
    if (!r->isCurrent())
        co_return WriteAndRead{WindowEnd::runEnded, from, std::nullopt};
    // The frame seen during resize verification, if there was one, is newer than `from` and makes
    // the better start for the next try.
    const Rect after = result.observedFrame.value_or(from);
    if (!result.completed) {
        r->finish(i, after, false, errorsOf(result));
        co_return WriteAndRead{WindowEnd::done, after, std::nullopt};
    }
    if (co_await r->waitFrame() == SleepResult::cancelled) {
        // If the run is still current after a cancelled pause, this window alone is given up and
        // the run goes on to the next.
        if (!r->isCurrent())
            co_return WriteAndRead{WindowEnd::runEnded, after, std::nullopt};
        r->finish(i, after, false, std::nullopt);
        co_return WriteAndRead{WindowEnd::done, after, std::nullopt};
    }
    if (!r->isCurrent())
        co_return WriteAndRead{WindowEnd::runEnded, after, std::nullopt};
    const std::optional<Rect> observed = co_await r->closures.read(i);
    if (!r->isCurrent())
        co_return WriteAndRead{WindowEnd::runEnded, after, std::nullopt};
    co_return WriteAndRead{std::nullopt, after, observed};
}

// One write toward the frame the application's minimum size allows.
QCoro::Task<WindowEnd> writeAdopted(std::shared_ptr<Run> r, qsizetype i, Rect o, Rect adopted)
{
    // Tried once, with no further correction: whatever this write leaves is the window's final
    // frame.
    auto writing = writeAndRead(r, i, o, adopted);
    const WriteAndRead step = co_await writing;
    if (step.end)
        co_return *step.end;
    const std::optional<Rect> final = step.observed;
    if (final)
        r->closures.didObserve(i, *final);
    // An unreadable window is judged by the last frame known after the write.
    const Rect frame = final.value_or(step.after);
    const bool isVerified = accepts(frame, adopted);
    if (!r->isCurrent())
        co_return WindowEnd::runEnded;
    r->finish(i, frame, isVerified, std::nullopt);
    co_return WindowEnd::done;
}

// Writes the destination up to `corrections` times, plus at most one write toward an adopted
// frame. The limit is tested for equality starting at c = 1, so `corrections` must be at least 1.
QCoro::Task<WindowEnd> correct(std::shared_ptr<Run> r, qsizetype i, Rect observed)
{
    const Rect destination = r->geometry.destinations[i];
    // The readings gathered so far, starting with the one from settling. The minimum size policy
    // judges from the whole list, so a reading that missed is added before it is asked.
    QList<Rect> observations{observed};
    Rect from = observed;
    for (int c = 1;; ++c) {
        if (!r->isCurrent())
            co_return WindowEnd::runEnded;
        auto writing = writeAndRead(r, i, from, destination);
        const WriteAndRead step = co_await writing;
        if (step.end)
            co_return *step.end;
        const Rect after = step.after;
        const std::optional<Rect> o = step.observed;
        // A failed read adds no observation but uses up a round; the next one starts from the
        // frame the write left.
        if (!o) {
            if (c == corrections) {
                r->finish(i, after, false, std::nullopt);
                co_return WindowEnd::done;
            }
            from = after;
            continue;
        }
        r->closures.didObserve(i, *o);
        auto checking = landed(r, i, *o, destination);
        const std::optional<bool> atDestination = co_await checking;
        if (!atDestination)
            co_return WindowEnd::runEnded;
        if (*atDestination) {
            r->finish(i, *o, true, std::nullopt);
            co_return WindowEnd::done;
        }
        observations << *o;
        const std::optional<Rect> adopted = WindowMinimumSizeResponsePolicy::target(
            destination, observations, r->constraintFrame, r->sources[i], r->geometry.appKitVisibleFrame);
        // No minimum size explains the miss yet, so the destination is tried again from where the
        // window now stands.
        if (!adopted) {
            if (c == corrections) {
                r->finish(i, *o, false, std::nullopt);
                co_return WindowEnd::done;
            }
            from = *o;
            continue;
        }
        // The window already stands at the frame its minimum size allows. That counts as verified,
        // and another write would change nothing.
        if (accepts(*o, *adopted)) {
            r->finish(i, *o, true, std::nullopt);
            co_return WindowEnd::done;
        }
        co_return co_await writeAdopted(r, i, *o, *adopted);
    }
}

} // namespace

QCoro::Task<int> run(Scheduler &scheduler, RunGeometry geometry, RunClosures closures, std::stop_token token)
{
    auto r = std::make_shared<Run>();
    r->scheduler = &scheduler;
    r->geometry = std::move(geometry);
    r->closures = std::move(closures);
    r->token = token;
    const auto &destinations = r->geometry.destinations;
    const qsizetype n = destinations.size();

    r->sources = r->geometry.preflightSources.value_or(QList<std::optional<Rect>>(n));
    // Sources are matched to destinations by index, so a list of another length is refused before
    // anything is written.
    if (r->sources.size() != n)
        co_return 0;
    r->constraintFrame = r->geometry.visibleFrame.value_or(r->geometry.displayFrame);

    if (!r->geometry.preflightSources) {
        for (qsizetype i = 0; i < n; ++i) {
            if (!r->isCurrent())
                co_return 0;
            r->sources[i] = co_await r->closures.read(i);
            if (!r->isCurrent())
                co_return 0;
        }
    }

    // Submission: every window's first writes, one window after another.
    QList<qsizetype> submitted;
    // Having an entry marks the failure, not the error values in it: a sequence can stop
    // incomplete with both errors at 0.
    QHash<qsizetype, WindowAccessibilityWriteErrors> writeErrors;
    for (qsizetype i = 0; i < n; ++i) {
        if (!r->isCurrent())
            break;
        if (!r->sources[i])
            continue; // unreadable: neither written nor reported
        const CommitResult result = co_await r->write(i, *r->sources[i], destinations[i]);
        // Leaving the loop here does not start settling for a stale run: the currency check after
        // the pause returns 0.
        if (!r->isCurrent())
            break;
        if (result.completed) {
            submitted << i;
            r->closures.didSubmit(i, destinations[i]);
        } else {
            writeErrors.insert(i, errorsOf(result));
        }
    }
    if (submitted.isEmpty() && writeErrors.isEmpty())
        co_return 0;

    // One pause serves all the windows, giving the last one written a frame to settle before the
    // first read.
    if (co_await r->waitFrame() == SleepResult::cancelled)
        co_return 0;

    // Settle: read every written window back, correcting those that did not land.
    if (!r->isCurrent())
        co_return 0;
    // Called once, after all submissions and before the first window is read back.
    r->closures.didSettleWrites();
    for (qsizetype i = 0; i < n; ++i) {
        if (!submitted.contains(i) && !writeErrors.contains(i))
            continue;
        if (!r->isCurrent())
            co_return r->verified;
        std::optional<Rect> observed = co_await r->closures.read(i);
        if (!r->isCurrent())
            co_return r->verified;
        // settleReads counts the first read as well, so a value of 3 would allow two more here. A
        // window whose writes failed gets the single read above.
        for (int reread = 1; reread < settleReads && !observed && !writeErrors.contains(i); ++reread) {
            if (co_await r->waitFrame() == SleepResult::cancelled)
                co_return r->verified;
            if (!r->isCurrent())
                co_return r->verified;
            observed = co_await r->closures.read(i);
            if (!r->isCurrent())
                co_return r->verified;
        }
        if (observed) {
            r->closures.didObserve(i, *observed);
            auto checking = landed(r, i, *observed, destinations[i]);
            const std::optional<bool> atDestination = co_await checking;
            if (!atDestination)
                co_return r->verified;
            // This comes before the write errors are looked at, so a window that reached its tile
            // despite a failed write is verified and reported without errors.
            if (*atDestination) {
                r->finish(i, observed, true, std::nullopt);
                continue;
            }
        }
        if (writeErrors.contains(i)) {
            // A window whose first writes failed is not corrected.
            r->finish(i, observed, false, writeErrors.value(i));
            continue;
        }
        // Correcting needs a frame to start from, so a window that stayed unreadable is finished
        // unverified with no frame.
        if (!observed) {
            if (!r->isCurrent())
                co_return r->verified;
            r->finish(i, std::nullopt, false, std::nullopt);
            continue;
        }
        // correct has already reported the window when it returns done, so there is nothing to
        // finish here.
        if (co_await correct(r, i, *observed) == WindowEnd::runEnded)
            co_return r->verified;
    }
    co_return r->verified;
}

} // namespace Vorazar::WindowTilingPlacement
