#pragma once

#include "Platform/AXError.h"
#include "Platform/AXValue.h"
#include "Platform/WindowAccessibilityAttribute.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

class Scheduler;

// What each move asked of each window, kept until the move's report takes it: the frames its
// writes asked, and whether a write went unanswered (the window manager may still carry it out,
// so the window is followed). Bounded: a move whose notes were forgotten is followed less, never
// moved more. Main thread only.
class WindowFrameWriteLedger {
public:
    struct Asked {
        QList<Rect> frames;
        bool unanswered = false;
    };

    void noteAsked(const QUuid &move, Platform::AXElement window, const Rect &frame);
    void noteUnanswered(const QUuid &move, Platform::AXElement window);
    // Whether a write of the move went unanswered.
    bool unanswered(const QUuid &move) const;
    // What the move asked of `window` so far, left noted.
    Asked asked(const QUuid &move, Platform::AXElement window) const;
    // The move's notes, per window; they are forgotten here.
    QHash<Platform::AXElement, Asked> take(const QUuid &move);
    // A move superseded by one that takes its windows over: its notes, and any it makes later
    // (a write still answering), become `to`'s, and its own report takes none.
    void handOver(const QUuid &from, const QUuid &to);

    // Whether the last write of `window` (of any move) went unanswered while the window stands
    // elsewhere (`standing`, unknown: elsewhere) than the frame that write asked: the window
    // manager may still carry it out, and the window then goes there before a later write lands.
    bool waits(Platform::AXElement window, std::optional<Rect> standing) const;
    // A write of `window`, asking `frame`, went unanswered.
    void noteWaiting(Platform::AXElement window, const Rect &frame);
    // A write of `window` was answered: the window manager carries requests out in order, so
    // none before it waits.
    void noteAnswered(Platform::AXElement window);
    // The frame a write of `window` may leave out what it shares with (what is unchanged is not
    // written): the frame `read`, unless a write of the window waits; then none, so that every
    // write of the frame goes, the frame the window still has included.
    std::optional<Rect> unchangedFrom(Platform::AXElement window, std::optional<Rect> read) const
    {
        return waits(window, read) ? std::nullopt : read;
    }

private:
    Asked &entry(const QUuid &move, Platform::AXElement window);
    // The move whose notes `move`'s are.
    QUuid holder(QUuid move) const;

    QHash<QUuid, QHash<Platform::AXElement, Asked>> m_moves;
    // Moves handed over, each to the move that took its windows over; as bounded as the moves.
    QHash<QUuid, QUuid> m_handedOver;
    QList<QUuid> m_handOverOrder;
    // The moves noted, oldest first.
    QList<QUuid> m_order;
    // The windows whose last write went unanswered, with the frame it asked, oldest first; as
    // bounded as the moves.
    QList<std::pair<Platform::AXElement, Rect>> m_waiting;
};

// The one door every road writes a frame through: the frame's writes in order, 1 ms apart, each
// checked still current before it goes. A write not answered in time (cannotComplete: a stopped
// window manager holds it) is asked once more and, still unanswered, the frame's other writes go
// all the same, so a window manager that resumes puts the whole frame. The ledger notes the
// frame asked and, for an unanswered write, the window to follow.
namespace WindowFrameWrite {

struct Frame {
    QUuid move; // the transition the write belongs to; none: no report follows it, nothing is noted
    Platform::AXElement window;
    Rect frame;
    QList<WindowAccessibilityAttribute> writes;
    // Off (a frame a later one replaces): an unanswered write ends the frame, unretried.
    bool retry = true;
    // Off (a frame that follows the pointer): the writes go back to back, unpaced, so that no
    // pointer event comes between them.
    bool paced = true;
};

struct Closures {
    std::function<QCoro::Task<Platform::AXError>(WindowAccessibilityAttribute)> write;
    std::function<bool()> isCurrent;
    // Asked before write k, after its pause; false ends the frame there (optional).
    std::function<QCoro::Task<bool>(qsizetype)> before;
    // Each answer to write k, a retried one's too (optional).
    std::function<void(qsizetype, Platform::AXError)> answered;
};

struct Written {
    bool completed = false; // every write answered success, and still current
    bool unanswered = false; // a write left unanswered after its retry
    // The last write that did not succeed, and its error.
    std::optional<std::pair<WindowAccessibilityAttribute, Platform::AXError>> failure;
};

// The scheduler and the ledger must outlive the call.
QCoro::Task<Written> write(Scheduler &scheduler, std::shared_ptr<WindowFrameWriteLedger> ledger, Frame frame,
                           Closures closures, std::stop_token token = {});

} // namespace WindowFrameWrite

} // namespace Vorazar
