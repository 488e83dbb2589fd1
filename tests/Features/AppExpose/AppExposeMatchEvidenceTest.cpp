/*
 * Checks how windows without a known number are matched to numbered candidates by process and
 * frame. Requests that share candidates, directly or through others, form a group, and the
 * evidence says which numbers the group may own, whether every request can get a window of its
 * own, and which single window may be captured. An exact number, once known, replaces that
 * evidence. Results come back in request order, which the tests rely on when comparing by index.
 */
#include "Core/Windows/Inventory/AppExposeWindowMatching.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using AppExposeWindowPolicy::MetadataMatchEvidence;

namespace {

using MatchIDs = QSet<std::uint32_t>;

// Requests and candidates carry the same title, so only the process and the frame decide whether
// they match.
WindowMetadataMatchRequest matchRequest(Rect frame, std::int32_t pid = 7)
{
    return {pid, QStringLiteral("Doc"), frame, std::nullopt};
}

WindowMetadataMatchCandidate matchCandidate(std::uint32_t id, Rect frame, std::int32_t pid = 7)
{
    return {id, pid, QStringLiteral("Doc"), frame};
}

std::string describeEvidence(const MetadataMatchEvidence &evidence)
{
    QStringList ids;
    for (const auto id : evidence.windowIDs)
        ids << QString::number(id);
    // A set has no fixed order, so the numbers are sorted to make equal sets give equal text. The
    // sort is textual, which is enough because both sides go through it.
    ids.sort();
    return QStringLiteral("{%1} represent=%2 capture=%3")
        .arg(ids.join(u','))
        .arg(evidence.canRepresent)
        .arg(evidence.captureWindowID ? QString::number(*evidence.captureWindowID) : QStringLiteral("none"))
        .toStdString();
}

} // namespace

