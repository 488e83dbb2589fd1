#include "Core/Windows/WindowTransitionFixture.h"

#include "Platform/AXNames.h"

#include <QSet>

using namespace Vorazar;
using Mode = WindowVisibilityState::Mode;

namespace {

// No frontmost application; three applications: the editor with two windows, the viewer and the terminal with one each,
// and a window the user minimized before.
class VisibilityDesk : public Testing::WindowTransitionFixture {
public:
    void TestBody() override {}

    VisibilityDesk()
    {
        // The first application becomes frontmost; once it quits none is.
        SimApplication &launcher = addApplication("launcher");
        editor = &addApplication("editor");
        viewer = &addApplication("viewer");
        terminal = &addApplication("terminal");
        editorOne = &editor->addWindow({.title = "One", .frame = {100, 100, 400, 300}});
        editorTwo = &editor->addWindow({.title = "Two", .frame = {150, 150, 400, 300}});
        viewerWindow = &viewer->addWindow({.title = "View", .frame = {200, 200, 400, 300}});
        terminalWindow = &terminal->addWindow({.title = "Shell", .frame = {250, 250, 400, 300}});
        userMinimized = &terminal->addWindow({.title = "Old", .frame = {300, 300, 400, 300}, .minimized = true});
        launcher.terminate();
    }

    // The titles of the windows minimized now.
    QSet<QString> minimized() const
    {
        QSet<QString> titles;
        for (const SimApplication *application : {editor, viewer, terminal})
            for (const SimWindow *window : application->windows())
                if (window->isMinimized())
                    titles << window->title();
        return titles;
    }

    // Windows by element, in the order the log shows them for a kind of call and attribute.
    QStringList logged(SimCall call, const QString &attribute) const
    {
        QStringList titles;
        for (const SimCallRecord &record : desktop.accessibilityLog()) {
            if (record.call != call || !record.attributes.contains(attribute))
                continue;
            for (const SimApplication *application : {editor, viewer, terminal})
                for (const SimWindow *window : application->windows())
                    if (window->handle() == record.element)
                        titles << window->title();
        }
        return titles;
    }

    SimApplication *editor = nullptr;
    SimApplication *viewer = nullptr;
    SimApplication *terminal = nullptr;
    SimWindow *editorOne = nullptr;
    SimWindow *editorTwo = nullptr;
    SimWindow *viewerWindow = nullptr;
    SimWindow *terminalWindow = nullptr;
    SimWindow *userMinimized = nullptr;

