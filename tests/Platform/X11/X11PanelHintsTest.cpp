/*
 * Checks how a tint2 panel is found to hide itself: which config file its arguments select, what
 * that file's text says, and whether a process id is tint2 at all. The first two are tested on
 * plain strings, so no panel has to run.
 */
#include "Platform/X11/X11PanelHints.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace Vorazar {
namespace {

TEST(X11PanelHintsTest, Tint2HidesWhenItsLastAutohideIsANonZeroNumber)
{
    // The key must match whole, so autohide_height = 2 does not count, and a later line overrides
    // an earlier one: 1 followed by 0 means no hiding.
    const struct {
        const char *config;
        bool hides;
    } cases[] = {
        {"panel_size = 100% 32\nautohide = 1\nautohide_show_timeout = 0.3\n", true},
        {"autohide=2", true},
        {"  autohide   =   0  \n", false},
        {"# autohide = 1\n", false},
        {"autohide_height = 2\nstrut_policy = minimum\n", false},
        {"autohide = 1\nautohide = 0\n", false},
        {"autohide = yes\n", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tint2ConfigAutoHides(c.config), c.hides) << c.config;
}

TEST(X11PanelHintsTest, Tint2ReadsItsDashCFileElseItsXdgConfig)
{
    EXPECT_EQ(tint2ConfigPath({QStringLiteral("-c"), QStringLiteral("/etc/panel.rc")}, QStringLiteral("/proc/7/cwd"),
                              QStringLiteral("/home/u/.config")),
              QStringLiteral("/etc/panel.rc"));
    // A relative path is resolved against the panel's working directory, not the caller's.
    EXPECT_EQ(tint2ConfigPath({QStringLiteral("-c"), QStringLiteral("panel.rc")}, QStringLiteral("/proc/7/cwd"),
                              QStringLiteral("/home/u/.config")),
              QStringLiteral("/proc/7/cwd/panel.rc"));
    EXPECT_EQ(tint2ConfigPath({}, QStringLiteral("/proc/7/cwd"), QStringLiteral("/home/u/.config")),
              QStringLiteral("/home/u/.config/tint2/tint2rc"));
    // A -c with nothing after it falls back to the XDG config.
    EXPECT_EQ(tint2ConfigPath({QStringLiteral("-c")}, QStringLiteral("/proc/7/cwd"), QStringLiteral("/home/u/.config")),
              QStringLiteral("/home/u/.config/tint2/tint2rc"));
}

TEST(X11PanelHintsTest, OnlyATint2ProcessIsAsked)
{
    // A live process, so the answer has to come from which program it is, not from a failed
    // lookup.
    EXPECT_FALSE(tint2AutoHides(::getpid())) << "the test program is no tint2";
    EXPECT_FALSE(tint2AutoHides(0));
    EXPECT_FALSE(tint2AutoHides(-1));
}

} // namespace
} // namespace Vorazar
