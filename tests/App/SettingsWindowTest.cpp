#include "ApplicationShellFixture.h"

#include "App/AppVariant.h"
#include "App/SettingsRootView.h"
#include "App/SettingsWindow.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QUuid>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class SettingsWindowTest : public ApplicationShellFixture {};

TEST_F(SettingsWindowTest, OpensAtItsDefaultSizeAndKeepsItsContentAboveTheMinimum)
{
    SettingsWindow window(AppVariant{}.applicationSupportName());
    auto *content = new SettingsRootView(controller(), false);
    window.setContent(content);
    window.show();

    EXPECT_EQ(window.size(), QSize(1240, 780));
    EXPECT_EQ(content->minimumSize(), QSize(860, 620));
    window.resize(400, 300);
    EXPECT_GE(content->width(), 860);
    EXPECT_GE(content->height(), 620);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vorazar"));
    EXPECT_EQ(window.applicationMenu()->title(), QStringLiteral("Vorazar"));
    EXPECT_EQ(SettingsWindow(AppVariant{true}.applicationSupportName()).windowTitle(), QStringLiteral("Vorazar Dev"));
}

TEST_F(SettingsWindowTest, ClosingHidesTheWindowAndKeepsIt)
{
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