// A capture number appears only when the group has a single window and can be represented; with
// two windows it is unclear which one is meant.
TEST(AppExposeMatchEvidenceTest, GroupsAndMatchings)
{
    const Rect a{0, 0, 400, 300};
    const Rect b{1000, 0, 400, 300};
    const Rect c{2000, 0, 400, 300};
    struct Case {
        const char *name;
        QList<WindowMetadataMatchRequest> requests;
        QList<WindowMetadataMatchCandidate> candidates;
        QList<MetadataMatchEvidence> expected;
    };
    // In the moved assignment the second request is 25 from window 1 but 90 from window 2, too far
    // for this size. The first is within reach of both, at 25 and 40, so it can give up 1. In the
    // last case the candidates are listed in reverse, yet the evidence still follows the requests.
    const Case cases[] = {
        {"one and one", {matchRequest(a)}, {matchCandidate(1, a)}, {{{1}, true, 1u}}},
        {"one with two",
         {matchRequest(a)},
         {matchCandidate(1, a), matchCandidate(2, a.offsetBy(10, 10))},
         {{{1, 2}, true, std::nullopt}}},
        {"two on one",
         {matchRequest(a), matchRequest(a.offsetBy(5, 0))},
         {matchCandidate(1, a)},
         {{{1}, false, std::nullopt}, {{1}, false, std::nullopt}}},
        // The second request can only have 1: the first is moved to 2 when it held 1.
        {"the moved assignment",
         {matchRequest(a), matchRequest(a.offsetBy(-50, 0))},
         {matchCandidate(1, a.offsetBy(-25, 0)), matchCandidate(2, a.offsetBy(40, 0))},
         {{{1, 2}, true, std::nullopt}, {{1, 2}, true, std::nullopt}}},
        {"no candidates",
         {matchRequest(a), matchRequest(c)},
         {matchCandidate(1, a)},
         {{{1}, true, 1u}, {{}, false, std::nullopt}}},
        {"another process", {matchRequest(a)}, {matchCandidate(1, a, 8)}, {{{}, false, std::nullopt}}},
        {"separate groups",
         {matchRequest(a), matchRequest(b)},
         {matchCandidate(2, b), matchCandidate(1, a)},
         {{{1}, true, 1u}, {{2}, true, 2u}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto evidence = AppExposeWindowPolicy::metadataMatchEvidence(c.requests, c.candidates);
        // Stops the test on a size mismatch, because the loop below indexes both lists.
        ASSERT_EQ(evidence.size(), c.expected.size());
        for (qsizetype i = 0; i < evidence.size(); ++i)
            EXPECT_EQ(describeEvidence(evidence[i]), describeEvidence(c.expected[i])) << "request " << i;
    }
}

TEST(AppExposeMatchEvidenceTest, RequestsLinkedThroughAThirdFormOneGroup)
{
    // A shares 1 with B, B shares 2 with C; A and C share nothing. Three requests, two windows:
    // the group cannot be represented, so each keeps its own candidates.
    const Rect base{0, 0, 400, 300};
    // Neighbouring requests are 100 apart with a window halfway, so each window is 50 from two
    // requests and 150 from the third.
    const QList requests{matchRequest(base), matchRequest(base.offsetBy(100, 0)), matchRequest(base.offsetBy(200, 0))};
    const QList candidates{matchCandidate(1, base.offsetBy(50, 0)), matchCandidate(2, base.offsetBy(150, 0))};
    const auto evidence = AppExposeWindowPolicy::metadataMatchEvidence(requests, candidates);
    ASSERT_EQ(evidence.size(), 3);
    EXPECT_EQ(evidence[0].windowIDs, (MatchIDs{1}));
    EXPECT_EQ(evidence[1].windowIDs, (MatchIDs{1, 2}));
    EXPECT_EQ(evidence[2].windowIDs, (MatchIDs{2}));
    for (const auto &e : evidence) {
        EXPECT_FALSE(e.canRepresent);
        EXPECT_FALSE(e.captureWindowID);
    }
    // With a third window for C the whole group is represented and shares its window set.
    const auto represented = AppExposeWindowPolicy::metadataMatchEvidence(
        requests, candidates + QList{matchCandidate(3, base.offsetBy(230, 0))});
    // Now 1, 2 and 3 can go to A, B and C in turn. Window 3 is 30 from C but 130 from B, so B gets
    // it in its set only through the group. Three possible windows still leave nothing definite to
    // capture.
    for (const auto &e : represented) {
        EXPECT_EQ(e.windowIDs, (MatchIDs{1, 2, 3}));
        EXPECT_TRUE(e.canRepresent);
        EXPECT_FALSE(e.captureWindowID);
    }
}

// Larger windows may move further: 120 passes at 1000x800, while 61 already fails at 100x50.
TEST(AppExposeMatchEvidenceTest, ToleranceFollowsTheWindowSize)
{
    struct Case {
        const char *name;
        Rect request;
        Rect candidate;
        bool eligible;
    };
    // Offsets are judged per axis: 60 on both passes, although the diagonal is about 85. Size has
    // its own limit, 48 for the small window, and exceeding it in width alone is enough to fail.
    const Case cases[] = {
        {"1000x800 offset 120", {0, 0, 1000, 800}, {120, 0, 1000, 800}, true},
        {"1000x800 offset 121", {0, 0, 1000, 800}, {0, 121, 1000, 800}, false},
        {"100x50 offset 60", {0, 0, 100, 50}, {60, 60, 100, 50}, true},
        {"100x50 offset 61", {0, 0, 100, 50}, {61, 0, 100, 50}, false},
        {"100x50 size +48", {0, 0, 100, 50}, {0, 0, 148, 98}, true},
        {"100x50 size +49", {0, 0, 100, 50}, {0, 0, 149, 50}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto ids =
            AppExposeWindowPolicy::matchGroupWindowIDs(matchRequest(c.request), {matchCandidate(4, c.candidate)});
        EXPECT_EQ(ids, c.eligible ? MatchIDs{4} : MatchIDs{});
    }
}

TEST(AppExposeMatchEvidenceTest, AnExactNumberWins)
{
    // The exact number 9 is not among the candidates 1 and 2, which shows that it replaces them
    // instead of picking from them. Without a number the evidence passes through unchanged, and
    // with neither the result stays empty.
    const MetadataMatchEvidence ambiguous{{1, 2}, false, std::nullopt};
    EXPECT_EQ(AppExposeWindowPolicy::resolvedMatchEvidence(ambiguous, 9), (MetadataMatchEvidence{{9}, true, 9u}));
    EXPECT_EQ(AppExposeWindowPolicy::resolvedMatchEvidence(std::nullopt, 9), (MetadataMatchEvidence{{9}, true, 9u}));
    EXPECT_EQ(AppExposeWindowPolicy::resolvedMatchEvidence(ambiguous, std::nullopt), ambiguous);
    EXPECT_EQ(AppExposeWindowPolicy::resolvedMatchEvidence(std::nullopt, std::nullopt), std::nullopt);
}
