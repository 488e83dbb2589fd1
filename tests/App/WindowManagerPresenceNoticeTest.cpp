#include "App/WindowManagerPresenceNotice.h"

#include "Shared/NotificationCenter.h"
#include "Shared/UserNotice.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace Vorazar {
namespace {

// What the server says at each layout key, and whether that key tells the user.
TEST(WindowManagerPresenceNoticeTest, NoWindowManagerIsToldOnceUntilOneRunsAgain)
{
    struct Step {
        std::optional<bool> runs;
        bool told;
    };
    const std::vector<Step> steps{
        {true, false},  {false, true}, {false, false}, {std::nullopt, false},
        {false, false}, {true, false}, {false, true},  {false, false},
    };
    std::optional<bool> runs;
    NotificationCenter notifications;
    std::vector<Notification> posted;
    const Subscription observing = notifications.observe(
        userNoticeNotification, [&posted](const Notification &notification) { posted.push_back(notification); });
    WindowManagerPresenceNotice notice([&runs] { return runs; }, notifications);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        runs = steps[i].runs;
        const std::size_t before = posted.size();
        notice.check();
        EXPECT_EQ(posted.size() - before, steps[i].told ? 1u : 0u);
    }
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.front().userInfo.value(QStringLiteral("title")).toString(), QStringLiteral("No window manager"));
    EXPECT_TRUE(posted.front()
                    .userInfo.value(QStringLiteral("message"))
                    .toString()
                    .startsWith(QStringLiteral("No window manager answers on this display")));
}

} // namespace
} // namespace Vorazar
