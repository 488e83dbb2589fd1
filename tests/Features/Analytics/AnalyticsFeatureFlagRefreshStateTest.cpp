/*
 * Checks how a flag refresh pairs two signals that may come in either order: the completion of a
 * reload, named by its id, and the event carrying the flags. An update is released once both have
 * come, and the state then returns to its default. With no reload pending, an event passes
 * straight through.
 */
#include "Features/Analytics/AnalyticsFeatureFlagRefreshState.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

AnalyticsFeatureFlagUpdate update(const char *key, bool failed = false)
{
    return {AnalyticsFeatureFlagSnapshot({{QString::fromLatin1(key), {AnalyticsFeatureFlagValue::boolean(true), {}}}},
                                         AnalyticsFeatureFlagSource::postHog),
            failed};
}

} // namespace

TEST(AnalyticsFeatureFlagRefreshState, AnEventBeforeTheCompletionWaitsForIt)
{
    AnalyticsFeatureFlagRefreshState state;
    const QUuid id = state.begin();
    EXPECT_EQ(state.receive(update("first")), std::nullopt);
    EXPECT_EQ(state.receive(update("second", true)), std::nullopt); // replaces the buffered one
    EXPECT_EQ(state.complete(id), update("second", true));
    EXPECT_EQ(state, AnalyticsFeatureFlagRefreshState{});
}

TEST(AnalyticsFeatureFlagRefreshState, ACompletionBeforeTheEventLetsTheNextEventThrough)
{
    AnalyticsFeatureFlagRefreshState state;
    const QUuid id = state.begin();
    EXPECT_EQ(state.complete(id), std::nullopt);
    // The completion has to be remembered, because the flags it belongs to have not come yet.
    EXPECT_TRUE(state.didComplete);
    EXPECT_EQ(state.receive(update("loaded")), update("loaded"));
    EXPECT_EQ(state, AnalyticsFeatureFlagRefreshState{});
}

TEST(AnalyticsFeatureFlagRefreshState, SupersededOrUnaskedCompletionsChangeNothing)
{
    AnalyticsFeatureFlagRefreshState state;
    EXPECT_EQ(state.complete(QUuid::createUuid()), std::nullopt); // no reload pending
    EXPECT_EQ(state.receive(update("unasked")), update("unasked")); // delivered at once

    const QUuid older = state.begin();
    // A second begin() supersedes the first, so the older id may neither release the buffered
    // update nor change the state.
    const QUuid newer = state.begin();
    EXPECT_EQ(state.receive(update("buffered")), std::nullopt);
    const auto before = state;
    EXPECT_EQ(state.complete(older), std::nullopt);
    EXPECT_EQ(state, before);
    EXPECT_EQ(state.complete(newer), update("buffered"));
}
