/*
 * Checks how waits noted on the main thread become a short report: function signatures are cut to
 * names, waits are summed under those names and handed out once, and the totals are rendered as
 * text within a length limit. The summing relies on the shortening, since two signatures merge
 * when they shorten to the same name.
 */
#include "Shared/MainThreadWaits.h"

#include <gtest/gtest.h>

#include <thread>

namespace Vorazar {
namespace {

TEST(MainThreadWaitsTest, NamesAreTheFunctionsWithoutReturnTypeNamespaceOrParameters)
{
    // The harder rows are a return type with spaces and nested templates, which must not end up in
    // the name, and a lambda, which goes by its enclosing function. A nested class such as Impl
    // stays.
    const struct {
        const char *given;
        const char *name;
    } cases[] = {
        {"void Vorazar::X11ClientKeyGrabs::refresh()", "X11ClientKeyGrabs::refresh"},
        {"std::optional<bool> Vorazar::X11DesktopWindowManager::windowManagerRuns()",
         "X11DesktopWindowManager::windowManagerRuns"},
        {"Vorazar::X11Result<std::vector<unsigned int> > Vorazar::X11ClientList::listed(xcb_atom_t) const",
         "X11ClientList::listed"},
        {"Vorazar::X11Settled Vorazar::sendAndSettle(Vorazar::X11Connection&, xcb_window_t, bool)", "sendAndSettle"},
        {"Vorazar::X11Accessibility::Impl::activate(xcb_window_t)::<lambda()>", "X11Accessibility::Impl::activate"},
        {"Vorazar::{anonymous}::readOne(int)", "readOne"},
        {"ourOwnName", "ourOwnName"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MainThreadWaits::shortName(c.given), QString::fromLatin1(c.name)) << c.given;
}

TEST(MainThreadWaitsTest, TakeAddsUpEachFunctionsWaitsLongestFirstAndForgetsThem)
{
    MainThreadWaits waits;
    static const char refresh[] = "void Vorazar::X11ClientKeyGrabs::refresh()";
    static const char settle[] = "Vorazar::X11Settled Vorazar::sendAndSettle()";
    // Two places in one function (another line, another lambda) are one name.
    static const char settleLambda[] = "Vorazar::sendAndSettle()::<lambda()>";
    waits.note(refresh, 0.02);
    waits.note(refresh, 0.03);
    waits.note(settle, 0.1);
    waits.note(settleLambda, 0.01);
    // A null name is dropped; counted, its 5 seconds would top the list.
    waits.note(nullptr, 5.0);
    // Joined before take(), so the 9 seconds are absent because of their thread, not because of
    // timing.
    std::thread([&] { waits.note(refresh, 9.0); }).join(); // another thread's wait is not the main thread's

    const auto taken = waits.take();
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken[0].what, QStringLiteral("sendAndSettle"));
    EXPECT_NEAR(taken[0].seconds, 0.11, 1e-9);
    EXPECT_EQ(taken[0].count, 2);
    EXPECT_EQ(taken[1].what, QStringLiteral("X11ClientKeyGrabs::refresh"));
    EXPECT_NEAR(taken[1].seconds, 0.05, 1e-9);
    EXPECT_EQ(taken[1].count, 2);
    EXPECT_TRUE(waits.take().isEmpty()) << "taken once";
}

TEST(MainThreadWaitsTest, DescriptionKeepsWholeEntriesWithinItsLength)
{
    const QList<MainThreadWaits::Total> totals{{QStringLiteral("X11ClientKeyGrabs::refresh"), 0.6204, 48},
                                               {QStringLiteral("sendAndSettle"), 0.1, 1}};
    EXPECT_EQ(MainThreadWaits::describe(totals, 128),
              QStringLiteral("X11ClientKeyGrabs::refresh 620ms/48, sendAndSettle 100ms/1"));
    // Both entries need 58 characters and the first alone 35, so at 40 the second goes whole,
    // separator included.
    EXPECT_EQ(MainThreadWaits::describe(totals, 40), QStringLiteral("X11ClientKeyGrabs::refresh 620ms/48"));
    EXPECT_EQ(MainThreadWaits::describe(totals, 10), QStringLiteral("X11ClientK")) << "the longest, cut";
    EXPECT_EQ(MainThreadWaits::describe({}, 128), QStringLiteral("none"));
}

} // namespace
} // namespace Vorazar
