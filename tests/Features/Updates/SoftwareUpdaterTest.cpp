#include "Features/Updates/SoftwareUpdater.h"
#include "Features/Updates/UpdatePolicies.h"
#include "Features/Updates/UpdateVersionDisplay.h"
#include "Shared/InMemoryUserDefaults.h"

#include "TestHttpsServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include "UpdateSigningKey.h"

#include <gtest/gtest.h>

using namespace Vorazar;

static bool updaterSpinUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(20'000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

class UpdaterTestDelegate final : public SoftwareUpdaterDelegate {
public:
    QStringList allowedChannels() const override { return {}; }
    std::optional<AppcastItem> bestValidUpdate(const QList<AppcastItem> &items) const override
    {
        return Vorazar::bestValidUpdate(items, u"2.0"_qs);
    }
    bool handleInstallOnQuit(const AppcastItem &, const std::function<void()> &installNow) override
    {
        if (!installAtOnce)
            return false;
        installNow();
        return true;
    }
    bool installAtOnce = true;
};

class SoftwareUpdaterTest : public ::testing::Test {
protected:
    SoftwareUpdaterTest()
    {
        package = QByteArray(200'000, 'd');
        signature = keys.sign(package);
        server.setHandler([this](const TestHttpsServer::Request &request) { return answer(request); });
    }

    TestHttpsServer::Answer answer(const TestHttpsServer::Request &request)
    {
        if (request.target == "/appcast.xml")
            return {200, feed()};
        if (request.target == "/3.0.0-beta.2/vorazar.deb")
            return {200, package};
        if (request.target == "/moved.xml")
            return {302, "", "Location: " + redirectTarget + "\r\n"};
        return {404, ""};
    }

    QByteArray feed() const
    {
        if (!feedOverride.isEmpty())
            return feedOverride;
        return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:vz=\"https://vorazar.app/xml/appcast\"><channel>"
               "<item><title>Vorazar 3.0</title><vz:version>2000000110</vz:version>"
               "<vz:shortVersionString>3.0.0</vz:shortVersionString><enclosure url=\"" +
               server.origin().toLatin1() + "/3.0.0-beta.2/vorazar.deb\" length=\"" +
               QByteArray::number(package.size()) + "\" vz:edSignature=\"" + signature.toBase64() +
               "\"/></item></channel></rss>";
    }

    std::unique_ptr<SoftwareUpdater> makeUpdater(const QString &feedPath)
    {
        AppVersion installed;
        installed.version = u"2.0"_qs;
        installed.build = u"2000000100"_qs;
        display = std::make_unique<UpdateVersionDisplay>(installed);
        SoftwareUpdater::Options options;
        options.setup.feedUrl = feedPath.startsWith(u"http") ? feedPath : server.origin() + feedPath;
        options.setup.publicKey = keys.publicKey();
        options.setup.defaultChecksAutomatically = false;
        options.setup.delegate = &delegate;
        options.setup.versionDisplay = display.get();
        options.defaults = &defaults;
        options.cacheHome = cache.path();
        options.bundleIdentifier = u"app.vorazar.Vorazar"_qs;
        options.installer = [this](const QStringList &argv) -> std::expected<int, QString> {
            installerCalls.append(argv);
            installedBytes = QFile(argv.last()).open(QIODevice::ReadOnly) ? package.size() : 0;
            return 0;
        };
        options.relaunch = [this] { ++relaunches; };
        options.interface.offer = [this](const AppcastItem &, const QString &text, std::function<void(bool)> answer) {
            offers.append(text);
            answer(acceptOffer);
        };
        options.interface.inform = [this](const QString &message) { messages.append(message); };
        options.extraCaCertificates = {TestHttpsServer::trustedCertificate()};
        return std::make_unique<SoftwareUpdater>(std::move(options));
    }

    QString updatesFolder() const { return cache.filePath(u"app.vorazar.Vorazar/Updates"_qs); }
    int packagesLeft() const { return static_cast<int>(QDir(updatesFolder()).entryList(QDir::Files).size()); }

    void runCheck(SoftwareUpdater &updater)
    {
        ASSERT_TRUE(updater.start());
        ASSERT_TRUE(updater.canCheckForUpdates().value());
        updater.checkForUpdates();
        ASSERT_TRUE(updater.sessionInProgress().value());
        ASSERT_TRUE(updaterSpinUntil([&] { return !updater.sessionInProgress().value(); }));
    }

    TestHttpsServer server;
    UpdateSigningKey keys;
    QByteArray package;
    QByteArray signature;
    QByteArray feedOverride;
    QByteArray redirectTarget;
    QTemporaryDir cache;
    InMemoryUserDefaults defaults;
    UpdaterTestDelegate delegate;
    std::unique_ptr<UpdateVersionDisplay> display;
    QList<QStringList> installerCalls;
    qint64 installedBytes = 0;
    int relaunches = 0;
    bool acceptOffer = true;
    QStringList offers;
    QStringList messages;
};


TEST_F(SoftwareUpdaterTest, OfferDownloadVerifyAndInstallWithTheExactArgv)
{
    auto updater = makeUpdater(u"/appcast.xml"_qs);
    runCheck(*updater);
    EXPECT_EQ(offers, QStringList{u"3.0.0 \u00B7 Build 110"_qs});
    ASSERT_EQ(installerCalls.size(), 1) << messages.join(u'\n').toStdString();
    const QStringList &argv = installerCalls.first();
    ASSERT_EQ(argv.size(), 5);
    EXPECT_EQ(argv.first(5 - 1), (QStringList{u"pkexec"_qs, u"/usr/bin/apt-get"_qs, u"install"_qs, u"-y"_qs}));
    EXPECT_TRUE(argv.last().startsWith(updatesFolder() + u"/update-"_qs));
    EXPECT_EQ(installedBytes, package.size());
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(packagesLeft(), 0);
    EXPECT_TRUE(updater->canCheckForUpdates().value());
}

TEST_F(SoftwareUpdaterTest, AnUpdateThatMayNotInstallNowWaitsForQuit)
{
    delegate.installAtOnce = false;
    auto updater = makeUpdater(u"/appcast.xml"_qs);
    runCheck(*updater);
    EXPECT_TRUE(installerCalls.isEmpty());
    ASSERT_TRUE(updater->pendingInstallation());
    updater->installPendingAtQuit();
    EXPECT_EQ(installerCalls.size(), 1);
}

TEST_F(SoftwareUpdaterTest, ABadSignatureDeletesThePackageAndInstallsNothing)
{
    signature = keys.sign("some other package");
    auto updater = makeUpdater(u"/appcast.xml"_qs);
    runCheck(*updater);
    EXPECT_TRUE(installerCalls.isEmpty());
    EXPECT_EQ(packagesLeft(), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), u"The update was refused: the update's signature does not verify");
}

TEST_F(SoftwareUpdaterTest, UnsafeFeedsAreRefused)
{
    EXPECT_FALSE(makeUpdater(u"http://127.0.0.1/appcast.xml"_qs)->start());

    redirectTarget = "http://127.0.0.1:9/appcast.xml";
    auto redirected = makeUpdater(u"/moved.xml"_qs);
    runCheck(*redirected);
    EXPECT_EQ(messages.value(0), u"The update check failed: a redirect left https");

    messages.clear();
    feedOverride = QByteArray(maximumAppcastBytes + 1, ' ');
    auto oversized = makeUpdater(u"/appcast.xml"_qs);
    runCheck(*oversized);
    EXPECT_EQ(messages.value(0), u"The update check failed: the answer is larger than allowed");
    EXPECT_TRUE(installerCalls.isEmpty());
    EXPECT_TRUE(offers.isEmpty());
}
