/*
 * Decides whether a window frame seen before a commit may serve as the source of a proxy prepared
 * by an earlier transition. accepts() and acceptsScalarSource() take the same path: matches() ties
 * the proof to its transition, window and process, isOwnFrame() applies the commit source policy,
 * and captureIsComplete() asks whether the captured image can still stand for the observed frame.
 * They differ in the frames they compare with. Once the proof is consumed, both refuse.
 */
#include "Features/Animations/WindowProxyPreparationCommitSourceProof.h"

#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Animations/WindowProxyPreparationRecovery.h"

#include <limits>

namespace Vorazar {

namespace {

// The window's own frame with respect to an expected frame and pending ones, nothing to avoid.
bool isOwnFrame(const Rect &frame, const Rect &expected, const QList<Rect> &pending)
{
    // Only an outright accepted decision counts; whatever else the policy answers means the frame
    // is not the window's own.
    return WindowAnimationCommitSourcePolicy::decision(true, frame, expected, pending, {}, 0)
        == WindowAnimationCommitSourcePolicy::Decision::accepted;
}

} // namespace

bool WindowProxyPreparationCommitSourceProof::matches(std::uint64_t generation_, const QUuid &transitionID_,
                                                      std::uint32_t windowID_,
                                                      std::optional<std::int32_t> processIdentifier_,
                                                      const Rect &destination_) const
{
    if (consumed || generation_ != generation || transitionID_ != transitionID || windowID_ != windowID)
        return false;
    // The stored process is tested as well as the given one, so a proof left at the default 0
    // fails even when the caller passes 0.
    if (processIdentifier < 1 || !processIdentifier_ || *processIdentifier_ != processIdentifier)
        return false;
    return destination_ == destination;
}

bool WindowProxyPreparationCommitSourceProof::captureIsComplete(const Rect &frame) const
{
    // The same size rule a capture overtaken by a moved window is held to.
    using namespace WindowProxyPreparationRecovery;
    return decision(Failure::sourceMoved(frame, rebuiltSource), std::numeric_limits<double>::infinity(),
                    capturedContentSize, scalesToFit)
        == Decision::proceed;
}

bool WindowProxyPreparationCommitSourceProof::accepts(const std::optional<Rect> &observed, const Rect &expected,
                                                      const Rect &destination_, std::uint64_t generation_,
                                                      const QUuid &transitionID_, std::uint32_t windowID_,
                                                      std::optional<std::int32_t> processIdentifier_,
                                                      bool hasPublishedCoverage) const
{
    if (!matches(generation_, transitionID_, windowID_, processIdentifier_, destination_) || !hasPublishedCoverage)
        return false;
    if (!observed)
        return false;
    // Each frame is held against the previous and the rebuilt source, and the two are not compared
    // with each other. The window may therefore have moved between those positions since the
    // expected frame was read.
    if (!isOwnFrame(expected, previousSource, {rebuiltSource})
        || !isOwnFrame(*observed, previousSource, {rebuiltSource}))
        return false;
    return captureIsComplete(*observed);
}

bool WindowProxyPreparationCommitSourceProof::acceptsScalarSource(const std::optional<Rect> &observed,
                                                                  const Rect &expected, const Rect &destination_,
                                                                  std::uint64_t generation_, const QUuid &transitionID_,
                                                                  std::uint32_t windowID_,
                                                                  std::optional<std::int32_t> processIdentifier_,
                                                                  bool hasPublishedCoverage) const
{
    if (!matches(generation_, transitionID_, windowID_, processIdentifier_, destination_) || !hasPublishedCoverage)
        return false;
    // No pending frame is given, so previousSource plays no part here; rebuiltSource still enters
    // through captureIsComplete().
    if (!observed || !isOwnFrame(*observed, expected, {}))
        return false;
    return captureIsComplete(*observed);
}

} // namespace Vorazar
