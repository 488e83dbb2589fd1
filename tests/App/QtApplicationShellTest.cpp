/*
 * Checks how the Qt shell turns top-level widgets into application windows, posts notifications
 * for window and menu events, and handles activation policy and termination. The fixture starts
 * observing before it starts the shell and records what is posted, so a test acts on ordinary
 * widgets and then filters the record by name. Termination tests replace the shell's quit function
 * with one that notes the exit code, then run the scheduler until idle, so the test process itself
 * keeps running.
 */
#include "ApplicationShellFixture.h"

#include "Shared/ApplicationNotifications.h"
#include "Shared/Interface/PanelWindowMark.h"
#include "Features/MenuBar/Views/MenuBarExtra.h"
#include "App/QtApplicationShell.h"
#include "App/SettingsWindow.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Input/AppControllerLifecycleService.h"
#include "Platform/Sim/SimOverlayWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <functional>
#include <memory>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class QtApplicationShellTest : public ApplicationShellFixture {
protected:
    // Returns a copy in order of arrival. A list already taken does not grow with later posts, so
    // tests call this again after each step.
    QList<Notification> posted(const QString &name)
    {
        QList<Notification> result;
        for (const Notification &notification : m_posted) {
            if (notification.name == name)
                result << notification;
        }
        return result;
    }

    void SetUp() override
    {
        // Observing begins before start(), so that notifications posted while the shell starts are
        // recorded too.
        m_observer = notifications.observe(QString(), [this](const Notification &n) { m_posted << n; });
        shell.start();
    }

private:
    // Declared before m_observer and so destroyed after it: the callback appends to this list.
    QList<Notification> m_posted;
    Subscription m_observer;
};

TEST_F(QtApplicationShellTest, ClassifiesTopLevelWidgetsAsTitledWindowsOrPanels)
{
    struct Case {
        const char *name;
        // A factory, so that each widget is created in its own round and is gone before the next
        // one begins.
        std::function<std::unique_ptr<QWidget>()> make;
        bool titled;
        bool panel;
    };
    // Titled and panel are opposites in each row. Frameless, tool, popup and splash flags, or
    // bypassing the window manager, make a panel; a widget with none of these is titled unless it
    // is marked.
    const Case cases[] = {
        {"plain window", [] { return std::make_unique<QWidget>(); }, true, false},
        {"dialog", [] { return std::make_unique<QDialog>(); }, true, false},
        {"settings window", [] { return std::make_unique<SettingsWindow>(QStringLiteral("Vorazar")); }, true, false},
        {"frameless", [] { return std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint); }, false, true},
        {"tool", [] { return std::make_unique<QWidget>(nullptr, Qt::Tool); }, false, true},
        {"popup", [] { return std::make_unique<QWidget>(nullptr, Qt::Popup); }, false, true},
        {"splash", [] { return std::make_unique<QWidget>(nullptr, Qt::SplashScreen); }, false, true},
        {"bypassing the window manager",
         [] { return std::make_unique<QWidget>(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint); }, false, true},
        {"marked as a panel",
         [] {
             // The same plain widget as in the first row; the mark alone turns it from a titled
             // window into a panel.
             auto widget = std::make_unique<QWidget>();
             PanelWindowMark::mark(*widget);
             return widget;
         },
         false, true},
        {"launcher", [] { return std::make_unique<MenuBarLauncherWindow>(); }, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto widget = c.make();
        ApplicationWindow *window = shell.window(widget.get());
        // Asserted because the pointer is used right below.
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->isTitled(), c.titled);
        EXPECT_EQ(window->isPanel(), c.panel);
        // The window found by its widget is the very object in the list, not a fresh one made for
        // the lookup.
        EXPECT_TRUE(shell.windows().contains(window));
    }
}

