/*
 * Checks LaunchAtLoginService against a simulated login-item registry that holds a status, counts
 * the calls made to it and can be armed to fail its next call. Each test builds a registry and a
 * service over it, sets a status, then compares the service's answers with the counters. The
 * second constructor argument decides whether the service touches the registry; true, used in the
 * last test, makes it inert.
 */
#include "App/LaunchAtLoginService.h"
#include "Platform/Sim/SimLoginItems.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using Platform::LoginItemError;
using Platform::LoginItemErrorCode;
using Platform::LoginItemStatus;

namespace {

// A status the service has no case for. The table expects it to act like notRegistered: enabling
// registers, disabling makes no call.
const auto unknownStatus = static_cast<LoginItemStatus>(42);

TEST(LaunchAtLoginServiceTest, StatusDecidesWhetherTheItemIsRegisteredAndWhichCallIsMade)
{
    struct Case {
        LoginItemStatus status;
        bool isEnabled;
        int registersOnEnable;
        int unregistersOnDisable;
    };
    const Case cases[] = {
        {LoginItemStatus::notRegistered, false, 1, 0},
        {LoginItemStatus::enabled, true, 0, 1},
        {LoginItemStatus::requiresApproval, true, 0, 1},
        {LoginItemStatus::notFound, false, 1, 0},
        {unknownStatus, false, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.status).toStdString());
        SimLoginItems items;
        LaunchAtLoginService service(items, false);
        items.setStatus(c.status);
        EXPECT_EQ(service.isEnabled(), c.isEnabled);
        EXPECT_TRUE(service.setEnabled(true).has_value());
        EXPECT_EQ(items.registerCount(), c.registersOnEnable);

        // Set again because enabling above may have moved the status. The two counters are
        // separate, so the disabling half needs no new registry.
        items.setStatus(c.status);
        EXPECT_TRUE(service.setEnabled(false).has_value());
        EXPECT_EQ(items.unregisterCount(), c.unregistersOnDisable);
    }
}

TEST(LaunchAtLoginServiceTest, StatusIsAskedAnewEveryTime)
{
    SimLoginItems items;
    LaunchAtLoginService service(items, false);
    EXPECT_FALSE(service.isEnabled());
    items.setStatus(LoginItemStatus::requiresApproval);
    EXPECT_TRUE(service.isEnabled());
}

TEST(LaunchAtLoginServiceTest, FailuresReachTheCallerUnchangedAndAreNotRetried)
{
    SimLoginItems items;
    LaunchAtLoginService service(items, false);
    const LoginItemError refused{LoginItemErrorCode::operationNotPermitted, QStringLiteral("denied")};
    items.failNextRegister(refused);
    const auto enabled = service.setEnabled(true);
    ASSERT_FALSE(enabled.has_value());
    EXPECT_EQ(enabled.error(), refused);
    EXPECT_EQ(items.registerCount(), 1);
    EXPECT_FALSE(service.isEnabled());

    items.setStatus(LoginItemStatus::enabled);
    items.failNextUnregister({LoginItemErrorCode::removeFailed, {}});
    const auto disabled = service.setEnabled(false);
    ASSERT_FALSE(disabled.has_value());
    EXPECT_EQ(disabled.error().code, LoginItemErrorCode::removeFailed);
    EXPECT_TRUE(service.isEnabled());
}

TEST(LaunchAtLoginServiceTest, DevelopmentCopyIsInert)
{
    SimLoginItems items;
    // This status, and notRegistered below, are ones for which the table expects a call, so a
    // total of zero shows that the service held back.
    items.setStatus(LoginItemStatus::enabled);
    LaunchAtLoginService service(items, true);
    EXPECT_FALSE(service.isEnabled());
    EXPECT_TRUE(service.setEnabled(false).has_value());
    items.setStatus(LoginItemStatus::notRegistered);
    EXPECT_TRUE(service.setEnabled(true).has_value());
    EXPECT_EQ(items.registerCount() + items.unregisterCount(), 0);
    EXPECT_FALSE(service.isEnabled());
}

} // namespace
