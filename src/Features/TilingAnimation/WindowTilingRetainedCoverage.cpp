/*
 * Collects the frames to keep covered per window and drops them again by window set, by a matching
 * published frame or all at once.
 */
#include "Features/TilingAnimation/WindowTilingRetainedCoverage.h"

#include "Features/Animations/WindowAnimationCommitFrames.h"

namespace Vorazar {

void WindowTilingRetainedCoverage::append(const Rect &frame, std::uint32_t windowID)
{
    QList<Rect> &list = framesByWindow[windowID];
    if (!list.contains(frame))
        list << frame;
}

QList<Rect> WindowTilingRetainedCoverage::allFrames() const
{
    QList<Rect> all;
    for (auto it = framesByWindow.cbegin(); it != framesByWindow.cend(); ++it)
        all << it.value();
    return all;
}

void WindowTilingRetainedCoverage::retain(const QSet<std::uint32_t> &windowIDs)
{
    // erase returns the next entry, so the iterator is advanced by hand in the other branch alone.
    for (auto it = framesByWindow.begin(); it != framesByWindow.end();) {
        if (windowIDs.contains(it.key()))
            ++it;
        else
            it = framesByWindow.erase(it);
    }
}

void WindowTilingRetainedCoverage::retirePublishedCoverage(std::uint32_t windowID, const Rect &expected,
                                                           const std::optional<Rect> &published)
{
    // Without a published frame, or with one too far off, the coverage stays, so the window is not
    // uncovered early.
    if (published && WindowAnimationCommitFrames::accepts(*published, expected, {}))
        framesByWindow.remove(windowID);
}

void WindowTilingRetainedCoverage::retireSettledCoverage(bool ifPublished)
{
    if (ifPublished)
        framesByWindow.clear();
}

} // namespace Vorazar