TEST_F(QtApplicationShellTest, AWidgetOnlyRenderedOffScreenIsNoWindowSoShowingTheWindowsLeavesItHidden)
{
    // Parentless and titled by its flags, as an overlay's offscreen content is.
    QWidget offscreen;
    // Set before the shell is first asked about the widget, so the answer below already takes the
    // attribute into account.
    offscreen.setAttribute(Qt::WA_DontShowOnScreen);
    QWidget settings;
    EXPECT_EQ(shell.window(&offscreen), nullptr);
    ASSERT_NE(shell.window(&settings), nullptr);
    for (ApplicationWindow *window : shell.windows())
        window->makeKeyAndOrderFront();
    EXPECT_TRUE(settings.isVisible());
    // With this attribute show() still makes isVisible() true although nothing appears on screen,
    // so this check would notice if the loop had shown the widget.
    EXPECT_FALSE(offscreen.isVisible());
}

TEST_F(QtApplicationShellTest, OpeningSettingsOverTheSimulatedOverlaysShowsOnlyTheSettingsWindow)
{
    storeRunningSettings();
    // Declared before the controller, whose platform points to it, so it outlives the controller.
    SimOverlayWindows overlays{desktop, scheduler};
    AppControllerPlatform platform{desktop.accessibility(),
                                   desktop.workspace(),
                                   desktop.windowServer(),
                                   desktop.displays(),
                                   hotKeys,
                                   permissions,
                                   loginItems,
                                   keyboardLayout};
    platform.overlayWindows = &overlays;
    AppController app(AppControllerEnvironment{platform, scheduler, notifications, defaults, shell});
    SettingsWindow settings(QStringLiteral("Vorazar"));
    // Captures settings by reference. That window is destroyed before app, so the opener must not
    // be called once the test body ends.
    app.mainWindowOpener = [&settings] { settings.show(); };
    app.permissions().refresh();
    // Both services run while the settings open, so any overlay widgets they create are among
    // those checked below.
    app.windowManager().start();
    app.mouseInteractions().start();
    app.showMainWindow();
    EXPECT_TRUE(settings.isVisible());
    // Goes through the process's top-level widgets instead of the shell's list, so a stray window
    // the shell does not count is caught as well. The message gives its class and size to identify
    // it.
    for (const QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_TRUE(widget == &settings || !widget->isVisible())
            << widget->metaObject()->className() << " " << widget->width() << "x" << widget->height();
    app.mouseInteractions().stop();
    app.windowManager().stop();
}

TEST_F(QtApplicationShellTest, WindowsShowHideAndAreForgottenWithTheirWidget)
{
    auto widget = std::make_unique<QWidget>();
    ApplicationWindow *window = shell.window(widget.get());
    EXPECT_FALSE(window->isVisible());

    window->makeKeyAndOrderFront();
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(window->isVisible());
    window->orderOut();
    EXPECT_FALSE(widget->isVisible());
    // Ordering out hides the widget; it must not be reported as minimised.
    EXPECT_FALSE(window->isMiniaturized());

    auto *child = new QWidget(widget.get());
    EXPECT_EQ(shell.window(child), nullptr) << "a child widget is no window";

    // Compares counts because the window pointer must not be used after its widget is gone. The
    // child is deleted with its parent, but it never counted as a window, so the number falls by
    // one, not two.
    const qsizetype before = shell.windows().size();
    widget.reset();
    EXPECT_EQ(shell.windows().size(), before - 1);
}

TEST_F(QtApplicationShellTest, PostsTheWindowNotifications)
{
    QWidget widget;
    widget.show();
    // Sent directly, so the test does not depend on the window system giving the widget focus.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&widget, &activate);
    ASSERT_EQ(posted(ApplicationNotifications::windowDidBecomeKey).size(), 1);
    // The sender is the widget itself, not the shell's ApplicationWindow for it.
    EXPECT_EQ(posted(ApplicationNotifications::windowDidBecomeKey).first().sender, &widget);

    widget.close();
    ASSERT_EQ(posted(ApplicationNotifications::windowWillClose).size(), 1);
    EXPECT_EQ(posted(ApplicationNotifications::windowWillClose).first().sender, &widget);

    // The widget is shown and closed a second time after the stop, so a count still at 1 means
    // that the second close was not posted.
    shell.stop();
    widget.show();
    widget.close();
    EXPECT_EQ(posted(ApplicationNotifications::windowWillClose).size(), 1) << "a stopped shell posts nothing";
}

TEST_F(QtApplicationShellTest, PostsAMenuChangeForEachChangedItemOfAMenu)
{
    QMenuBar bar;
    QMenu *menu = bar.addMenu(QStringLiteral("File"));
    // Adding the menu to the bar has already posted at least one change, so the later counts are
    // measured from here.
    const qsizetype before = posted(ApplicationNotifications::menuDidChangeItem).size();
    EXPECT_GE(before, 1) << "the menu bar gained an item";
    QAction *action = menu->addAction(QStringLiteral("Open"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    menu->removeAction(action);
    const auto changes = posted(ApplicationNotifications::menuDidChangeItem);
    // One change each for adding the action, giving it a shortcut and removing it: if before is 1,
    // the total is 4.
    ASSERT_EQ(changes.size(), before + 3);
    EXPECT_EQ(changes.last().sender, menu);

    // A plain widget also receives Qt's event for an added action, but it is not a menu, so the
    // count stays where it was.
    QWidget plain;
    plain.addAction(new QAction(QStringLiteral("Not a menu"), &plain));
    EXPECT_EQ(posted(ApplicationNotifications::menuDidChangeItem).size(), before + 3);
}

TEST_F(QtApplicationShellTest, KeepsTheActivationPolicy)
{
    shell.setActivationPolicy(Platform::ActivationPolicy::accessory);
    // Counted after the first call, so the test does not depend on which policy the shell began
    // with. Setting the same policy again adds nothing; a different one adds exactly one.
    const int changes = shell.activationPolicyChanges();
    shell.setActivationPolicy(Platform::ActivationPolicy::accessory);
    EXPECT_EQ(shell.activationPolicyChanges(), changes);
    shell.setActivationPolicy(Platform::ActivationPolicy::regular);
    EXPECT_EQ(shell.activationPolicy(), Platform::ActivationPolicy::regular);
    EXPECT_EQ(shell.activationPolicyChanges(), changes + 1);
}

TEST_F(QtApplicationShellTest, TerminateQuitsOnceTheDelegateReplies)
{
    storeRunningSettings();
    AppController &app = controller();
    app.start(false);
    QList<int> quits;
    // Records the exit code instead of ending the process. The list shows both whether a quit
    // happened and how often.
    shell.quitApplication = [&](int code) { quits << code; };
    // Termination goes through the delegate, so the controller must be linked to it before the
    // request is made.
    ASSERT_EQ(delegate.appController(), &app);

    shell.terminate();
    shell.terminate(); // a second request once the first was answered starts nothing more
    scheduler.runUntilIdle();
    // A single zero: two requests led to one quit, with a success code.
    EXPECT_EQ(quits, QList<int>{0});
    EXPECT_TRUE(app.isTerminating.value());
}

TEST_F(QtApplicationShellTest, TerminateDoesNothingWhileTheRecorderIsBusy)
{
    auto recorder = std::make_shared<ScriptedRecorder>();
    recorder->busy = true;
    // Links the scripted recorder without a controller, so the busy flag is what decides the
    // outcome here.
    delegate.link(recorder, nullptr);
    QList<int> quits;
    shell.quitApplication = [&](int code) { quits << code; };

    shell.terminate();
    scheduler.runUntilIdle();
    EXPECT_TRUE(quits.isEmpty());
    // The refused request is dropped, not kept waiting, so the recorder becoming free does not
    // quit by itself; it takes the new terminate() below.
    EXPECT_FALSE(delegate.isTerminationPending());

    recorder->busy = false;
    shell.terminate();
    scheduler.runUntilIdle();
    EXPECT_EQ(quits, QList<int>{0});
}

} // namespace
