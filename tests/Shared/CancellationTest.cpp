/*
 * These tests check callbacks registered on a stop token with onCancellation, and
 * LinkedCancellation, a stop state that follows a parent token. Everything runs on one thread, so
 * a callback has finished when request_stop returns and the counters can be read at once.
 */
#include "Shared/Cancellation.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Vorazar;

TEST(Cancellation, RegistrationRunsOnceAndMayDropItself)
{
    std::stop_source source;
    int calls = 0;
    std::optional<CancellationRegistration> registration;
    registration = onCancellation(source.get_token(), [&] {
        ++calls;
        registration.reset(); // dropping the running registration is allowed
    });
    EXPECT_TRUE(registration->isRegistered());
    source.request_stop();
    source.request_stop();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(registration.has_value());

    // Already stopped: runs at registration. Reset before the stop: never runs.
    int early = 0;
    // The source stopped above, so the callback runs before onCancellation returns.
    const auto immediate = onCancellation(source.get_token(), [&] { ++early; });
    EXPECT_EQ(early, 1);
    std::stop_source later;
    auto dropped = onCancellation(later.get_token(), [&] { ++early; });
    dropped.reset();
    later.request_stop();
    EXPECT_EQ(early, 1);
    // A default token has no stop state and can never be stopped, so nothing is registered.
    EXPECT_FALSE(onCancellation(std::stop_token(), [] {}).isRegistered());
}

TEST(Cancellation, LinkedCancellationFollowsItsParentOnly)
{
    std::stop_source service;
    LinkedCancellation first(service.get_token());
    LinkedCancellation second(service.get_token());
    // Cancelling one child reaches neither its parent nor its sibling.
    first.cancel();
    EXPECT_TRUE(first.token().stop_requested());
    EXPECT_FALSE(second.isCancelled());
    EXPECT_FALSE(service.stop_requested());

    service.request_stop();
    EXPECT_TRUE(second.isCancelled());
    LinkedCancellation late(service.get_token());
    EXPECT_TRUE(late.isCancelled());
}
