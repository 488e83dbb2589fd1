/*
 * Runs one X11DesktopClients through a series of client lists, each judged against the list taken
 * before it. added() names the windows the earlier list lacked; take() then gets the same list
 * with those of them that proved to be desktop windows, and tells whether the desktop windows
 * changed. The object is shared by all the steps, so moving or removing one changes what the later
 * ones must expect.
 */
#include "Platform/X11/X11Backdrop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vorazar;

namespace {

constexpr xcb_window_t desktopWindow = 10, editor = 20, terminal = 30, secondDesktop = 40;

} // namespace

// A client list after another: only the windows it adds are asked about, and the backdrop is
// read again only when a desktop window came or went.
TEST(X11DesktopClientsTest, OnlyAddedWindowsAreAskedAndOnlyDesktopWindowsCount)
{
    X11DesktopClients clients;
    const std::vector<xcb_window_t> first{desktopWindow, editor, editor, terminal};
    EXPECT_EQ(clients.added(first), (std::vector<xcb_window_t>{desktopWindow, editor, terminal})) << "each once";
    EXPECT_TRUE(clients.take(first, std::vector<xcb_window_t>{desktopWindow})) << "a desktop window came";

    struct Step {
        std::string name;
        std::vector<xcb_window_t> list;
        std::vector<xcb_window_t> asked;
        std::vector<xcb_window_t> desktops; // of those asked
        bool changed;
    };
    // A desktop window is asked about once and then remembered: with 10 and 40 known, the list
    // {30, 20, 40} asks nothing, yet reports a change because 10 is gone.
    const Step steps[] = {
        {"the same list again", {desktopWindow, editor, terminal}, {}, {}, false},
        {"a window unmapped", {desktopWindow, editor}, {}, {}, false},
        {"mapped again", {desktopWindow, editor, terminal}, {terminal}, {}, false},
        {"restacked", {terminal, editor, desktopWindow}, {}, {}, false},
        {"a second desktop window",
         {terminal, editor, desktopWindow, secondDesktop},
         {secondDesktop},
         {secondDesktop},
         true},
        {"the first desktop window gone", {terminal, editor, secondDesktop}, {}, {}, true},
        {"no window manager's list", {}, {}, {}, true},
        {"nothing to lose", {}, {}, {}, false},
        {"all back, none a desktop", {editor, terminal}, {editor, terminal}, {}, false},
    };
    for (const Step &step : steps) {
        // Must come before take(): once a list is taken, its windows are no longer new.
        EXPECT_EQ(clients.added(step.list), step.asked) << step.name;
        EXPECT_EQ(clients.take(step.list, step.desktops), step.changed) << step.name;
    }
}
