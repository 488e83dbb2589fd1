/*
 * Checks that dismissing hides the recorded window without destroying it, and does nothing without
 * a window.
 */
#include "Features/MenuBar/MenuBarWindowDismissal.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Vorazar;

namespace {

TEST(MenuBarWindowDismissalTest, HidesTheRecordedWindowAndForgetsAGoneOne)
{
    MenuBarWindowDismissal dismissal;
    dismissal.dismiss(); // before there is a window: nothing

    auto window = std::make_unique<QWidget>();
    window->show();
    dismissal.setWindow(window.get());
    dismissal.dismiss();
    EXPECT_FALSE(window->isVisible());
    dismissal.dismiss(); // already hidden: no effect
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(window.get(), nullptr) << "hidden, not closed or deleted";

    // The dismissal does not own the window: once the owner deletes it, window() must read null
    // and not dangle.
    window.reset();
    EXPECT_EQ(dismissal.window(), nullptr);
    dismissal.dismiss();
}

} // namespace
