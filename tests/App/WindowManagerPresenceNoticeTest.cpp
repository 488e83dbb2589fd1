#include "App/WindowManagerPresenceNotice.h"

#include "Platform/WindowManagerTiling.h"
#include "Shared/NotificationCenter.h"
#include "Shared/UserNotice.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace Vorazar {
namespace {

using Platform::WindowManagerProbe;

// The display's window manager as a test sets it: whether one holds the display, whether it
// answers, and owner changes of its selection.
class ScriptedWindowManager final : public Platform::WindowManagerTiling {
public:
    std::optional<WindowManagerProbe> probe = WindowManagerProbe::asked;
    bool answers = true;
    bool changed = false;
    int probes = 0;

    std::optional<Platform::WindowManagerEdgeTiling> edgeTiling() override { return std::nullopt; }
    std::optional<WindowManagerProbe> probeWindowManager() override
    {
        ++probes;
        return probe;
    }
    bool windowManagerAnswered() override { return answers; }
    bool windowManagerChanged() override { return std::exchange(changed, false); }
};

class WindowManagerPresenceNoticeTest : public ::testing::Test {
protected:
    // A key that placed nothing, then the time the window manager has to answer: the titles
    // told meanwhile.
    QStringList notCarriedOut()
    {
        const qsizetype before = told.size();
        notice.notCarriedOut();
        scheduler.advance(WindowManagerPresenceNotice::answerSeconds);
        return told.mid(before);
    }

    ScriptedWindowManager windowManager;
    VirtualScheduler scheduler;
    NotificationCenter notifications;
    QStringList told;
    QStringList messages;
    const Subscription observing =
        notifications.observe(userNoticeNotification, [this](const Notification &notification) {
            told << notification.userInfo.value(QStringLiteral("title")).toString();
            messages << notification.userInfo.value(QStringLiteral("message")).toString();
        });
    WindowManagerPresenceNotice notice{&windowManager, scheduler, notifications};
};

const QStringList none{QStringLiteral("No window manager")};
const QStringList notAnswering{QStringLiteral("Window manager not answering")};

// What the display shows at each key that placed nothing, and what that key tells.
TEST_F(WindowManagerPresenceNoticeTest, EachStateIsToldOnceUntilAWindowManagerTakesTheDisplay)
{
    struct Step {
        const char *name;
        std::optional<WindowManagerProbe> probe;
        bool answers;
        bool changedBefore;
        QStringList told;
    };
    const Step steps[] = {
        {"an answering window manager", WindowManagerProbe::asked, true, false, {}},
        {"none", WindowManagerProbe::none, true, false, none},
        {"none again", WindowManagerProbe::none, true, false, {}},
        {"unreadable", std::nullopt, true, false, {}},
        // Openbox back and killed again with no key between: its taking the selection re-arms.
        {"one came and went", WindowManagerProbe::none, true, true, none},
        {"a client holds the selection and manages nothing", WindowManagerProbe::managesNothing, true, true,
         notAnswering},
        {"still nothing managed", WindowManagerProbe::managesNothing, true, false, {}},
        {"a stopped window manager", WindowManagerProbe::asked, false, true, notAnswering},
        {"still stopped", WindowManagerProbe::asked, false, false, {}},
        {"an answering one took over", WindowManagerProbe::asked, true, true, {}},
        {"then stopped", WindowManagerProbe::asked, false, false, notAnswering},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        windowManager.probe = step.probe;
        windowManager.answers = step.answers;
        windowManager.changed = step.changedBefore;
        EXPECT_EQ(notCarriedOut(), step.told);
    }
    ASSERT_EQ(messages.size(), 5);
    EXPECT_TRUE(messages.front().startsWith(QStringLiteral("No window manager answers on this display")));
    EXPECT_TRUE(messages.back().startsWith(QStringLiteral("The window manager on this display does not answer")));
}

// A window manager that takes the display while the probe waits is not the one asked; keys while
// a probe waits ask nothing more.
TEST_F(WindowManagerPresenceNoticeTest, AProbeWaitsForItsAnswerAlone)
{
    windowManager.answers = false;
    notice.notCarriedOut();
    notice.notCarriedOut();
    EXPECT_EQ(windowManager.probes, 1);
    windowManager.changed = true;
    scheduler.advance(WindowManagerPresenceNotice::answerSeconds);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(notCarriedOut(), notAnswering);
    EXPECT_EQ(windowManager.probes, 2);
}

// A placement refused after its frame write (not verified) looks at the window manager too.
TEST_F(WindowManagerPresenceNoticeTest, ARefusedPlacementLooksAtTheWindowManager)
{
    Signal<QString> refusals;
    notice.followRefusals(refusals);
    windowManager.answers = false;
    refusals.send(QStringLiteral("The window manager did not put the window there"));
    scheduler.advance(WindowManagerPresenceNotice::answerSeconds);
    EXPECT_EQ(told, notAnswering);
}

} // namespace
} // namespace Vorazar
