/*
 * Exercises the X connection wrapper against a private X server: opening, request errors, wait
 * accounting, atoms, properties and events. Apart from the test of opening, each test gets a fresh
 * desktop from the fixture and works through that desktop's own connection. Requests are made with
 * plain xcb calls on the wrapped connection, and their cookies go to the wrapper, which turns them
 * into a value or a typed error. The tests put their own properties on the root window, so they
 * need no client windows.
 */
#include "Platform/X11/X11Connection.h"

#include "Platform/X11/X11WindowState.h"
#include "Shared/MainThreadWaits.h"
#include "x11/X11TestDesktop.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Vorazar;

namespace {

class X11ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps GoogleTest from running the test body, so the tests can use
        // desktop.connection() without checking the start again.
        auto started = desktop.start();
        ASSERT_TRUE(started) << started.error().toStdString();
    }
    // With no window manager running, fewer other clients touch the root window whose properties
    // and events these tests read.
    X11TestDesktop desktop{{.windowManager = false}};
};

TEST(X11ConnectionOpenTest, refusesDisplaysThatCannotBeReached)
{
    struct Case {
        const char *name;
        X11ConnectionError error;
    };
    const Case cases[] = {
        {":65000", X11ConnectionError::connectionRefused},
        {"not a display", X11ConnectionError::invalidDisplayName},
    };
    for (const Case &testCase : cases) {
        // Adds the display name to any failure message, since both cases run through the same
        // assertions.
        SCOPED_TRACE(testCase.name);
        auto connection = X11Connection::connect(QString::fromLatin1(testCase.name));
        ASSERT_FALSE(connection);
        EXPECT_EQ(connection.error(), testCase.error);
        EXPECT_FALSE(description(connection.error()).isEmpty());
    }
}

TEST_F(X11ConnectionTest, reportsTheXErrorOfACheckedRequest)
{
    X11Connection &c = desktop.connection();
    // An id that no window has on this fresh desktop, so requests naming it fail on the server.
    const xcb_window_t missing = 0x00ffffff;
    // The checked form ties the error to this request's cookie. With the unchecked form the error
    // would turn up in the event queue instead.
    auto mapped = c.check(xcb_map_window_checked(c.xcb(), missing));
    ASSERT_FALSE(mapped);
    EXPECT_EQ(mapped.error().code, X11Error::badWindow);
    EXPECT_EQ(mapped.error().majorOpcode, XCB_MAP_WINDOW);
    EXPECT_EQ(mapped.error().resourceId, missing);
    EXPECT_TRUE(mapped.error().isWindowGone());

    // GetGeometry takes any drawable, so the server answers a missing id with BadDrawable rather
    // than the BadWindow seen above. isWindowGone() has to hold for both.
    auto geometry = c.reply(xcb_get_geometry(c.xcb(), missing), xcb_get_geometry_reply);
    ASSERT_FALSE(geometry);
    EXPECT_TRUE(geometry.error().isWindowGone());

    // The connection stays usable after errors.
    EXPECT_TRUE(c.sync());
}

// Round trips made by a function of ours, as a service's reads are.
void readTheRootTwice(X11Connection &c)
{
    (void)c.sync();
    (void)c.property32(c.root(), c.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
    (void)c.reply(xcb_get_geometry(c.xcb(), c.root()), xcb_get_geometry_reply);
}

// A batch read asked by a function of ours.
X11RootState readTheRootState(X11Connection &c, const X11Extensions &extensions)
{
    return X11StateReader(c, extensions).readRoot(X11RootField::activeWindow | X11RootField::stacking);
}

// Every round trip and event wait on the thread that noted nothing else is told by the function
// that made it, however the connection was asked, and a reader's by the function that asked it;
// another thread's on the same connection is not.
TEST_F(X11ConnectionTest, notesEachWaitOfTheOwningThreadByTheFunctionThatWaited)
{
    X11Connection &c = desktop.connection();
    // Probed before the noting begins, so its round trips stay out of the totals counted below.
    const X11Extensions extensions = X11Extensions::probe(c);
    auto waits = std::make_shared<MainThreadWaits>();
    c.noteWaitsIn(waits);
    readTheRootTwice(c);
    (void)c.waitForEvent(std::chrono::milliseconds(0));
    (void)readTheRootState(c, extensions);
    // Joined at once, so the two threads never use the connection at the same time and the other
    // thread's waits are over before the totals are taken.
    std::thread([&] { readTheRootTwice(c); }).join();
    c.noteWaitsIn(nullptr);
    (void)c.sync(); // noted nowhere

    const auto taken = waits->take();
    QStringList names;
    for (const auto &total : taken)
        names << total.what;
    // One total for each waiting function: readTheRootTwice, readTheRootState, and the test body
    // for its own waitForEvent. Even a wait with a zero timeout is noted.
    ASSERT_EQ(taken.size(), 3) << names.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("readTheRootState"))) << names.join(QStringLiteral(", ")).toStdString();
    const auto read = std::ranges::find(taken, QStringLiteral("readTheRootTwice"), &MainThreadWaits::Total::what);
    ASSERT_NE(read, taken.end()) << names.join(QStringLiteral(", ")).toStdString();
    // One call makes three round trips: the sync, the property read and the geometry reply. Had
    // the other thread's call been noted too, the count would be 6.
    EXPECT_EQ(read->count, 3);
    EXPECT_GE(read->seconds, 0.0);
    // GoogleTest builds the class name from the fixture, the test name and "_Test", so renaming
    // this test means changing this string as well.
    EXPECT_TRUE(names.contains(QStringLiteral("X11ConnectionTest_notesEachWaitOfTheOwningThreadByTheFunctionThatWaited_"
                                              "Test::TestBody")))
        << names.join(QStringLiteral(", ")).toStdString();
}

