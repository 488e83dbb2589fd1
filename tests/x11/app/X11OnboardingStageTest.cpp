#include "x11/app/X11AppWindowFixture.h"
#include "x11/app/X11PracticeStage.h"

#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Stage/OnboardingStageController.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11StagePresentation.h"

#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>

using namespace Vorazar;

namespace {

// The practice desktop as the application opens it on the two-monitor desktop, with the panel,
// an xterm and an xclock that must never move.
class X11OnboardingStageTest : public X11AppWindowFixture {
protected:
    void SetUp() override
    {
        X11AppWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto panel = desktop().startPanel();
        ASSERT_TRUE(panel) << panel.error().toStdString();
        auto started = desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+60+300"),
                                             QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("600")});
        ASSERT_TRUE(started) << started.error().toStdString();
        term = *started;
        auto clock = desktop().startXclock({700, 200, 160, 120});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        xclock = *clock;
    }

    void TearDown() override
    {
        if (controller)
            controller->onboardingStage().dismiss();
        for (const xcb_keysym_t key : {practiceControlSym, practiceAltSym, practiceLeftSym})
            if (const auto code = keycodeOf(key))
                xcb_test_fake_input(x().xcb(), XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
        for (const auto &client : {term, xclock})
            if (client)
                (void)desktop().killClient(*client);
        (void)desktop().stopPanel();
        (void)desktop().setRightMonitorPrimary(false);
        X11AppWindowFixture::TearDown();
    }

    OnboardingStageController *stage()
    {
        return dynamic_cast<OnboardingStageController *>(&controller->onboardingStage());
    }

    std::vector<std::uint32_t> windowProperty(QWidget &window, const char *name, xcb_atom_t type)
    {
        return x().property32(xcb_window_t(window.winId()), x().atom(name), type).value_or(std::vector<std::uint32_t>{});
    }

    // Full screen on its monitor, above, on every desktop, as the server has it.
    bool coversMonitor(QWidget &window, const Rect &monitor)
    {
        const auto state = windowProperty(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
        const auto has = [&](const char *name) { return std::ranges::count(state, x().atom(name)) == 1; };
        return window.isVisible() && outerFrame(xcb_window_t(window.winId())) == monitor &&
               has("_NET_WM_STATE_FULLSCREEN") && has("_NET_WM_STATE_ABOVE") &&
               windowProperty(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL) == std::vector<std::uint32_t>{0xFFFFFFFF};
    }

    // One stage on each monitor, the first on `primary`.
    bool stagesCoverMonitors(const Rect &primary)
    {
        const QList<Rect> monitors = desktop().monitors();
        if (!stage() || stage()->stageCount() != monitors.size())
            return false;
        QList<Rect> covered;
        for (qsizetype index = 0; index < monitors.size(); ++index) {
            QWidget &window = *stage()->stageWindow(index);
            const Rect frame = outerFrame(xcb_window_t(window.winId()));
            if (!coversMonitor(window, frame) || covered.contains(frame) || !monitors.contains(frame))
                return false;
            covered.append(frame);
        }
        return covered.front() == primary;
    }
    // The left or the right of the two monitors, whichever RandR lists first.
    Rect sideMonitor(bool right)
    {
        for (const Rect &monitor : desktop().monitors())
            if ((monitor.minX() > 0) == right)
                return monitor;
        return Rect::null();
    }
    bool stagesCoverMonitors() { return stagesCoverMonitors(sideMonitor(false)); }

    // What the server shows of the stages, for a failure message.
    std::string describeStages()
    {
        std::string text = "monitors:";
        for (const Rect &monitor : desktop().monitors())
            text += " " + toString(monitor).toStdString();
        if (!stage())
            return text + " no stage controller";
        text += " stages: " + std::to_string(stage()->stageCount()) + " active 0x" +
                QString::number(activeWindow(), 16).toStdString();
        for (qsizetype index = 0; index < stage()->stageCount(); ++index) {
            QWidget &window = *stage()->stageWindow(index);
 text += "\n  0x" + QString::number(window.winId(), 16).toStdString() + " for " +
                    toString(stage()->stageScreen(index).frame).toStdString() + " has " + toString(outerFrame(xcb_window_t(window.winId()))).toStdString() + " visible " +
                    std::to_string(window.isVisible()) + " qt-active " + std::to_string(window.isActiveWindow()) +
                    " state";
            for (const std::uint32_t atom : windowProperty(window, "_NET_WM_STATE", XCB_ATOM_ATOM))
                text += " " + x().atomName(atom).toStdString();
            for (const std::uint32_t desk : windowProperty(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL))
                text += " desktop " + std::to_string(desk);
        }
        return text;
    }

    bool primaryStageHasTheKeys()
    {
        QWidget *first = stage() ? stage()->stageWindow(0) : nullptr;
        return first && first->isActiveWindow() && activeWindow() == xcb_window_t(first->winId());
    }

    std::optional<X11TestClient> term;
    std::optional<X11TestClient> xclock;
};

} // namespace

