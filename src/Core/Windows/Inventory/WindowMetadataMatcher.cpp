/*
 * Pairs accessibility windows with window-server numbers by scoring how far frames and titles
 * differ. assignments drives the work: it reserves the numbers already known, groups the
 * candidates by process and asks bestMatch for each remaining request. bestMatch and
 * eligibleCandidates both rest on matchScore, which rejects a candidate outright or returns its
 * distance. No state is kept between calls.
 */
#include "Core/Windows/Inventory/WindowMetadataMatcher.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vorazar::WindowMetadataMatcher {

std::optional<double> matchScore(const WindowMetadataMatchRequest &request,
                                 const WindowMetadataMatchCandidate &candidate)
{
    if (candidate.processIdentifier != request.processIdentifier)
        return std::nullopt;
    const Rect &r = request.frame;
    const Rect &c = candidate.frame;
    // A 1000 by 800 frame gives 120; a larger side of 400 gives 48, raised to 60, and one of 2000
    // gives 240, cut to 180.
    const double tolerance = std::clamp(std::max(r.width(), r.height()) * 0.12, 60.0, 180.0);
    const double dx = std::abs(c.minX() - r.minX());
    const double dy = std::abs(c.minY() - r.minY());
    if (std::max(dx, dy) > tolerance)
        return std::nullopt;
    const double dw = std::abs(c.width() - r.width());
    const double dh = std::abs(c.height() - r.height());
    // At a tolerance of 120 the size may differ by 90. The floor of 48 matters only for tolerances
    // below 64: at 60, three quarters would be 45.
    if (std::max(dw, dh) > std::max(0.75 * tolerance, 48.0))
        return std::nullopt;
    double titlePenalty = 0;
    // A different title is a cost, not a rejection. At a tolerance of 120 it adds 240, so an exact
    // frame with another title loses to the right title 200 points off in total, but beats one 250
    // off.
    if (request.title != candidate.title)
        titlePenalty = (!request.title.isEmpty() && !candidate.title.isEmpty()) ? 2 * tolerance : 0.2 * tolerance;
    return dx + dy + dw + dh + titlePenalty;
}

std::optional<WindowMetadataMatchCandidate> bestMatch(const WindowMetadataMatchRequest &request,
                                                      const QList<WindowMetadataMatchCandidate> &candidates,
                                                      const QSet<std::uint32_t> &excluding)
{
    std::optional<WindowMetadataMatchCandidate> best;
    double bestScore = std::numeric_limits<double>::max();
    for (const auto &candidate : candidates) {
        if (excluding.contains(candidate.id))
            continue;
        const auto score = matchScore(request, candidate);
        // The strict comparison is what lets the earlier candidate keep a tie.
        if (score && *score < bestScore) {
            bestScore = *score;
            best = candidate;
        }
    }
    return best;
}

QList<WindowMetadataMatchCandidate> eligibleCandidates(const WindowMetadataMatchRequest &request,
                                                       const QList<WindowMetadataMatchCandidate> &candidates)
{
    QList<WindowMetadataMatchCandidate> eligible;
    for (const auto &candidate : candidates)
        if (matchScore(request, candidate))
            eligible << candidate;
    return eligible;
}

QList<std::optional<std::uint32_t>> assignments(const QList<WindowMetadataMatchRequest> &requests,
                                                const QList<WindowMetadataMatchCandidate> &candidates)
{
    // All known numbers are reserved before any matching; otherwise an early request could take
    // the number that a later one already holds.
    QSet<std::uint32_t> used;
    for (const auto &request : requests)
        if (request.exactWindowID)
            used.insert(*request.exactWindowID);

    QHash<std::int32_t, QList<WindowMetadataMatchCandidate>> byProcess;
    for (const auto &candidate : candidates)
        byProcess[candidate.processIdentifier] << candidate;

    QList<std::optional<std::uint32_t>> result;
    result.reserve(requests.size());
    for (const auto &request : requests) {
        // A known number is passed through without being looked up among the candidates.
        if (request.exactWindowID) {
            result << request.exactWindowID;
            continue;
        }
        const auto group = byProcess.constFind(request.processIdentifier);
        if (group == byProcess.constEnd()) {
            result << std::nullopt;
            continue;
        }
        // Matching is greedy: a number taken here is gone for later requests even if it would suit
        // them better, so the order of the requests affects the result.
        const auto match = bestMatch(request, *group, used);
        if (match) {
            used.insert(match->id);
            result << match->id;
        } else {
            result << std::nullopt;
        }
    }
    return result;
}

} // namespace Vorazar::WindowMetadataMatcher
