/*
 * Works out which window-server windows each accessibility window could be and how certain that
 * is. Each request first gets the set of its eligible candidates; requests whose sets overlap,
 * directly or through others, are then gathered into a group. A bipartite matching tells whether
 * the whole group can have distinct windows, and that verdict goes back to each member under its
 * own request index. A window number known from elsewhere replaces this evidence at the end.
 */
#include "Core/Windows/Inventory/AppExposeWindowMatching.h"

#include <QHash>

namespace Vorazar::AppExposeWindowPolicy {

namespace {

// Augmenting-path bipartite matching over one group of requests.
class AppExposeGroupMatching {
public:
    explicit AppExposeGroupMatching(const QList<QSet<std::uint32_t>> &candidateSets)
        : m_candidateSets(candidateSets)
    {
    }

    // Tries each candidate not yet visited and, if it is taken, asks its holder to move elsewhere.
    // With sets {7, 8} and {7}, request 0 may hold 7; request 1 then makes it move to 8. Each
    // top-level call needs a fresh visited set.
    bool assign(qsizetype request, QSet<std::uint32_t> &visited)
    {
        for (const auto window : m_candidateSets.at(request)) {
            if (visited.contains(window))
                continue;
            // Marked before the recursion, so that a chain of holders cannot come back to this
            // window and loop forever.
            visited.insert(window);
            const auto holder = m_holders.constFind(window);
            // The holder's index is passed by value, so the iterator is no longer needed once the
            // nested call changes the hash.
            if (holder == m_holders.cend() || assign(*holder, visited)) {
                m_holders.insert(window, request);
                return true;
            }
        }
        return false;
    }

private:
    // Held by reference: the list must outlive the matching.
    const QList<QSet<std::uint32_t>> &m_candidateSets;
    QHash<std::uint32_t, qsizetype> m_holders;
};

} // namespace

QSet<std::uint32_t> matchGroupWindowIDs(const WindowMetadataMatchRequest &request,
                                        const QList<WindowMetadataMatchCandidate> &candidates)
{
    QSet<std::uint32_t> ids;
    for (const auto &candidate : WindowMetadataMatcher::eligibleCandidates(request, candidates))
        ids.insert(candidate.id);
    return ids;
}

QList<MetadataMatchEvidence> metadataMatchEvidence(const QList<WindowMetadataMatchRequest> &requests,
                                                   const QList<WindowMetadataMatchCandidate> &candidates)
{
    QList<QSet<std::uint32_t>> candidateSets;
    QList<MetadataMatchEvidence> results;
    candidateSets.reserve(requests.size());
    results.reserve(requests.size());
    for (const auto &request : requests) {
        candidateSets << matchGroupWindowIDs(request, candidates);
        results << MetadataMatchEvidence{candidateSets.constLast(), false, std::nullopt};
    }

    QList<qsizetype> remaining;
    for (qsizetype i = 0; i < requests.size(); ++i)
        remaining << i;

    while (!remaining.isEmpty()) {
        QList<qsizetype> group{remaining.constFirst()};
        QSet<std::uint32_t> groupWindows = candidateSets.at(group.constFirst());
        // Passes repeat until nothing joins, because a later member can link one already skipped.
        // With {1, 2}, {3} and {2, 3}, the first pass skips {3} and adds {2, 3}; the second adds
        // {3}.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto index : remaining) {
                // A request without candidates stays alone in its group, and the matching then
                // fails for it.
                if (group.contains(index) || groupWindows.isEmpty())
                    continue;
                if (candidateSets.at(index).intersects(groupWindows)) {
                    group << index;
                    groupWindows.unite(candidateSets.at(index));
                    grew = true;
                }
            }
        }
        remaining.removeIf([&group](qsizetype index) { return group.contains(index); });

        AppExposeGroupMatching matching(candidateSets);
        bool canRepresent = true;
        for (const auto index : group) {
            QSet<std::uint32_t> visited;
            if (!matching.assign(index, visited)) {
                canRepresent = false;
                break;
            }
        }

        std::optional<std::uint32_t> captureWindow;
        // Two requests sharing one window, or one request with two candidates, leave this empty.
        if (group.size() == 1 && groupWindows.size() == 1)
            captureWindow = *groupWindows.cbegin();

        for (const auto index : group)
            results[index] = {canRepresent ? groupWindows : candidateSets.at(index), canRepresent, captureWindow};
    }
    return results;
}

std::optional<MetadataMatchEvidence> resolvedMatchEvidence(std::optional<MetadataMatchEvidence> evidence,
                                                           std::optional<std::uint32_t> exactWindowID)
{
    if (exactWindowID)
        return MetadataMatchEvidence{{*exactWindowID}, true, exactWindowID};
    return evidence;
}

} // namespace Vorazar::AppExposeWindowPolicy
