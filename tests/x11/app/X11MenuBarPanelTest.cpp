#include "x11/app/X11AppWindowFixture.h"

#include "App/MenuBarContentView.h"
#include "App/MenuBarExtra.h"
#include "Features/Layouts/Views/LayoutGrid.h"
#include "Features/Layouts/Views/MenuGlyphButton.h"

#include <QPushButton>

using namespace Vorazar;

namespace {

class X11MenuBarPanelTest : public X11AppWindowFixture {};

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

TEST_F(X11MenuBarPanelTest, TheLauncherOpensThePanelWhoseButtonsArrangeTheXterm)
{
    const QList<Rect> monitors = desktop().monitors();
    ASSERT_EQ(monitors.size(), 2);
    auto term = desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+200+300")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop().waitUntil([&] { return activeWindow() == term->window; }));

    MenuBarExtra extra(*controller, false, {}, MenuBarExtra::Host::launcherWindow, &platform->keyboardLayout());
    extra.start();
    ASSERT_TRUE(runUntil([&] { return extra.launcher()->isVisible() && extra.launcher()->isActiveWindow() == false; }));
    runUntil([] { return false; }, std::chrono::milliseconds(200));

    click(centreOf(extra.launcher()));
    ASSERT_TRUE(runUntil([&] { return extra.panel()->isVisible(); }));
    ASSERT_TRUE(runUntil([&] { return controller->menuTarget.value().has_value(); }))
        << "the xterm is the target";
    runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(activeWindow(), term->window) << "the panel never becomes the active window";

    click(centreOf(extra.panel()->layoutGrid()->button(WindowAction::leftHalf)));
    EXPECT_TRUE(runUntil([&] {
        const Rect frame = outerFrame(term->window);
        return std::abs(frame.minX() - monitors[0].minX()) < 16 && frame.width() > monitors[0].width() / 2 - 32;
    })) << desktop().describeWindows().toStdString();
    EXPECT_TRUE(extra.panel()->isVisible()) << "a layout keeps the panel open";

    click(centreOf(extra.panel()->workspaceButton(WindowAction::nextDisplay)));
    EXPECT_TRUE(runUntil([&] { return outerFrame(term->window).minX() >= monitors[1].minX(); }))
        << desktop().describeWindows().toStdString();
    EXPECT_EQ(activeWindow(), term->window);

    // Outside the panel and the launcher: the panel closes and so does the menu session.
    click(QPoint(monitors[0].minX() + 40, int(monitors[0].maxY()) - 40));
    EXPECT_TRUE(runUntil([&] { return !extra.panel()->isVisible(); }));
    EXPECT_FALSE(controller->windowManager().excludesOwnProcess());

    extra.stop();
    ASSERT_TRUE(desktop().killClient(*term));
}

} // namespace
