/*
 * Tests the reading of XSETTINGS in two steps: first the parser alone, on blobs built in memory,
 * then the reader against a live settings manager. In the fixture the manager and the reader have
 * separate connections, so what one publishes reaches the other through the server, and waitUntil
 * pumps the reader's events until it shows. Changes are counted from before start().
 */
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11XSettings.h"

#include "x11/X11PumpUntil.h"
#include "x11/X11SettingsManager.h"
#include "x11/X11TestDesktop.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using Testing::xsettingsBlob;

namespace {

TEST(XSettingsBlob, ReadsTheIntegersInEitherByteOrderAndStopsAtATruncation)
{
    using Integers = std::map<QString, std::int32_t>;
    const QByteArray little = xsettingsBlob({{"Gtk/EnableAnimations", 0}, {"Net/DoubleClickTime", 400}});
    EXPECT_EQ(xsettingsIntegers(little), (Integers{{"Gtk/EnableAnimations", 0}, {"Net/DoubleClickTime", 400}}));
    EXPECT_EQ(xsettingsIntegers(xsettingsBlob({{"Xft/DPI", -1}}, true)), (Integers{{"Xft/DPI", -1}}));
    // Two bytes less cut into the four-byte value of the last setting; the one before it is whole
    // and is kept.
    EXPECT_EQ(xsettingsIntegers(little.left(little.size() - 2)), (Integers{{"Gtk/EnableAnimations", 0}}))
        << "a setting cut short is left out";
    // The header takes 12 bytes, so 11 give no result at all, unlike an empty map.
    EXPECT_EQ(xsettingsIntegers(QByteArray(11, '\0')), std::nullopt);
    EXPECT_EQ(xsettingsIntegers(QByteArray("\x02\0\0\0\0\0\0\0\0\0\0\0", 12)), std::nullopt) << "no byte order";
    QByteArray lying = xsettingsBlob({});
    // Byte 8 is the low byte of the number of settings in little-endian order, so the blob now
    // claims 127 and holds none.
    lying[8] = '\x7f'; // far more settings than the blob holds
    EXPECT_EQ(xsettingsIntegers(lying), Integers{});
}

// A settings manager of our own, on its own connection, as a desktop's settings daemon runs it.
class X11XSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = desktop.start();
        ASSERT_TRUE(started) << started.error().toStdString();
        auto opened = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(opened);
        connection = std::move(*opened);
        auto managerConnection = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(managerConnection);
        manager = std::make_unique<Testing::X11SettingsManager>(std::move(*managerConnection));
        pump = std::make_unique<X11EventPump>(*connection);
        settings = std::make_unique<X11XSettings>(*connection, *pump);
        QObject::connect(settings.get(), &X11XSettings::changed, [this] { ++changes; });
    }

    bool waitUntil(const std::function<bool()> &condition) { return Testing::pumpUntil(*connection, *pump, condition); }

    X11TestDesktop desktop;
    // The pump and the reader refer to this connection, so it is declared before them and
    // destroyed after them.
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<Testing::X11SettingsManager> manager;
    std::unique_ptr<X11EventPump> pump;
    std::unique_ptr<X11XSettings> settings;
    int changes = 0;
};

TEST_F(X11XSettingsTest, ReduceMotionFollowsTheManagersEnableAnimations)
{
    settings->start();
    EXPECT_FALSE(settings->reduceMotion()) << "no manager: motion as usual";

    manager->start(xsettingsBlob({{"Gtk/EnableAnimations", 0}}));
    ASSERT_TRUE(waitUntil([&] { return settings->reduceMotion(); })) << "the announcement is followed";
    EXPECT_EQ(changes, 1);

    manager->publish(xsettingsBlob({{"Gtk/EnableAnimations", 1}}));
    ASSERT_TRUE(waitUntil([&] { return !settings->reduceMotion(); })) << "a property change is followed";
    manager->publish(xsettingsBlob({{"Gtk/EnableAnimations", 0}}));
    ASSERT_TRUE(waitUntil([&] { return settings->reduceMotion(); }));

    manager->quit();
    ASSERT_TRUE(waitUntil([&] { return !settings->reduceMotion(); })) << "the manager went away";
    // Four changes: animations off, on, off again, and the manager's exit. Starting without a
    // manager counted as none.
    EXPECT_EQ(changes, 4);
}

// A manager already running when the reader starts is read at once; one without the key leaves
// motion on.
TEST_F(X11XSettingsTest, AManagerRunningBeforeTheStartIsReadAtOnce)
{
    manager->start(xsettingsBlob({{"Gtk/EnableAnimations", 0}}));
    settings->start();
    // Checked without pumping any events, so start() itself must have read the value.
    EXPECT_TRUE(settings->reduceMotion());
    // A publication replaces the whole blob, so the animation key is now gone.
    manager->publish(xsettingsBlob({{"Net/DoubleClickTime", 400}}));
    ASSERT_TRUE(waitUntil([&] { return !settings->reduceMotion(); }));
}

} // namespace
