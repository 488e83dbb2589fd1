#pragma once

#include "Shared/Geometry.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

// One window-server window offered for matching.
struct WindowMetadataMatchCandidate {
    std::uint32_t id = 0;
    std::int32_t processIdentifier = 0;
    QString title; // empty when the list had none
    Rect frame; // accessibility space

    bool operator==(const WindowMetadataMatchCandidate &) const = default;
};

// One accessibility window that needs a window number.
struct WindowMetadataMatchRequest {
    std::int32_t processIdentifier = 0;
    QString title; // empty when missing
    Rect frame; // accessibility space
    // The number the accessibility lookup already gave, when it did.
    std::optional<std::uint32_t> exactWindowID;

    bool operator==(const WindowMetadataMatchRequest &) const = default;
};

// Which window-server window an accessibility window stands for when the accessibility
// window-number lookup gives no answer: same owner, a close frame, preferably the same title.
// Each window-server window is handed out at most once.
namespace WindowMetadataMatcher {

// Lower is better; nothing when the candidate cannot be this window. The tolerance T is 12 %
// of the request frame's larger side, clamped to 60..180 points; the position may be off by
// T, the size by max(0.75 T, 48), both inclusive. Titles: equal costs 0, both non-empty and
// different 2 T, one of them empty 0.2 T.
std::optional<double> matchScore(const WindowMetadataMatchRequest &request,
                                 const WindowMetadataMatchCandidate &candidate);
// The lowest score; ties go to the earlier (frontmost) candidate.
std::optional<WindowMetadataMatchCandidate> bestMatch(const WindowMetadataMatchRequest &request,
                                                      const QList<WindowMetadataMatchCandidate> &candidates,
                                                      const QSet<std::uint32_t> &excluding);
QList<WindowMetadataMatchCandidate> eligibleCandidates(const WindowMetadataMatchRequest &request,
                                                       const QList<WindowMetadataMatchCandidate> &candidates);
// One number (or none) per request, in request order. Exact numbers are kept and never given
// to another request; the others are served in order, each from its own process's candidates.
QList<std::optional<std::uint32_t>> assignments(const QList<WindowMetadataMatchRequest> &requests,
                                                const QList<WindowMetadataMatchCandidate> &candidates);

} // namespace WindowMetadataMatcher

} // namespace Vorazar