TEST_F(X11OnboardingStageTest, TheGuideCoversEveryMonitorAndItsKeysPlaceOnlySampleWindows)
{
    const Rect termFrame = outerFrame(term->window);
    const Rect clockFrame = outerFrame(xclock->window);
    controller->presentOnboarding();
    ASSERT_NE(stage(), nullptr);
    ASSERT_TRUE(runUntil([&] { return stagesCoverMonitors() && primaryStageHasTheKeys(); }))
        << describeStages();
    EXPECT_EQ(stage()->stageScreen(0).frame.minX(), 0) << "the primary (left) monitor's stage comes first";
    OnboardingStageModel &model = *stage()->model();
    EXPECT_EQ(model.step(), OnboardingStep::welcome);

    // "Let's Go": both permissions are granted here, so the keyboard lesson follows the welcome.
    model.advance();
    ASSERT_EQ(model.step(), OnboardingStep::keyboard);
    ASSERT_TRUE(runUntil([&] {
        return !model.introducing.value() && model.keyboard().isListening.value() && primaryStageHasTheKeys();
    }));
    const auto front = *model.workspace.value().frontApp();
    typeChord({practiceControlSym, practiceAltSym, practiceLeftSym});
    ASSERT_TRUE(runUntil([&] { return model.workspace.value().window(front)->layout == WindowAction::leftHalf; }))
        << "keys " << model.keyboard().eventNumber.value();
    EXPECT_EQ(outerFrame(term->window), termFrame) << "the xterm never moves";
    EXPECT_EQ(outerFrame(xclock->window), clockFrame) << "the xclock never moves";
    EXPECT_EQ(controller->preferences().onboardingResumeChapter.value(), QStringLiteral("keyboard"));
}

TEST_F(X11OnboardingStageTest, AMonitorChangeRebuildsTheStages)
{
    controller->presentOnboarding();
    ASSERT_TRUE(runUntil([&] { return stagesCoverMonitors() && primaryStageHasTheKeys(); }));
    const QPointer<QWidget> before = stage()->stageWindow(0);

    auto moved = desktop().setRightMonitorPrimary(true);
    ASSERT_TRUE(moved) << moved.error().toStdString();
    ASSERT_TRUE(runUntil([&] {
        return before.isNull() && stagesCoverMonitors(sideMonitor(true)) && primaryStageHasTheKeys();
    })) << describeStages();
    EXPECT_EQ(stage()->model()->targeting.value().displays.size(), 2);
}

TEST_F(X11OnboardingStageTest, ARestartResumesAtTheSavedChapter)
{
    controller->presentOnboarding();
    ASSERT_TRUE(runUntil([&] { return stagesCoverMonitors() && primaryStageHasTheKeys(); }));
    stage()->model()->advance();
    ASSERT_EQ(controller->preferences().onboardingResumeChapter.value(), QStringLiteral("keyboard"));

    // Quit and start again over the same settings.
    controller.reset();
    AppControllerEnvironment environment{platform->controllerPlatform(), scheduler, notifications, defaults,
                                         *shell, false, {},
                                         [](const QString &) { return std::optional<QString>(); }};
    controller = std::make_unique<AppController>(std::move(environment));
    controller->permissions().refresh();
    ASSERT_TRUE(controller->isShowingOnboarding.value());
    controller->showMainWindow();
    ASSERT_NE(stage(), nullptr);
    ASSERT_TRUE(runUntil([&] { return stagesCoverMonitors() && primaryStageHasTheKeys(); }));
    EXPECT_EQ(stage()->model()->step(), OnboardingStep::keyboard);
    EXPECT_TRUE(stage()->model()->showsResumeNote.value()) << "Welcome back. Picking up where you left off.";
}
