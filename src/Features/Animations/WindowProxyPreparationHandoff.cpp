/*
 * Holds the terms on which a prepared proxy presentation passes from one run to another and is
 * given up once a replacement stands in its place. make() validates frames, displays and overlay
 * numbers once, so later checks can compare with the stored values directly. accepts() is the
 * shared gate that transfer() and canRetire() go through before applying their own conditions.
 * transfer() and associate() rewrite just the transition and the generation, and from then on the
 * checks go by the new pair.
 */
#include "Features/Animations/WindowProxyPreparationHandoff.h"

#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Animations/WindowProxyUsableFrame.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

using DisplayFrames = WindowProxyPreparationHandoff::DisplayFrames;

// Standardizing lets two spellings of one area match, such as x 10 with width -10 and x 0 with
// width 10. The comparison itself is exact, without tolerance.
bool identical(const Rect &a, const Rect &b) { return a.standardized() == b.standardized(); }

// Shared by make(), accepts() and canRetire(), so all three hold frames to the same tolerance.
bool withinCommitTolerance(const Rect &frame, const Rect &expected)
{
    return WindowAnimationCommitFrames::accepts(frame, expected, {});
}

bool hasUsableEntries(const DisplayFrames &frames)
{
    // An empty map passes, which is why make() tests for emptiness separately.
    for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
        if (it.key() == 0 || !isUsableWithFiniteEdges(it.value()))
            return false;
    }
    return true;
}

// Every entry of `frames` is in `among` with an identical rectangle; `among` may hold more.
bool containsEvery(const DisplayFrames &among, const DisplayFrames &frames)
{
    // The direction matters: displays 1 and 2 contain display 1, but not the other way round.
    // Empty `frames` are contained in anything.
    for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
        const auto found = among.constFind(it.key());
        if (found == among.cend() || !identical(found.value(), it.value()))
            return false;
    }
    return true;
}

bool sameDisplays(const DisplayFrames &a, const DisplayFrames &b)
{
    // Keys are unique, so equal sizes turn the one-way test into equality. Without the size test,
    // displays 1 and 2 would count as the same as display 1 alone.
    return a.size() == b.size() && containsEvery(a, b);
}

} // namespace

std::optional<WindowProxyPreparationHandoff>
WindowProxyPreparationHandoff::make(std::uint64_t generation, const QUuid &transitionID, std::uint32_t windowID,
                                    std::int32_t processIdentifier, const Rect &publishedFrame,
                                    const Rect &presentationFrame, const DisplayFrames &displayFrames,
                                    const DisplayFrames &desktopDisplayFrames, double primaryDisplayHeight,
                                    const QSet<std::uint32_t> &overlayWindowIDs, std::int32_t overlayProcessIdentifier)
{
    if (windowID == 0 || overlayProcessIdentifier <= 0)
        return std::nullopt;
    if (!isUsableWithFiniteEdges(publishedFrame) || !isUsableWithFiniteEdges(presentationFrame))
        return std::nullopt;
    // Both frames are kept because they serve different checks: accepts() measures the source
    // against the published frame, canRetire() the replacement against the presentation frame.
    if (!withinCommitTolerance(presentationFrame, publishedFrame))
        return std::nullopt;
    if (displayFrames.isEmpty() || !hasUsableEntries(displayFrames))
        return std::nullopt;
    if (desktopDisplayFrames.isEmpty() || !hasUsableEntries(desktopDisplayFrames))
        return std::nullopt;
    // Each stage panel covers exactly its screen.
    if (!containsEvery(desktopDisplayFrames, displayFrames))
        return std::nullopt;
    if (!std::isfinite(primaryDisplayHeight) || !(primaryDisplayHeight > 0))
        return std::nullopt;
    // A 0 in the set would let a listed window numbered 0 count as an overlay. An empty set is
    // allowed, and hasExactOverlayOwners() then holds for any list.
    if (overlayWindowIDs.contains(0))
        return std::nullopt;

    WindowProxyPreparationHandoff contract;
    contract.m_generation = generation;
    contract.m_transitionID = transitionID;
    contract.m_windowID = windowID;
    contract.m_processIdentifier = processIdentifier;
    contract.m_publishedFrame = publishedFrame;
    contract.m_presentationFrame = presentationFrame;
    contract.m_displayFrames = displayFrames;
    contract.m_desktopDisplayFrames = desktopDisplayFrames;
    contract.m_primaryDisplayHeight = primaryDisplayHeight;
    contract.m_overlayWindowIDs = overlayWindowIDs;
    contract.m_overlayProcessIdentifier = overlayProcessIdentifier;
    return contract;
}

bool WindowProxyPreparationHandoff::accepts(std::uint64_t generation, std::uint32_t windowID,
                                            std::optional<std::int32_t> processIdentifier, const Rect &sourceFrame,
                                            const DisplayFrames &currentDisplayFrames,
                                            double currentPrimaryDisplayHeight) const
{
    if (generation != m_generation || windowID != m_windowID)
        return false;
    if (!processIdentifier || *processIdentifier != m_processIdentifier)
        return false;
    // Measured from the published frame, which transfer() leaves alone, so small shifts of the
    // window cannot add up over several transfers.
    if (!withinCommitTolerance(sourceFrame, m_publishedFrame))
        return false;
    // Exact: a NaN height never equals.
    if (!(currentPrimaryDisplayHeight == m_primaryDisplayHeight))
        return false;
    // Compared with the whole desktop, not just the displays of this presentation, so adding,
    // removing or moving any display ends acceptance.
    return sameDisplays(currentDisplayFrames, m_desktopDisplayFrames);
}

