/*
 * Checks how X11ClientList reads clients from an X server: the managed ones in adoption order, the
 * stacking from front to back, and single windows by id. Real xclock and xterm clients serve where
 * the window manager has to take part. Bare windows made by the fixture serve where a test needs
 * exact property bytes or an id that has gone stale.
 */
#include "Platform/X11/X11ClientList.h"

#include "x11/X11BackendFixture.h"

#include <gtest/gtest.h>

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstring>

using namespace Vorazar;

namespace {

class X11ClientListTest : public X11BackendFixture {
protected:
    // The window is never mapped, so the window manager neither adopts nor decorates it and it
    // keeps exactly the frame given. Waiting for the checked request means the id is usable on the
    // server on return.
    xcb_window_t createWindow(Rect frame)
    {
        xcb_connection_t *c = connection().xcb();
        const xcb_window_t window = xcb_generate_id(c);
        auto created = connection().check(
            xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, window, connection().root(), int16_t(frame.minX()),
                                      int16_t(frame.minY()), uint16_t(frame.width()), uint16_t(frame.height()), 0,
                                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr));
        EXPECT_TRUE(created) << created.error().description().toStdString();
        return window;
    }

    // Hides the base fixture's longer overload of the same name. With format 8 the count is in
    // bytes, so zero bytes inside the value reach the server too.
    void setProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const QByteArray &value)
    {
        auto set =
            connection().check(xcb_change_property_checked(connection().xcb(), XCB_PROP_MODE_REPLACE, window, property,
                                                           type, 8, uint32_t(value.size()), value.constData()));
        ASSERT_TRUE(set) << set.error().description().toStdString();
    }
};

// The result points into the caller's list, so that list has to outlive it; null means the window
// is not listed.
const X11Client *find(const QList<X11Client> &clients, quint32 window)
{
    auto it = std::find_if(clients.begin(), clients.end(), [&](const X11Client &c) { return c.window == window; });
    return it == clients.end() ? nullptr : &*it;
}

TEST_F(X11ClientListTest, listsAManagedXclockWithItsOuterFrame)
{
    const Rect asked{300, 200, 200, 150};
    auto clock = desktop.startXclock(asked);
    ASSERT_TRUE(clock) << clock.error().toStdString();

    auto clients = X11ClientList(connection()).managedClients();
    ASSERT_TRUE(clients) << clients.error().description().toStdString();
    const X11Client *client = find(*clients, clock->window);
    ASSERT_NE(client, nullptr) << "xclock not among the managed clients";

    EXPECT_EQ(client->windowClass, QStringLiteral("XClock"));
    EXPECT_EQ(client->instanceName, QStringLiteral("xclock"));
    EXPECT_EQ(client->title, QStringLiteral("xclock"));
    EXPECT_EQ(client->pid, clock->pid);

    // The client is the size asked for; openbox (NorthWest gravity) puts the frame's top left
    // where -geometry asked.
    EXPECT_EQ(client->clientFrame.size, asked.size);
    EXPECT_EQ(client->outerFrame.origin, asked.origin);

    const X11FrameExtents &e = client->frameExtents;
    EXPECT_GT(e.top, 0) << "openbox draws a title bar";
    // With extents of 1 left, 1 right, 20 top and 5 bottom, a 200x150 client at (301, 220) gives a
    // 202x175 frame at (300, 200).
    const Rect expanded{client->clientFrame.minX() - e.left, client->clientFrame.minY() - e.top,
                        client->clientFrame.width() + e.left + e.right,
                        client->clientFrame.height() + e.top + e.bottom};
    EXPECT_EQ(client->outerFrame, expanded);
    EXPECT_EQ(client->outerFrame, serverOuterFrame(clock->window));
}

TEST_F(X11ClientListTest, ordersByAdoptionAndStackingFrontToBack)
{
    // The start order matters: the xclock is adopted first, so it leads the managed list, while
    // the later xterm leads the stacking.
    auto clock = desktop.startXclock({40, 40, 160, 160});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x10+100+100")});
    ASSERT_TRUE(term) << term.error().toStdString();

    X11ClientList list(connection());
    auto managed = list.managedClients();
    ASSERT_TRUE(managed);
    ASSERT_EQ(managed->size(), 2);
    EXPECT_EQ(managed->at(0).window, clock->window);
    EXPECT_EQ(managed->at(1).window, term->window);
    EXPECT_EQ(managed->at(1).windowClass, QStringLiteral("XTerm"));

    // The newest window is focused and on top.
    auto stacking = list.stackingFrontToBack();
    ASSERT_TRUE(stacking);
    ASSERT_EQ(stacking->size(), 2);
    EXPECT_EQ(stacking->at(0).window, term->window);
    EXPECT_EQ(stacking->at(1).window, clock->window);
}

