#pragma once

#include "Features/Animations/WindowFrameWriteOrder.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace Vorazar {

// The frames one commit of the real window passes through, and the 4-point test that tells the
// system's own commits from frames an application chose by itself.
namespace WindowAnimationCommitFrames {

// Source, intermediate and target. The intermediate is the target origin with the source size
// (positionFirst) or the source origin with the target size (sizeFirst).
QList<Rect> frames(const Rect &from, const Rect &to, WindowFrameWriteOrder order);

// Whether the observed frame matches the expected frame or any pending frame within 4 points.
bool accepts(const Rect &observed, const Rect &expected, const QList<Rect> &pending);

// Whether a window read at `observed` stands at `expected`: within 4 points of it, or of its size
// as the window rounds it (`rounded`, the platform's answer; a terminal stops a cell short). Every
// road that asks whether a window ended where it was sent asks this.
bool standsAt(const Rect &observed, const Rect &expected, const std::optional<Size> &rounded);

// The frames written by one transition's commit and not yet verified. The owner is absent
// exactly when no frames are pending.
struct Pending {
    std::optional<QUuid> owner;
    QList<Rect> frames;

    void begin(const QUuid &owner, const Rect &from, const Rect &to, WindowFrameWriteOrder order);

    // Clears the record when the transition that owns it, still the one animating the window,
    // verified the commit's target. A verified intermediate frame leaves it pending.
    bool retireVerifiedFrame(const Rect &frame, const QUuid &owner, const std::optional<QUuid> &currentOwner);

    bool operator==(const Pending &) const = default;
};

} // namespace WindowAnimationCommitFrames

// Whether an observed frame may serve as the source of the next commit, and the area the window
// can cover while a commit lands.
namespace WindowAnimationCommitSourcePolicy {

enum class Decision {
    accepted,
    rejected,
};

QString toString(Decision decision);

// Accepted when the observed frame is one of ours (a written frame, or a step on the straight
// resize between two of them) and, grown by the padding, touches none of the frames to avoid.
Decision decision(bool ownsAnimation, const std::optional<Rect> &observed, const Rect &expected,
                  const QList<Rect> &pending, const QList<Rect> &avoiding, double backdropPadding);

// Every frame the window can show while the commits land (each write frame of each source, the
// destination, and the sweep between every two sources), grown by 8 points, without frames that
// lie inside another one.
QList<Rect> coverageFrames(const Rect &expected, const QList<Rect> &pending, const Rect &destination);

// Whether the observed frame lies within 4 points in every component on the straight path
// between two frames, read as points in four dimensions (origin x, origin y, width, height).
bool liesOnSegment(const Rect &observed, const Rect &from, const Rect &to);

} // namespace WindowAnimationCommitSourcePolicy

} // namespace Vorazar