    using WindowTransitionFixture::desktop;
    using WindowTransitionFixture::events;
    using WindowTransitionFixture::service;
};

// One press of a toggle: hide all, or hide others for an owner (none: no frontmost application).
struct Press {
    enum { all, others } command;
    const char *owner = nullptr; // "editor", "viewer" or none
};

struct ToggleCase {
    const char *name;
    QList<Press> presses;
    // After the last press.
    QSet<QString> minimized;
    QString status;
    Mode::Kind mode;
};

// Every row of both toggle tables. The mode changes before any window is touched; the user's own
// minimized window is never listed, so it stays minimized.
TEST(WindowVisibilityCommandsTest, ToggleTables)
{
    const QSet<QString> everything{"One", "Two", "View", "Shell", "Old"};
    const QList<ToggleCase> cases{
        {"hide all", {{Press::all}}, everything, "Hidden all windows", Mode::Kind::all},
        {"hide all twice restores", {{Press::all}, {Press::all}}, {"Old"}, "Restored all windows", Mode::Kind::none},
        {"hide others",
         {{Press::others, "editor"}},
         {"View", "Shell", "Old"},
         "Focused current app",
         Mode::Kind::others},
        {"hide others twice restores",
         {{Press::others, "editor"}, {Press::others, "editor"}},
         {"Old"},
         "Restored other windows",
         Mode::Kind::none},
        {"others of another owner",
         {{Press::others, "editor"}, {Press::others, "viewer"}},
         {"One", "Two", "Shell", "Old"},
         "Focused current app",
         Mode::Kind::others},
        {"others without an owner restores",
         {{Press::others, "editor"}, {Press::others}},
         {"Old"},
         "Restored other windows",
         Mode::Kind::none},
        {"all without an owner restores",
         {{Press::all}, {Press::others}},
         {"Old"},
         "Restored all windows",
         Mode::Kind::none},
        {"no owner and nothing hidden", {{Press::others}}, {"Old"}, "No frontmost app", Mode::Kind::none},
        {"all while others are hidden",
         {{Press::others, "editor"}, {Press::all}},
         everything,
         "Hidden all windows",
         Mode::Kind::all},
        {"others while all are hidden",
         {{Press::all}, {Press::others, "viewer"}},
         {"One", "Two", "Shell", "Old"},
         "Focused current app",
         Mode::Kind::others},
    };
    for (const ToggleCase &c : cases) {
        SCOPED_TRACE(c.name);
        VisibilityDesk desk;
        WindowManagerService &s = desk.service();
        for (const Press &press : c.presses) {
            std::optional<std::int32_t> owner;
            if (press.owner)
                owner = (QStringLiteral("editor") == press.owner ? desk.editor : desk.viewer)->processIdentifier();
            s.setPreferredTargetProcessIdentifier(owner);
            const WindowAction action = press.command == Press::all ? WindowAction::hideAll : WindowAction::hideOthers;
            EXPECT_TRUE(s.perform(action, WindowTransitionFallbackMode::sampledAX));
        }
        EXPECT_EQ(desk.minimized(), c.minimized);
        EXPECT_EQ(s.lastActionDescription().value(), c.status);
        EXPECT_EQ(s.visibilityState().mode.kind, c.mode);
        for (const IssueDemoEvent &event : desk.events)
            EXPECT_TRUE(event.name == "action_requested" || event.name == "action_finished")
                << event.name.toStdString();
    }
}

// Hide-others keeps the application as the window switcher shows it: every process whose windows
// carry its name (xterm runs one process a window). The toggle pressed from another of its
// processes gives the others back.
TEST(WindowVisibilityCommandsTest, OthersKeepEveryProcessOfTheApplication)
{
    VisibilityDesk desk;
    SimApplication &secondTerminal = desk.desktop.addApplication(QStringLiteral("com.example.terminal"));
    SimWindow &secondShell = secondTerminal.addWindow({.title = "Shell 2", .frame = {350, 350, 400, 300}});
    WindowManagerService &s = desk.service();

    s.setPreferredTargetProcessIdentifier(desk.terminal->processIdentifier());
    EXPECT_TRUE(s.perform(WindowAction::hideOthers, WindowTransitionFallbackMode::sampledAX));
    EXPECT_EQ(desk.minimized(), (QSet<QString>{"One", "Two", "View", "Old"}));
    EXPECT_FALSE(secondShell.isMinimized());

    s.setPreferredTargetProcessIdentifier(secondTerminal.processIdentifier());
    EXPECT_TRUE(s.perform(WindowAction::hideOthers, WindowTransitionFallbackMode::sampledAX));
    EXPECT_EQ(desk.minimized(), QSet<QString>{"Old"});
    EXPECT_EQ(s.lastActionDescription().value(), "Restored other windows");
    EXPECT_EQ(s.visibilityState().mode.kind, Mode::Kind::none);
}

// Restoring walks the list backwards, un-minimizing and raising each window, so that the first
// listed ends on top; hiding minimized them in list order.
TEST(WindowVisibilityCommandsTest, RestoreLeavesTheFirstListedOnTop)
{
    VisibilityDesk desk;
    WindowManagerService &s = desk.service();
    EXPECT_TRUE(s.toggleHideAll());
    const QStringList hidden = desk.logged(SimCall::write, Platform::AXName::minimized);
    ASSERT_EQ(hidden.size(), 4);
    desk.desktop.clearAccessibilityLog();

    EXPECT_TRUE(s.toggleHideAll());

    QStringList reversed(hidden.crbegin(), hidden.crend());
    EXPECT_EQ(desk.logged(SimCall::write, Platform::AXName::minimized), reversed);
    EXPECT_EQ(desk.logged(SimCall::action, Platform::AXName::raiseAction), reversed);
}

// Without Accessibility the toggles change the mode and show their status, hide nothing and
// answer true; the next press restores an empty list.
TEST(WindowVisibilityCommandsTest, WithoutAccessibilityOnlyTheModeChanges)
{
    VisibilityDesk desk;
    WindowManagerService &s = desk.service();
    desk.desktop.setAccessibilityTrusted(false);
    EXPECT_TRUE(s.toggleHideAll());
    EXPECT_EQ(s.lastActionDescription().value(), "Hidden all windows");
    EXPECT_EQ(s.visibilityState().mode, Mode::all());
    EXPECT_EQ(desk.minimized(), QSet<QString>{"Old"});

    desk.desktop.setAccessibilityTrusted(true);
    EXPECT_TRUE(s.toggleHideAll());
    EXPECT_EQ(s.lastActionDescription().value(), "Restored all windows");
    EXPECT_EQ(s.visibilityState().mode, Mode::none());
    EXPECT_TRUE(desk.logged(SimCall::write, Platform::AXName::minimized).isEmpty());
}

// Full-screen windows are never minimized; one whose full-screen state cannot be read is.
TEST(WindowVisibilityCommandsTest, FullScreenWindowsStay)
{
    VisibilityDesk desk;
    SimWindow &full = desk.viewer->addWindow({.title = "Full", .fullScreen = true});
    SimWindow &unreadable = desk.viewer->addWindow({.title = "Unreadable"});
    SimWindow &elementless = desk.viewer->addWindow({.title = "Elementless", .accessible = false});
    unreadable.addFault({.call = SimCall::any,
                         .attribute = Platform::AXName::fullScreen,
                         .error = Platform::AXError::cannotComplete,
                         .times = SimFault::always});
    WindowManagerService &s = desk.service();

    EXPECT_TRUE(s.toggleHideOthers(desk.editor->processIdentifier()));
    EXPECT_FALSE(full.isMinimized());
    EXPECT_TRUE(unreadable.isMinimized());
    EXPECT_FALSE(elementless.isMinimized());

    const auto descriptorOf = [&](const SimWindow &window) {
        for (const WindowDescriptor &descriptor : s.windows(desk.viewer->processIdentifier(), true, false))
            if (descriptor.title == window.title())
                return descriptor;
        return WindowDescriptor{};
    };
    EXPECT_FALSE(s.minimize(descriptorOf(full)));
    EXPECT_FALSE(full.isMinimized());
    // The window server lists it, accessibility does not: there is no element to minimize.
    WindowDescriptor withoutElement;
    withoutElement.id = WindowDescriptor::identifier(desk.viewer->processIdentifier(), elementless.windowNumber());
    withoutElement.processIdentifier = desk.viewer->processIdentifier();
    withoutElement.windowID = elementless.windowNumber();
    withoutElement.title = elementless.title();
    EXPECT_FALSE(s.minimize(withoutElement));
    EXPECT_FALSE(elementless.isMinimized());
}

TEST(WindowVisibilityCommandsTest, CloseMinimizeAndQuit)
{
    VisibilityDesk desk;
    SimWindow &untitled = desk.editor->addWindow({.title = "", .frame = {50, 50, 300, 200}});
    WindowManagerService &s = desk.service();
    const auto descriptor = [&](const SimWindow &window) {
        for (const WindowDescriptor &each : s.windows(desk.editor->processIdentifier(), true, false))
            if (each.windowID == window.windowNumber())
                return each;
        return WindowDescriptor{};
    };

    EXPECT_TRUE(s.close(descriptor(untitled)));
    EXPECT_TRUE(untitled.isClosed());
    EXPECT_EQ(s.lastActionDescription().value(), "Closed Untitled Window");
    ASSERT_FALSE(desk.events.isEmpty());
    EXPECT_EQ(desk.events.last().name, "window_closed");
    EXPECT_EQ(desk.events.last().details.value("app"), "com.example.editor");
    EXPECT_EQ(desk.events.last().details.value("window_id"), QString::number(untitled.windowNumber()));

    EXPECT_TRUE(s.minimize(descriptor(*desk.editorOne)));
    EXPECT_TRUE(desk.editorOne->isMinimized());
    EXPECT_EQ(s.lastActionDescription().value(), "Minimized One");
    EXPECT_EQ(desk.events.last().name, "window_minimized");

    // Refused: false, no status, no event.
    const WindowDescriptor editorTwo = descriptor(*desk.editorTwo);
    desk.editor->state().refusesTermination = true;
    const qsizetype eventsBefore = desk.events.size();
    EXPECT_FALSE(s.quitApplication(editorTwo));
    EXPECT_FALSE(desk.editor->isTerminated());
    EXPECT_EQ(s.lastActionDescription().value(), "Minimized One");
    EXPECT_EQ(desk.events.size(), eventsBefore);

    desk.editor->state().refusesTermination = false;
    EXPECT_TRUE(s.quitApplication(editorTwo));
    EXPECT_TRUE(desk.editor->isTerminated());
    EXPECT_EQ(s.lastActionDescription().value(), "Quit Editor");
    EXPECT_EQ(desk.events.last().name, "application_quit");
    EXPECT_EQ(desk.events.last().details.value("app"), "com.example.editor");
    // Gone now: false again, nothing recorded.
    EXPECT_FALSE(s.quitApplication(editorTwo));
    EXPECT_FALSE(s.close(editorTwo));
    EXPECT_EQ(desk.events.size(), eventsBefore + 1);
}

// The Dock flick minimizes every minimizable window of the application; with nothing to minimize
// a running application still gets its status and an event counting 0.
TEST(WindowVisibilityCommandsTest, DockFlick)
{
    VisibilityDesk desk;
    SimApplication &empty = desk.desktop.addApplication(QStringLiteral("com.example.empty"));
    WindowManagerService &s = desk.service();

    EXPECT_TRUE(s.hasMinimizableVisibleWindows(desk.editor->processIdentifier()));
    s.minimizeWindows(desk.editor->processIdentifier());
    EXPECT_TRUE(desk.editorOne->isMinimized());
    EXPECT_TRUE(desk.editorTwo->isMinimized());
    EXPECT_EQ(s.lastActionDescription().value(), "Minimized Editor windows");
    EXPECT_EQ(desk.events.last().details.value("window_count"), "2");
    EXPECT_FALSE(s.hasMinimizableVisibleWindows(desk.editor->processIdentifier()));

    EXPECT_FALSE(s.hasMinimizableVisibleWindows(empty.processIdentifier()));
    s.minimizeWindows(empty.processIdentifier());
    EXPECT_EQ(s.lastActionDescription().value(), "Minimized Empty windows");
    EXPECT_EQ(desk.events.last().name, "dock_flick_minimized");
    EXPECT_EQ(desk.events.last().details.value("app"), "com.example.empty");
    EXPECT_EQ(desk.events.last().details.value("window_count"), "0");

    // Not running: nothing to say.
    const qsizetype eventsBefore = desk.events.size();
    s.minimizeWindows(9999);
    EXPECT_EQ(desk.events.size(), eventsBefore);
}

} // namespace