TEST_F(X11ConnectionTest, internsAtomsOnceAndNamesThem)
{
    X11Connection &c = desktop.connection();
    c.prefetchAtoms({"VORAZAR_TEST_A", "VORAZAR_TEST_B"});
    const xcb_atom_t a = c.atom("VORAZAR_TEST_A");
    EXPECT_NE(a, XCB_ATOM_NONE);
    // The server keeps one atom per name, so asking again must give the same number, and a
    // different name a different one.
    EXPECT_EQ(c.atom("VORAZAR_TEST_A"), a);
    EXPECT_NE(c.atom("VORAZAR_TEST_B"), a);
    EXPECT_EQ(c.atomName(a), QStringLiteral("VORAZAR_TEST_A"));
}

TEST_F(X11ConnectionTest, readsTypedPropertiesAndRefusesOtherTypes)
{
    X11Connection &c = desktop.connection();
    const xcb_atom_t property = c.atom("VORAZAR_TEST_CARDINALS");
    const uint32_t values[] = {1, 2, 3};
    // Waits for the server's verdict, so a refused write fails here and not as a puzzling read
    // below. The format is 32 bits and the length of 3 counts elements, not bytes.
    ASSERT_TRUE(c.check(xcb_change_property_checked(c.xcb(), XCB_PROP_MODE_REPLACE, c.root(), property,
                                                    XCB_ATOM_CARDINAL, 32, 3, values)));

    auto cardinals = c.property32(c.root(), property, XCB_ATOM_CARDINAL);
    ASSERT_TRUE(cardinals);
    EXPECT_EQ(*cardinals, (std::vector<uint32_t>{1, 2, 3}));

    // The property exists but holds cardinals. Asking for another type gives propertyMissing, so a
    // caller never receives values of a type it did not ask for.
    auto asWindows = c.property32(c.root(), property, XCB_ATOM_WINDOW);
    ASSERT_FALSE(asWindows);
    EXPECT_EQ(asWindows.error().kind, X11ErrorKind::propertyMissing);

    // An unset text property is a successful read with no value, so both layers are checked: the
    // call first, then the optional inside it.
    auto absent = c.textProperty(c.root(), c.atom("VORAZAR_TEST_UNSET"));
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->has_value());
}

TEST_F(X11ConnectionTest, waitsForEventsWithinATimeout)
{
    X11Connection &c = desktop.connection();
    // Nothing happens: the wait ends at its bound.
    while (c.pollEvent()) {}
    auto nothing = c.waitForEvent(std::chrono::milliseconds(50));
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().kind, X11ErrorKind::timedOut);

    // The harness selected property changes on the root: a change arrives as an event.
    const xcb_atom_t property = c.atom("VORAZAR_TEST_EVENT");
    const uint32_t value = 7;
    // xcb only buffers this request and no flush follows, so the wait below can succeed only if
    // the request is sent by then.
    xcb_change_property(c.xcb(), XCB_PROP_MODE_REPLACE, c.root(), property, XCB_ATOM_CARDINAL, 32, 1, &value);
    auto event = c.waitForEvent(std::chrono::seconds(5));
    ASSERT_TRUE(event);
    // Must be fatal: the cast below is valid only for a PropertyNotify event.
    ASSERT_EQ(x11EventType(**event), XCB_PROPERTY_NOTIFY);
    EXPECT_EQ(reinterpret_cast<xcb_property_notify_event_t *>(event->get())->atom, property);
}

} // namespace
