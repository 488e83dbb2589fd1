/*
 * Checks the settings window's geometry, titles and closing on a window that is really shown. The
 * first test puts a SettingsRootView built on the fixture's controller inside it, compares the
 * opening size with the screen's, then shrinks the window below its content so that it has to
 * scroll. The second closes and reshows a window without content.
 */
#include "ApplicationShellFixture.h"

#include "App/AppVariant.h"
#include "Features/Settings/Root/SettingsRootView.h"
#include "App/SettingsSectionContent.h"
#include "App/SettingsWindow.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QUuid>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class SettingsWindowTest : public ApplicationShellFixture {};

TEST_F(SettingsWindowTest, OpensAtItsDefaultSizeWithinTheScreenAndKeepsItsContentAboveTheMinimum)
{
    SettingsWindow window(AppVariant{}.applicationSupportName());
    auto *content = new SettingsRootView(settingsRootServices(controller(), false), false);
    window.setContent(content);
    window.show();

    // The test screen is smaller than the default size: the window fits its available area less
    // a frame, and so does its minimum.
    const QRect available = window.screen()->availableGeometry();
    // Room is what is left once the frame is taken off each side. With an available area of 1024
    // by 768 and a frame of 10 by 40 it is 1014 by 728, and boundedTo takes the smaller of each
    // side, so 1240 by 780 becomes 1014 by 728.
    const QSize room = available.size() - SettingsWindow::assumedFrame;
    EXPECT_EQ(window.size(), QSize(1240, 780).boundedTo(room));
    EXPECT_TRUE(available.contains(QRect(window.pos(), window.size() + SettingsWindow::assumedFrame)));
    EXPECT_LE(window.minimumWidth(), room.width());
    EXPECT_LE(window.minimumHeight(), room.height());
    EXPECT_EQ(content->minimumSize().width(), std::min(860, room.width()));
    EXPECT_LE(content->minimumSize().height(), 620);
    // Smaller than that the content keeps its size and scrolls.
    window.setMinimumSize(0, 0);
    // Takes effect only because the minimum was dropped to zero first; Qt holds a resize at the
    // window's minimum size.
    window.resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_GE(content->width(), content->minimumWidth());
    EXPECT_GE(content->height(), content->minimumHeight());
    EXPECT_GT(window.contentScroller().verticalScrollBar()->maximum(), 0);
    EXPECT_GT(window.contentScroller().horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vorazar"));
    EXPECT_EQ(window.applicationMenu()->title(), QStringLiteral("Vorazar"));
    EXPECT_EQ(SettingsWindow(AppVariant{true}.applicationSupportName()).windowTitle(), QStringLiteral("Vorazar Dev"));
}

TEST_F(SettingsWindowTest, ClosingHidesTheWindowAndKeepsIt)
{
    // QPointer turns null when its object is destroyed, which lets the check after the close tell
    // a hidden window from a deleted one.
    QPointer<SettingsWindow> window = new SettingsWindow(QStringLiteral("Vorazar"));
    window->show();
    EXPECT_TRUE(window->close());
    QCoreApplication::processEvents();
    ASSERT_TRUE(window) << "the window lives on";
    EXPECT_FALSE(window->isVisible());
    window->show();
    EXPECT_TRUE(window->isVisible());
    delete window;
}

} // namespace
