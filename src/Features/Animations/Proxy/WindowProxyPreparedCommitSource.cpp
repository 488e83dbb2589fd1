// The commit source of a prepared proxy: whether a window frame observed before a commit may
// still stand for the proxy its presentation saw, and the input coverage of that commit.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Animations/WindowFrameWriteOrderPolicy.h"

namespace Vorazar {

// True only if the window could get from `from` to `to` in either write order without showing on
// an uncovered display. For both orders, each frame passed through is grown by the backdrop
// padding and tested against the uncovered displays, and canCommitFrame must agree as well.
// Without an active session or its geometry the answer is false.
bool WindowProxyAnimationController::preparationWriteCoverageIsPublished(const Rect &from, const Rect &to) const
{
    if (!m_activeSession || !m_activeSession->geometry)
        return false;
    const double padding = m_activeSession->geometry->backdropPadding();
    // Whichever attribute lands first.
    for (const auto order : {WindowFrameWriteOrder::positionFirst, WindowFrameWriteOrder::sizeFirst}) {
        const QList<Rect> uncovered = uncoveredDisplayFrames();
        for (const Rect &frame : WindowAnimationCommitFrames::frames(from, to, order)) {
            // Negative insets grow the frame. With a padding of 30, a frame from x 100 to 500 is
            // tested as 70 to 530, so an uncovered display starting at x 520 rejects it although
            // the window itself stays clear.
            const Rect padded = frame.insetBy(-padding, -padding);
            for (const Rect &display : uncovered) {
                if (padded.intersects(display))
                    return false;
            }
        }
        if (!canCommitFrame(from, to, order))
            return false;
    }
    return true;
}

// Tests two sightings of the same window against the session's proof and refuses if either fails.
// The window's current owner must also equal the process the caller names, so an entry under that
// ID that belongs to another process is refused before any frame is compared.
bool WindowProxyAnimationController::acceptsPreparationCommitSource(const std::optional<Rect> &observed,
                                                                    const Rect &expected, const Rect &destination,
                                                                    const QUuid &transitionID, std::uint32_t windowID,
                                                                    std::optional<std::int32_t> processIdentifier) const
{
    if (!hasCurrentCommitSession({}) || !m_activeSession->preparationCommitSourceProof || !observed)
        return false;
    const auto entry = currentWindowEntry(windowID);
    if (!entry || !processIdentifier || ownerProcess(*entry) != *processIdentifier || !entry->bounds)
        return false;
    const AnimationSession &session = *m_activeSession;
    const auto &proof = *session.preparationCommitSourceProof;
    // Both the accessibility view and the window server's view of the window.
    for (const Rect &frame : {*observed, *entry->bounds}) {
        // Write coverage is worked out again for each frame, because the move to the destination
        // would start from that frame and so pass through different places.
        if (!proof.accepts(frame, expected, destination, session.generation, transitionID, windowID, processIdentifier,
                           preparationWriteCoverageIsPublished(frame, destination)))
            return false;
    }
    return true;
}

// Checks again, just before a commit, that the window's frames are still acceptable, and then puts
// up the input shields for that commit. Each refusal returns before the coverage is stored, so a
// false result leaves the session's pending coverage and shields as they were.
bool WindowProxyAnimationController::refreshPreparationCommitInput(const std::optional<Rect> &from,
                                                                   const Rect &expected, const Rect &destination,
                                                                   const QList<Rect> &pending,
                                                                   const QUuid &transitionID, std::uint32_t windowID,
                                                                   std::optional<std::int32_t> processIdentifier)
{
    // An ordinary session needs no refresh.
    if (!m_activeSession || !m_activeSession->preparationCommitSourceProof)
        return true;
    if (!hasCurrentCommitSession({}))
        return false;
    // A strong reference: the proof reference below points into this session, which has to outlive
    // the calls that follow even if m_activeSession changes.
    const std::shared_ptr<AnimationSession> session = m_activeSession;
    const auto &proof = *session->preparationCommitSourceProof;
    if (!proof.matches(session->generation, transitionID, windowID, processIdentifier, destination))
        return false;
    const auto entry = currentWindowEntry(windowID);
    if (!entry || !entry->bounds || ownerProcess(*entry) != processIdentifier)
        return false;
    const auto presentation = accessibilityPresentationFrame(*session);
    if (!presentation)
        return false;

    const QList<Rect> uncovered = uncoveredDisplayFrames();
    const double padding = session->geometry->backdropPadding();
    // A frame can pass in two ways. The ordinary policy needs one preferred write order that can
    // be committed, plus a complete capture for that frame. If any of that is lacking, the proof
    // decides, and its coverage argument demands both write orders.
    const auto acceptsCurrentFrame = [&](const Rect &frame) {
        using Policy = WindowAnimationCommitSourcePolicy::Decision;
        if (WindowAnimationCommitSourcePolicy::decision(true, frame, expected, pending, uncovered, padding)
            == Policy::accepted) {
            const auto order = WindowFrameWriteOrderPolicy::preferredOrder(frame, destination, uncovered, padding);
            if (order && canCommitFrame(frame, destination, *order) && proof.captureIsComplete(frame))
                return true;
        }
        return proof.accepts(frame, expected, destination, session->generation, transitionID, windowID,
                             processIdentifier, preparationWriteCoverageIsPublished(frame, destination));
    };
    // Both the caller's frame and the window entry's bounds must pass, since both go into the
    // coverage computed next.
    if (!from || !acceptsCurrentFrame(*from) || !acceptsCurrentFrame(*entry->bounds))
        return false;
    const auto coverage =
        session->geometry->preparationCommitInputCoverage(*presentation, *from, *entry->bounds, destination);
    if (!coverage)
        return false;
    // Replaced, not merged: the shields cover exactly what this commit needs.
    session->pendingCommitCoverage = *coverage;
    shieldInput(*session, *coverage);
    return true;
}

// Ends the proof once its owner is done with it. A call with another generation does nothing, so a
// late caller cannot take the proof of a newer session. Afterwards refreshPreparationCommitInput
// treats the session as an ordinary one and returns true at once, while
// acceptsPreparationCommitSource refuses it.
void WindowProxyAnimationController::consumeCommitSourceProof(std::uint64_t ownerGeneration)
{
    if (!m_activeSession || !m_activeSession->preparationCommitSourceProof
        || m_activeSession->preparationCommitSourceProof->generation != ownerGeneration)
        return;
    m_activeSession->preparationCommitSourceProof->consume();
    m_activeSession->preparationCommitSourceProof.reset();
}

} // namespace Vorazar