TEST_F(X11ClientListTest, skipsWindowsThatVanished)
{
    auto clock = desktop.startXclock({40, 40, 160, 160});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    auto term = desktop.startXterm();
    ASSERT_TRUE(term) << term.error().toStdString();

    // Listed once, then gone: the window id is stale by the time it is read.
    const xcb_window_t ours = createWindow({0, 0, 50, 50});
    ASSERT_TRUE(connection().check(xcb_destroy_window_checked(connection().xcb(), ours)));
    ASSERT_TRUE(desktop.killClient(*term));

    X11ClientList list(connection());
    // The stale ids stand on both sides of the living one, so the read has to carry on after a
    // failure and also drop the last entry. The result is shorter than the input, and positions in
    // the two don't correspond.
    const quint32 windows[] = {term->window, clock->window, ours};
    const QList<X11Client> clients = list.read(windows);
    ASSERT_EQ(clients.size(), 1);
    EXPECT_EQ(clients.at(0).window, clock->window);
    EXPECT_FALSE(list.read(ours).has_value());
}

TEST_F(X11ClientListTest, decodesTitlesAndClassesAsTheirTypesSay)
{
    X11Connection &c = connection();
    const xcb_atom_t utf8 = c.ewmh()->UTF8_STRING;
    struct Case {
        const char *name;
        QByteArray netWmName; // UTF-8; empty means not set
        QByteArray wmName; // Latin-1; empty means not set
        QByteArray wmClass;
        QString title;
        QString instance;
        QString windowClass;
    };
    // WM_CLASS holds the instance and the class, each ended by a zero byte. The explicit lengths
    // keep those bytes, as QByteArray would otherwise stop at the first: "inst", zero, "Klass",
    // zero makes 11. The lone byte e9 is é in Latin-1 but not valid UTF-8, so the title shows
    // which decoding was used. An expected QString() matches an empty string as well as a null
    // one.
    const Case cases[] = {
        {"netWmNameWins", "Zürich ☂", "fallback", QByteArray("inst\0Klass\0", 11), QStringLiteral("Zürich ☂"),
         QStringLiteral("inst"), QStringLiteral("Klass")},
        {"wmNameIsLatin1",
         {},
         "Caf\xe9",
         QByteArray("a\0B\0", 4),
         QStringLiteral("Café"),
         QStringLiteral("a"),
         QStringLiteral("B")},
        {"nothingSet", {}, {}, {}, QString(), QString(), QString()},
        {"classWithoutTerminator",
         {},
         "t",
         QByteArray("only", 4),
         QStringLiteral("t"),
         QStringLiteral("only"),
         QString()},
    };
    // Each case gets a window of its own, so no property carries over from the case before.
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const xcb_window_t window = createWindow({10, 20, 30, 40});
        // An empty value leaves the property absent, which is not the same as setting it with zero
        // length.
        if (!testCase.netWmName.isEmpty())
            setProperty(window, c.ewmh()->_NET_WM_NAME, utf8, testCase.netWmName);
        if (!testCase.wmName.isEmpty())
            setProperty(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, testCase.wmName);
        if (!testCase.wmClass.isEmpty())
            setProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, testCase.wmClass);

        // Read by id, because an unmapped window is not among the managed clients.
        auto client = X11ClientList(c).read(window);
        ASSERT_TRUE(client.has_value());
        EXPECT_EQ(client->title, testCase.title);
        EXPECT_EQ(client->instanceName, testCase.instance);
        EXPECT_EQ(client->windowClass, testCase.windowClass);
        // Unmanaged and undecorated: the outer frame is the window itself.
        EXPECT_EQ(client->outerFrame, Rect(10, 20, 30, 40));
        // No case sets a process id on its window, and a missing one reads as 0.
        EXPECT_EQ(client->pid, 0);
    }
}

} // namespace
