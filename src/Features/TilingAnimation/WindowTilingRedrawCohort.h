#pragma once

#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Shared/Geometry.h"

#include <QHash>
#include <QSet>

#include <cstdint>
#include <optional>

namespace Vorazar {

// The first live renders of a tiling stage, published together: closed until every window has
// landed and every window that needs new content has a capture of its landed frame; open after
// that joint publication until a landed frame moves or a window is invalidated. Frames are
// accessibility frames, matched within 4 points. Pure value.
template <typename Payload>
struct WindowTilingRedrawCohort {
    struct Target {
        Rect frame;
        bool needsRedraw = false;
        bool operator==(const Target &) const = default;
    };
    struct Capture {
        Rect frame;
        Payload payload;
    };

    QSet<std::uint32_t> windowIDs;
    QHash<std::uint32_t, Target> targets;
    QHash<std::uint32_t, Capture> pending;
    bool isOpen = false;

    WindowTilingRedrawCohort() = default;
    explicit WindowTilingRedrawCohort(QSet<std::uint32_t> ids)
        : windowIDs(std::move(ids))
    {
    }

    void registerTarget(std::uint32_t windowID, const Rect &frame, bool needsRedraw)
    {
        if (!windowIDs.contains(windowID))
            return;
        if (const auto it = targets.constFind(windowID);
            it != targets.cend() && !WindowAnimationCommitFrames::accepts(frame, it->frame, {})) {
            pending.remove(windowID);
            isOpen = false;
        }
        targets.insert(windowID, Target{frame, needsRedraw});
        const auto kept = pending.constFind(windowID);
        if (kept != pending.cend() && !(needsRedraw && WindowAnimationCommitFrames::accepts(kept->frame, frame, {})))
            pending.remove(windowID);
    }

    bool buffer(std::uint32_t windowID, const Rect &frame, Payload payload)
    {
        const auto target = targets.constFind(windowID);
        if (isOpen || target == targets.cend() || !target->needsRedraw
            || !WindowAnimationCommitFrames::accepts(frame, target->frame, {}))
            return false;
        pending.insert(windowID, Capture{frame, std::move(payload)});
        return true;
    }

    std::optional<QHash<std::uint32_t, Capture>> readyCaptures() const
    {
        if (isOpen || windowIDs.isEmpty())
            return std::nullopt;
        QSet<std::uint32_t> landed;
        for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
            landed.insert(it.key());
            if (it->needsRedraw && !pending.contains(it.key()))
                return std::nullopt;
        }
        if (landed != windowIDs)
            return std::nullopt;
        return pending;
    }

    void didPublish()
    {
        if (!readyCaptures())
            return;
        for (auto it = targets.begin(); it != targets.end(); ++it)
            it->needsRedraw = false;
        pending.clear();
        isOpen = true;
    }

    void invalidate(std::uint32_t windowID)
    {
        targets.remove(windowID);
        pending.remove(windowID);
        isOpen = false;
    }
};

} // namespace Vorazar