bool WindowProxyPreparationHandoff::transfer(std::uint64_t from, std::uint64_t to, const QUuid &transitionID,
                                             std::uint32_t windowID, std::optional<std::int32_t> processIdentifier,
                                             const Rect &sourceFrame, const DisplayFrames &currentDisplayFrames,
                                             double currentPrimaryDisplayHeight)
{
    // Going to the same generation would replace the transition ID without any change of run.
    if (from == to)
        return false;
    // Nothing is written before this gate passes, so a refused transfer leaves the contract with
    // its present run.
    if (!accepts(from, windowID, processIdentifier, sourceFrame, currentDisplayFrames, currentPrimaryDisplayHeight))
        return false;
    m_generation = to;
    m_transitionID = transitionID;
    return true;
}

void WindowProxyPreparationHandoff::associate(const QUuid &transitionID, std::uint64_t generation)
{
    // Unlike transfer(), this checks nothing; the caller must already know that the new pair
    // belongs to this contract.
    m_transitionID = transitionID;
    m_generation = generation;
}

bool WindowProxyPreparationHandoff::canAbandon(const QUuid &transitionID, std::uint64_t generation,
                                               bool predecessorIsActive) const
{
    // After a transfer the earlier run still holds the old pair, so it can no longer abandon a
    // presentation that has passed on.
    return transitionID == m_transitionID && generation == m_generation && predecessorIsActive;
}

bool WindowProxyPreparationHandoff::canRetire(std::uint64_t generation, std::uint32_t windowID,
                                              std::optional<std::int32_t> processIdentifier, const Rect &sourceFrame,
                                              const Rect &replacementPose, const DisplayFrames &currentDisplayFrames,
                                              double currentPrimaryDisplayHeight,
                                              const DisplayFrames &publishedReplacementDisplays) const
{
    if (!accepts(generation, windowID, processIdentifier, sourceFrame, currentDisplayFrames,
                 currentPrimaryDisplayHeight))
        return false;
    if (!withinCommitTolerance(replacementPose, m_presentationFrame))
        return false;
    // The replacement must have published every display this presentation covers, with the same
    // rectangle, or retiring it would leave a display without its stage. Further displays do no
    // harm.
    return containsEvery(publishedReplacementDisplays, m_displayFrames);
}

bool WindowProxyPreparationHandoff::hasExactOverlayOwners(const QList<CatalogWindow> &windows) const
{
    qsizetype taken = 0;
    // Needed beside the count: for overlays 7 and 8, a list holding 7 twice gives the right count
    // of 2, and only the set shows that 8 is absent.
    QSet<std::uint32_t> listed;
    for (const CatalogWindow &window : windows) {
        if (!m_overlayWindowIDs.contains(window.windowID))
            continue;
        ++taken;
        listed.insert(window.windowID);
        // An overlay whose process is unknown fails like one owned by another process.
        if (!window.processIdentifier || *window.processIdentifier != m_overlayProcessIdentifier)
            return false;
    }
    // A window listed twice counts twice and so fails the count.
    return taken == m_overlayWindowIDs.size() && listed == m_overlayWindowIDs;
}

bool WindowProxyPreparationHandoff::hasCaptureDisplays(const DisplayFrames &displays) const
{
    return !displays.isEmpty() && containsEvery(displays, m_displayFrames);
}

WindowProxyPreparationHandoff::Completion WindowProxyPreparationHandoff::completion(
    std::uint64_t ownerGeneration, std::optional<std::uint64_t> currentOwnerGeneration,
    std::optional<std::uint64_t> activeGeneration, std::optional<std::uint64_t> bridgeGeneration,
    bool predecessorIsActive, bool retainingSettledSource)
{
    // A late call from a run that has been replaced must not end or keep what now belongs to its
    // successor. An absent current owner compares unequal and is ignored too.
    if (currentOwnerGeneration != ownerGeneration)
        return Completion::ignore;
    // An absent generation never equals a number, so both the active and the bridge generation
    // must be present and belong to this owner.
    if (retainingSettledSource && predecessorIsActive && activeGeneration == ownerGeneration
        && bridgeGeneration == ownerGeneration)
        return Completion::retain;
    return Completion::finish;
}

QList<Rect> WindowProxyPreparationHandoff::rebaseVisualCoverage(const QList<Rect> &coverage, const Rect &from,
                                                                const Rect &to)
{
    // The shift is `from` minus `to`, so frames measured from the old origin keep their place when
    // measured from the new one. With origins at x 100 and 300, a frame at 50 becomes -150, and
    // both 100 + 50 and 300 - 150 give 150.
    const double dx = from.minX() - to.minX();
    const double dy = from.minY() - to.minY();
    QList<Rect> rebased;
    rebased.reserve(coverage.size());
    for (const Rect &frame : coverage)
        rebased.append(frame.offsetBy(dx, dy));
    return rebased;
}

QString toString(WindowProxyPreparationHandoff::Completion completion)
{
    switch (completion) {
    case WindowProxyPreparationHandoff::Completion::ignore:
        return QStringLiteral("ignore");
    case WindowProxyPreparationHandoff::Completion::retain:
        return QStringLiteral("retain");
    case WindowProxyPreparationHandoff::Completion::finish:
        return QStringLiteral("finish");
    }
    // Reached only for a value outside the enumeration. Without a default label, compilers can
    // warn when a new case is not handled above.
    return {};
}

} // namespace Vorazar
