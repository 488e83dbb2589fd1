/*
 * Checks QtLocalWindowFrames against a real QWindow, looking it up by its native number and
 * converting between Qt's top-left origin and Cocoa's bottom-left one.
 */
#include "Core/Accessibility/QtLocalWindowFrames.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

using namespace Vorazar;

namespace {

TEST(QtLocalWindowFramesTest, FindsOurWindowByItsNumberAndMovesItInTheCocoaSpace)
{
    ASSERT_TRUE(qGuiApp);
    QtLocalWindowFrames frames;
    const double height = QGuiApplication::primaryScreen()->geometry().height();
    EXPECT_EQ(frames.primaryDisplayHeight(), height);

    QWindow window;
    window.setGeometry(100, 200, 300, 150);
    window.create();
    const auto number = std::uint32_t(window.winId());

    // The outer frame: the platform's decorations included.
    const QRect outer = window.frameGeometry();
    // QRect::bottom() is y + height - 1, hence the extra 1: an outer frame at y 200, 150 high, has
    // bottom 349 and Cocoa y height - 350.
    EXPECT_EQ(frames.frame(number),
              std::optional<Rect>(Rect(outer.x(), height - outer.bottom() - 1, outer.width(), outer.height())));
    EXPECT_EQ(frames.frame(number + 1), std::nullopt);

    frames.setFrame(number, {40, height - 300, 500, 250}); // accessibility (40, 50, 500, 250)
    // Lets the platform's move and resize events arrive before Qt's own frame is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.frameGeometry(), QRect(40, 50, 500, 250));
    EXPECT_EQ(frames.frame(number), std::optional<Rect>(Rect(40, height - 300, 500, 250)));
}

} // namespace
