#pragma once

#include "Shared/Geometry.h"

#include <QUuid>

#include <cstdint>
#include <optional>

namespace Vorazar {

// What the presentation of a proxy prepared by an earlier transition saw of its window. A window
// frame observed before a commit may serve as the commit source of that proxy when it stands
// where the preparation saw it (or between its two sightings) and the captured image can still
// stand for it. Frames are in accessibility space. Pure, except consume().
struct WindowProxyPreparationCommitSourceProof {
    std::uint64_t generation = 0;
    QUuid transitionID;
    std::uint32_t windowID = 0;
    std::int32_t processIdentifier = 0; // 0 or less matches nothing
    Rect previousSource; // the source the prepared stage was rebuilt for
    Rect rebuiltSource; // the window server's frame when the stage was presented
    Rect destination; // the target of the transition that prepared the proxy
    Size capturedContentSize;
    bool scalesToFit = false;
    bool consumed = false;

    bool operator==(const WindowProxyPreparationCommitSourceProof &) const = default;

    // Not consumed; same generation, transition and window; a positive owner process equal to
    // the given (present) one; and exactly the same destination.
    bool matches(std::uint64_t generation, const QUuid &transitionID, std::uint32_t windowID,
                 std::optional<std::int32_t> processIdentifier, const Rect &destination) const;

    // The frame and the rebuilt source are usable, the captured size is, and the frame is at most
    // 4 points wider and taller than the captured content unless the image scales to fit.
    bool captureIsComplete(const Rect &frame) const;

    // matches() with published coverage; the expected and the observed frame each the window's
    // own with respect to the previous source and the rebuilt one; a complete capture for the
    // observed frame.
    bool accepts(const std::optional<Rect> &observed, const Rect &expected, const Rect &destination,
                 std::uint64_t generation, const QUuid &transitionID, std::uint32_t windowID,
                 std::optional<std::int32_t> processIdentifier, bool hasPublishedCoverage) const;

    // The one-frame variant: the observed frame within 4 points of the expected one.
    bool acceptsScalarSource(const std::optional<Rect> &observed, const Rect &expected, const Rect &destination,
                             std::uint64_t generation, const QUuid &transitionID, std::uint32_t windowID,
                             std::optional<std::int32_t> processIdentifier, bool hasPublishedCoverage) const;

    void consume() { consumed = true; }
};

} // namespace Vorazar
