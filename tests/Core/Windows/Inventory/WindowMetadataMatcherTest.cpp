/*
 * Checks how a window described by one source is paired with an entry of a numbered window list.
 * The tests build up in the order the matcher works: first the score of a single pair, where lower
 * is better and no value means no match, then the best candidate for one request, then one number
 * for each request of a whole list. T in the comments is the position tolerance derived from the
 * request's frame size, and the title penalties are multiples of it. The tests share no state
 * beyond two helpers that build matching inputs by default.
 */
#include "Core/Windows/Inventory/WindowMetadataMatcher.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// The defaults here and in candidate() agree on title and process, so a test that passes only
// frames gets a score made up of frame differences alone. The exact window number stays unset, and
// tests that need one assign it afterwards.
WindowMetadataMatchRequest request(Rect frame, QString title = QStringLiteral("Doc"), std::int32_t pid = 1)
{
    return {.processIdentifier = pid, .title = std::move(title), .frame = frame};
}

WindowMetadataMatchCandidate candidate(std::uint32_t id, Rect frame, QString title = QStringLiteral("Doc"),
                                       std::int32_t pid = 1)
{
    return {.id = id, .processIdentifier = pid, .title = std::move(title), .frame = frame};
}

// Both sides of each limit are tested: the last value that scores and the next whole point, which
// gives no score at all rather than a high one. Position is held to T and size to three quarters
// of T, as 90 is of 120 and 135 of 180. For the small window that would be 60 * 0.75 = 45, so the
// floor of 48 applies instead.
TEST(WindowMetadataMatcherTest, ToleranceLimitsAreInclusive)
{
    // An empty score means the pair must be rejected, which differs from 0, the score of a perfect
    // match.
    struct Case {
        const char *name;
        Rect requestFrame;
        Rect candidateFrame;
        std::optional<double> score;
    };
    const Case cases[] = {
        // 1000 x 800: T = 120, size tolerance 90.
        {"120 off in x scores", {100, 100, 1000, 800}, {220, 100, 1000, 800}, 120},
        {"121 off in x does not", {100, 100, 1000, 800}, {221, 100, 1000, 800}, std::nullopt},
        {"90 wider scores", {100, 100, 1000, 800}, {100, 100, 1090, 800}, 90},
        {"91 wider does not", {100, 100, 1000, 800}, {100, 100, 1091, 800}, std::nullopt},
        // 300 x 200: T = 60 (the floor), size tolerance 48 (the floor).
        {"small: 60 off in y", {0, 0, 300, 200}, {0, 60, 300, 200}, 60},
        {"small: 61 off in y", {0, 0, 300, 200}, {0, 61, 300, 200}, std::nullopt},
        {"small: 48 taller", {0, 0, 300, 200}, {0, 0, 300, 248}, 48},
        {"small: 49 taller", {0, 0, 300, 200}, {0, 0, 300, 249}, std::nullopt},
        // 2000 x 1200: T = 180 (the ceiling), size tolerance 135.
        {"large: 180 off", {0, 0, 2000, 1200}, {180, 0, 2000, 1200}, 180},
        {"large: 181 off", {0, 0, 2000, 1200}, {181, 0, 2000, 1200}, std::nullopt},
        {"large: 135 narrower", {0, 0, 2000, 1200}, {0, 0, 1865, 1200}, 135},
        {"large: 136 narrower", {0, 0, 2000, 1200}, {0, 0, 1864, 1200}, std::nullopt},
        {"all four differences add up", {100, 100, 1000, 800}, {110, 95, 1020, 790}, 10 + 5 + 20 + 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The candidate's number plays no part in the score, so a fixed 1 does. In the last case x
        // differs by 10, y by 5, width by 20 and height by 10, and the absolute differences sum to
        // 45 although y and height shrink.
        EXPECT_EQ(WindowMetadataMatcher::matchScore(request(c.requestFrame), candidate(1, c.candidateFrame)), c.score);
    }
}

// Request and candidate have the same frame here, so the score is the title penalty alone.
// Differing titles cost 2 * 120 = 240 but still leave the pair eligible, while a title missing on
// one side costs only 0.2 * 120 = 24, since it doesn't contradict the other. A different process
// rules the pair out whatever else agrees.
TEST(WindowMetadataMatcherTest, TitlesAndOwners)
{
    const Rect frame{100, 100, 1000, 800}; // T = 120
    struct Case {
        const char *name;
        QString requestTitle;
        QString candidateTitle;
        std::int32_t candidatePid;
        std::optional<double> score;
    };
    const Case cases[] = {
        {"equal titles", QStringLiteral("Doc"), QStringLiteral("Doc"), 1, 0},
        {"both empty", {}, {}, 1, 0},
        {"different titles: 2 T", QStringLiteral("Doc"), QStringLiteral("Other"), 1, 240},
        {"window list untitled: 0.2 T", QStringLiteral("Doc"), {}, 1, 24},
        {"accessibility untitled: 0.2 T", {}, QStringLiteral("Doc"), 1, 24},
        {"another process never scores", QStringLiteral("Doc"), QStringLiteral("Doc"), 2, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowMetadataMatcher::matchScore(request(frame, c.requestTitle),
                                                    candidate(1, frame, c.candidateTitle, c.candidatePid)),
                  c.score);
    }
}

TEST(WindowMetadataMatcherTest, BestMatchPrefersLowScoreThenTheFrontmost)
{
    const Rect frame{100, 100, 1000, 800};
    // Against the default request these score 240, 24, 24 and nothing, the last because it belongs
    // to process 2. The list order stands for front to back, which settles the tie between 2 and
    // 3.
    const QList<WindowMetadataMatchCandidate> candidates{
        candidate(1, frame, QStringLiteral("Other")),
        candidate(2, frame, {}),
        candidate(3, frame, {}),
        candidate(4, frame, QStringLiteral("Doc"), 2),
    };
    // The third argument holds numbers already taken. Taking 2 away leaves 3 with the same score,
    // and taking both leaves 1 despite its differing title. With 1 to 3 gone the result is empty,
    // because 4 is never eligible.
    EXPECT_EQ(WindowMetadataMatcher::bestMatch(request(frame), candidates, {})->id, 2u);
    EXPECT_EQ(WindowMetadataMatcher::bestMatch(request(frame), candidates, {2})->id, 3u);
    EXPECT_EQ(WindowMetadataMatcher::bestMatch(request(frame), candidates, {2, 3})->id, 1u);
    EXPECT_FALSE(WindowMetadataMatcher::bestMatch(request(frame), candidates, {1, 2, 3}));
    // Eligibility asks only whether a candidate scores, not how well: the 240 stays in, and the
    // input order is kept rather than sorted by score.
    const auto eligible = WindowMetadataMatcher::eligibleCandidates(request(frame), candidates);
    EXPECT_EQ(eligible, candidates.mid(0, 3));
}

// The result has one entry per request, in request order, and is empty where no number could be
// given.
TEST(WindowMetadataMatcherTest, AssignmentsHandOutEachNumberOnce)
{
    const Rect frame{100, 100, 1000, 800};
    {
        SCOPED_TRACE("identical requests take identical candidates in order");
        // All pairs score 0, so order alone decides: the first request takes 10, the second 11,
        // and the third finds nothing left.
        const QList<WindowMetadataMatchRequest> requests{request(frame), request(frame), request(frame)};
        const QList<WindowMetadataMatchCandidate> candidates{candidate(10, frame), candidate(11, frame)};
        EXPECT_EQ(WindowMetadataMatcher::assignments(requests, candidates),
                  (QList<std::optional<std::uint32_t>>{10u, 11u, std::nullopt}));
    }
    {
        SCOPED_TRACE("an exact number is never given to another request");
        // Frame and title are unlike candidate 10 on purpose: the exact number must hold without
        // any scoring.
        auto exact = request({500, 500, 300, 200}, QStringLiteral("Other"));
        exact.exactWindowID = 10;
        // The plain request comes first and would score 0 with candidate 10, so exact numbers have
        // to be set aside before any matching starts. It falls back to 11, whose 30 point shift is
        // within the tolerance of 120.
        const QList<WindowMetadataMatchRequest> requests{request(frame), exact};
        const QList<WindowMetadataMatchCandidate> candidates{candidate(10, frame),
                                                             candidate(11, frame.offsetBy(30, 0))};
        EXPECT_EQ(WindowMetadataMatcher::assignments(requests, candidates),
                  (QList<std::optional<std::uint32_t>>{11u, 10u}));
    }
    {
        SCOPED_TRACE("exact numbers pass unchanged, without a candidate; other processes use their own");
        auto exact = request(frame);
        exact.exactWindowID = 99;
        // 99 is not in the candidate list and is still returned. Process 2 gets its own window 20,
        // and process 3 gets nothing although 21 is still free, because that one belongs to
        // process 1.
        const QList<WindowMetadataMatchRequest> requests{exact, request(frame, QStringLiteral("Doc"), 2),
                                                         request(frame, QStringLiteral("Doc"), 3)};
        const QList<WindowMetadataMatchCandidate> candidates{candidate(20, frame, QStringLiteral("Doc"), 2),
                                                             candidate(21, frame, QStringLiteral("Doc"), 1)};
        EXPECT_EQ(WindowMetadataMatcher::assignments(requests, candidates),
                  (QList<std::optional<std::uint32_t>>{99u, 20u, std::nullopt}));
    }
}

} // namespace
