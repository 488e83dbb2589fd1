#include "Features/Updates/SoftwareUpdater.h"
#include "Features/Updates/UpdateInstallCopy.h"
#include "Features/Updates/UpdatePolicies.h"
#include "Features/Updates/UpdateVersionDisplay.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/VirtualScheduler.h"

#include "TestHttpsServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QThread>

#include "UpdateSigningKey.h"
#include "support/TestPatience.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace Vorazar;

// Network answers and process ends arrive through the event loop, so the wait has to run it; the
// short sleep keeps the loop from taking a whole core. The result tells whether done became true
// in time.
static bool updaterSpinUntil(const std::function<bool()> &done)
{
    return waitUntil(done, patient(std::chrono::seconds(20)), [](std::chrono::milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    });
}

class UpdaterTestDelegate final : public SoftwareUpdaterDelegate {
public:
    QStringList allowedChannels() const override { return {}; }
    std::optional<AppcastItem> bestValidUpdate(const QList<AppcastItem> &items) const override
    {
        // The namespace is needed, since this method hides the free function of the same name.
        // Updates are weighed against an installed 2.0.
        return Vorazar::bestValidUpdate(items, u"2.0"_qs);
    }
    // Returning false leaves the update pending until quit. beforeInstall runs after the download
    // has been checked and just before the installation, the moment at which a test can change the
    // file.
    bool handleInstallOnQuit(const AppcastItem &, const std::function<void()> &installNow) override
    {
        if (!installAtOnce)
            return false;
        if (beforeInstall)
            beforeInstall();
        installNow();
        return true;
    }
    bool installAtOnce = true;
    std::function<void()> beforeInstall;
};

class SoftwareUpdaterTest : public ::testing::Test {
protected:
    SoftwareUpdaterTest()
    {
        package = QByteArray(200'000, 'd');
        // Signs the package as filled just above, so the order of the two lines matters.
        signature = keys.sign(package);
        server.setHandler([this](const TestHttpsServer::Request &request) { return answer(request); });
    }

    // Reads the fixture's fields when a request comes in, so a test may change the feed, signature
    // or redirect after construction. Unknown paths get 404, which the failing background check
    // relies on.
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

    // An override replaces the whole feed; when it is empty the feed is built from the current
    // package and signature.
    QByteArray feed() const
    {
        if (!feedOverride.isEmpty())
            return feedOverride;
        return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:vz=\"https://vorazar.app/xml/appcast\"><channel>"
               "<item><title>Vorazar 3.0</title><vz:version>2000000110</vz:version>"
               "<vz:shortVersionString>3.0.0</vz:shortVersionString><enclosure url=\""
            + server.origin().toLatin1() + "/3.0.0-beta.2/vorazar.deb\" length=\"" + QByteArray::number(package.size())
            + "\" vz:edSignature=\"" + signature.toBase64() + "\"/></item></channel></rss>";
    }

    std::unique_ptr<SoftwareUpdater> makeUpdater(const QString &feedPath)
    {
        AppVersion installed;
        installed.version = u"2.0"_qs;
        installed.build = u"2000000100"_qs;
        display = std::make_unique<UpdateVersionDisplay>(installed);
        SoftwareUpdater::Options options;
        // A full address is used as it is, while a path is put on the test server.
        options.setup.feedUrl = feedPath.startsWith(u"http") ? feedPath : server.origin() + feedPath;
        options.setup.publicKey = keys.publicKey();
        // Off, so that start() does not begin a check of its own before runCheck asks for one.
        // Tests of background checks store the setting instead.
        options.setup.defaultChecksAutomatically = false;
        options.setup.delegate = &delegate;
        options.setup.versionDisplay = display.get();
        options.defaults = &defaults;
        options.cacheHome = cache.path();
        options.bundleIdentifier = u"app.vorazar.Vorazar"_qs;
        options.installer = [this](const QStringList &argv, const UpdateInstallerDone &done) {
            installerCalls.append(argv);
            installedBytes = QFile(argv.last()).open(QIODevice::ReadOnly) ? package.size() : 0;
            // Either the callback is kept, for the test to end the installation by hand, or it is
            // called at once, within the installer call.
            if (installerWaits)
                waitingInstaller = done;
            else
                done(installerStatus);
        };
        options.relaunch = [this] { ++relaunches; };
        options.interface.offer = [this](const AppcastItem &, const QString &text, std::function<void(bool)> answer) {
            offers.append(text);
            answer(acceptOffer);
        };
        options.interface.inform = [this](const QString &message) { messages.append(message); };
        options.log = [this](const QString &line) { logged.append(line); };
        // Trusts the test server's certificate for this updater, so a server with another,
        // self-signed one still fails.
        options.extraCaCertificates = {TestHttpsServer::trustedCertificate()};
        options.scheduler = &scheduler;
        options.now = [this] { return wallNow(); };
        return std::make_unique<SoftwareUpdater>(std::move(options));
    }

    // The wall clock moves with the virtual one.
    QDateTime wallNow() const
    {
        // Uptime is in seconds: after 3600 of them the clock shows 10:00 UTC.
        return QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()).addMSecs(qint64(scheduler.uptime() * 1000));
    }

    QString updatesFolder() const { return cache.filePath(u"app.vorazar.Vorazar/Updates"_qs); }
    // Gives 0 as well when the folder was never made, since QDir lists nothing for it.
    int packagesLeft() const { return static_cast<int>(QDir(updatesFolder()).entryList(QDir::Files).size()); }

    // Takes one user check from start to the end of its session. The session must be open as soon
    // as checkForUpdates() returns, before events are processed. A failed assertion leaves this
    // helper, not the test that called it.
    void runCheck(SoftwareUpdater &updater)
    {
        ASSERT_TRUE(updater.start());
        ASSERT_TRUE(updater.canCheckForUpdates().value());
        updater.checkForUpdates();
        ASSERT_TRUE(updater.sessionInProgress().value());
        ASSERT_TRUE(updaterSpinUntil([&] { return !updater.sessionInProgress().value(); }));
    }

    TestHttpsServer server;
    VirtualScheduler scheduler;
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
    // Holds an exit status, or an error for an installer that could not be run.
    std::expected<int, UpdateError> installerStatus = 0;
    bool installerWaits = false;
    UpdateInstallerDone waitingInstaller;
    int relaunches = 0;
    bool acceptOffer = true;
    QStringList offers;
    QStringList messages;
    QStringList logged;
};

TEST_F(SoftwareUpdaterTest, OfferDownloadVerifyAndInstallWithTheExactArgv)
{
    auto updater = makeUpdater(u"/appcast.xml"_qs);
    runCheck(*updater);
    EXPECT_EQ(offers, QStringList{u"3.0.0 \u00B7 Build 110"_qs});
    ASSERT_EQ(installerCalls.size(), 1) << messages.join(u'\n').toStdString();
    const QStringList &argv = installerCalls.first();
    ASSERT_EQ(argv.size(), 5);
    // The first four arguments are known exactly: pkexec, the helper, the size in bytes (200000)
    // and the SHA-256 of the package. The fifth is a file with a generated name, so only its
    // folder and prefix are compared.
    EXPECT_EQ(argv.first(5 - 1),
              (QStringList{u"/usr/bin/pkexec"_qs, QString::fromLatin1(updateInstallHelperPath),
                           QString::number(package.size()),
                           QString::fromLatin1(sha256Hex(package.constData(), std::size_t(package.size())))}));
    EXPECT_TRUE(argv.last().startsWith(updatesFolder() + u"/update-"_qs));
    EXPECT_EQ(installedBytes, package.size());
    EXPECT_EQ(relaunches, 1);
    // The downloaded package is removed once the installer has ended.
    EXPECT_EQ(packagesLeft(), 0);
    EXPECT_TRUE(updater->canCheckForUpdates().value());
}

TEST_F(SoftwareUpdaterTest, AnUpdateThatMayNotInstallNowWaitsForQuit)
{
    delegate.installAtOnce = false;
    auto updater = makeUpdater(u"/appcast.xml"_qs);
    runCheck(*updater);
    EXPECT_TRUE(installerCalls.isEmpty());
    // The session is over, yet the update is kept, so the quit handler below can start the
    // installer without another check.
    ASSERT_TRUE(updater->pendingInstallation());
    updater->installPendingAtQuit();
    EXPECT_EQ(installerCalls.size(), 1);
}

// Another process of the user puts other bytes of the same length at the verified path, at once
// or while the package waits for the application to quit: the installer never starts.
TEST_F(SoftwareUpdaterTest, APackageSwappedAfterItsCheckIsNeverInstalled)
{
    for (const bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "installed at once" : "installed at quit");
        installerCalls.clear();
        messages.clear();
        std::optional<QString> waiting;
        // The new file has the same length, so a comparison of sizes would not notice it. The
        // assertions leave this lambda only, and the file is closed when the lambda ends, before
        // the installation goes on.
        const auto swap = [&] {
            const QString path = QDir(updatesFolder()).entryInfoList(QDir::Files).value(0).filePath();
            ASSERT_FALSE(path.isEmpty());
            ASSERT_TRUE(QFile::remove(path));
            QFile other(path);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write(QByteArray(package.size(), 'e'));
        };
        delegate.installAtOnce = atOnce;
        delegate.beforeInstall = swap;
        auto updater = makeUpdater(u"/appcast.xml"_qs);
        logged.clear();
        runCheck(*updater);
        // The delegate returns before beforeInstall when it may not install at once, so here the
        // swap is made by hand between the check and the quit.
        if (!atOnce) {
            ASSERT_TRUE(updater->pendingInstallation());
            swap();
            updater->installPendingAtQuit();
        }
        EXPECT_TRUE(installerCalls.isEmpty());
        EXPECT_EQ(packagesLeft(), 0);
        const QString refusal = u"The update could not be installed: the update's signature does not verify"_qs;
        EXPECT_TRUE(logged.contains(refusal)) << logged.join(u'\n').toStdString();
        // The log is compared in both cases, the message to the user only for the installation at
        // once.
        if (atOnce) {
            EXPECT_EQ(messages, QStringList{refusal});
        }
        EXPECT_FALSE(updater->pendingInstallation());
    }
}

// A server whose certificate no authority we trust signed (a self-signed one) gets no request:
// the check, or the package's download, fails on TLS and nothing is kept or installed.
TEST_F(SoftwareUpdaterTest, AnUntrustedCertificateFailsOnTlsAndDownloadsNothing)
{
    TestHttpsServer selfSigned(u"untrusted"_qs);
    selfSigned.setHandler([this](const TestHttpsServer::Request &request) { return answer(request); });
    // This feed comes from the trusted server but names the package on the self-signed one, so the
    // check passes and the download is what fails.
    const QString packageOnSelfSigned = QString::fromLatin1(feed()).replace(server.origin(), selfSigned.origin());
    const struct {
        const char *name;
        QString feedUrl;
        QByteArray feed;
        const char *failure;
    } cases[] = {
        {"the feed", selfSigned.origin() + u"/appcast.xml"_qs, {}, "The update check failed: SSL handshake failed"},
        {"the package", u"/appcast.xml"_qs, packageOnSelfSigned.toLatin1(),
         "The update could not be downloaded: SSL handshake failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        feedOverride = c.feed;
        auto updater = makeUpdater(c.feedUrl);
        runCheck(*updater);
        ASSERT_EQ(messages.size(), 1);
        // Only the beginning is compared, as the rest of the text comes from the TLS library.
        EXPECT_TRUE(messages.first().startsWith(QString::fromLatin1(c.failure))) << messages.first().toStdString();
        // The handshake fails before HTTP begins, so the handler saw no request, although it would
        // have answered one.
        EXPECT_TRUE(selfSigned.requests().isEmpty());
        EXPECT_TRUE(installerCalls.isEmpty());
        EXPECT_EQ(packagesLeft(), 0);
    }
}

TEST_F(SoftwareUpdaterTest, ABadSignatureDeletesThePackageAndInstallsNothing)
{
    // A real signature from the right key, but over other bytes: the feed parses, the package is
    // downloaded, and the refusal comes from checking the two together.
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
    // A plain http feed is refused by start() itself, before a session exists.
    EXPECT_FALSE(makeUpdater(u"http://127.0.0.1/appcast.xml"_qs)->start());

    redirectTarget = "http://127.0.0.1:9/appcast.xml";
    auto redirected = makeUpdater(u"/moved.xml"_qs);
    runCheck(*redirected);
    EXPECT_EQ(messages.value(0), u"The update check failed: a redirect left https");

    messages.clear();
    // One byte over the limit. The download stops it with its own message, so the parser's text
    // about 1 MiB does not appear.
    feedOverride = QByteArray(maximumAppcastBytes + 1, ' ');
    auto oversized = makeUpdater(u"/appcast.xml"_qs);
    runCheck(*oversized);
    EXPECT_EQ(messages.value(0), u"The update check failed: the answer is larger than allowed");
    EXPECT_TRUE(installerCalls.isEmpty());
    EXPECT_TRUE(offers.isEmpty());
}

TEST_F(SoftwareUpdaterTest, ChecksADayAfterTheLastCheckWhileAutomaticChecksAreOn)
{
    const QString lastCheck = QString::fromLatin1(SoftwareUpdater::lastCheckKey);
    // 23 hours ago, which leaves one hour until the first check. Both values are stored before the
    // updater is made.
    EXPECT_TRUE(defaults.set(lastCheck, wallNow().addSecs(-23 * 60 * 60)));
    EXPECT_TRUE(defaults.set(QString::fromLatin1(SoftwareUpdater::checksKey), true));
    acceptOffer = false;
    auto updater = makeUpdater(u"/appcast.xml"_qs);
    ASSERT_TRUE(updater->start());
    // Stops one second early to see that no check has begun, then takes the last second. The time
    // of the check must already be stored when the session opens, before its answer arrives. The
    // session is run to its end so the next interval starts from an idle updater.
    const auto checkDueAfter = [&](double seconds) {
        scheduler.advance(seconds - 1);
        if (updater->sessionInProgress().value())
            return false;
        scheduler.advance(1);
        if (!updater->sessionInProgress().value() || defaults.dateForKey(lastCheck) != wallNow())
            return false;
        return updaterSpinUntil([&] { return !updater->sessionInProgress().value(); });
    };

    EXPECT_TRUE(checkDueAfter(60 * 60)); // a day after the stored check
    EXPECT_EQ(offers.size(), 1);
    EXPECT_TRUE(checkDueAfter(24 * 60 * 60)); // then daily
    EXPECT_EQ(offers.size(), 2);

    EXPECT_TRUE(updater->setAutomaticallyChecksForUpdates(false));
    // Three days would have brought three checks with the setting on.
    scheduler.advance(3 * 24 * 60 * 60);
    EXPECT_FALSE(updater->sessionInProgress().value());
    EXPECT_EQ(offers.size(), 2);
    EXPECT_TRUE(installerCalls.isEmpty()); // every offer was declined
}

// With both settings stored as true, a background check downloads and installs by itself and the
// offer callback is not used.
TEST_F(SoftwareUpdaterTest, AutomaticDownloadsInstallABackgroundUpdateWithoutAnOffer)
{
    EXPECT_TRUE(defaults.set(QString::fromLatin1(SoftwareUpdater::checksKey), true));
    EXPECT_TRUE(defaults.set(QString::fromLatin1(SoftwareUpdater::downloadsKey), true));
    auto updater = makeUpdater(u"/appcast.xml"_qs);
    ASSERT_TRUE(updater->start());
    scheduler.runDue(); // never checked: the first check is due at once
    ASSERT_TRUE(updater->sessionInProgress().value());
    ASSERT_TRUE(updaterSpinUntil([&] { return !updater->sessionInProgress().value(); }));
    EXPECT_TRUE(offers.isEmpty());
    EXPECT_EQ(installerCalls.size(), 1);
}

TEST_F(SoftwareUpdaterTest, AFailedInstallationSaysWhyAndStartsNothing)
{
    // pkexec ends with 126 when the user dismisses the password dialog. Any relaunch would be
    // wrong here, as the old version is still installed, and the package is deleted all the same.
    installerStatus = 126;
    auto updater = makeUpdater(u"/appcast.xml"_qs);
    runCheck(*updater);
    EXPECT_EQ(installerCalls.size(), 1);
    EXPECT_EQ(relaunches, 0);
    EXPECT_EQ(packagesLeft(), 0);
    EXPECT_EQ(messages, QStringList{u"The update could not be installed: the administrator password was not given"_qs});
}

TEST_F(SoftwareUpdaterTest, TheSessionLastsUntilTheInstallerEnds)
{
    installerWaits = true;
    auto updater = makeUpdater(u"/appcast.xml"_qs);
    ASSERT_TRUE(updater->start());
    // runCheck is not used because it waits for the session to end, which here happens only when
    // the test calls the kept callback.
    updater->checkForUpdates();
    ASSERT_TRUE(updaterSpinUntil([&] { return bool(waitingInstaller); }));
    EXPECT_TRUE(updater->sessionInProgress().value());
    EXPECT_FALSE(updater->canCheckForUpdates().value());
    EXPECT_EQ(relaunches, 0);
    // Ends the session within this call, so the checks below need no event loop.
    waitingInstaller(0);
    EXPECT_FALSE(updater->sessionInProgress().value());
    EXPECT_TRUE(updater->canCheckForUpdates().value());
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(packagesLeft(), 0);
}

TEST_F(SoftwareUpdaterTest, ABackgroundCheckThatFailsIsOnlyLogged)
{
    EXPECT_TRUE(defaults.set(QString::fromLatin1(SoftwareUpdater::checksKey), true));
    auto updater = makeUpdater(u"/missing.xml"_qs);
    ASSERT_TRUE(updater->start());
    // No last check is stored, so the background check is due at once. It meets the 404 and shows
    // the user nothing.
    scheduler.runDue();
    ASSERT_TRUE(updater->sessionInProgress().value());
    ASSERT_TRUE(updaterSpinUntil([&] { return !updater->sessionInProgress().value(); }));
    EXPECT_TRUE(messages.isEmpty());

    // The same failure is shown when the user asked for the check.
    updater->checkForUpdates();
    ASSERT_TRUE(updaterSpinUntil([&] { return !updater->sessionInProgress().value(); }));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(u"The update check failed: ")) << messages.first().toStdString();
}

// Runs the argv as a real process and waits for its callback. An empty result means that no
// callback came in time, which is not the same as an error inside it.
static std::optional<std::expected<int, UpdateError>> installerOutcome(const QStringList &argv)
{
    std::optional<std::expected<int, UpdateError>> outcome;
    runUpdateInstaller(argv, [&outcome](const std::expected<int, UpdateError> &status) { outcome = status; });
    updaterSpinUntil([&] { return outcome.has_value(); });
    return outcome;
}

TEST(UpdateInstallerProcessTest, RunsTheArgvAndTellsWhyItFailed)
{
    const auto ran = installerOutcome({u"/bin/sh"_qs, u"-c"_qs, u"exit 3"_qs});
    // The outer test is for a callback, the inner one for a process that ran. An exit status of 3
    // is a value and not an error; only a program that cannot be run gives one.
    ASSERT_TRUE(ran && *ran);
    EXPECT_EQ(**ran, 3);
    const auto missing = installerOutcome({u"/nonexistent/pkexec"_qs});
    ASSERT_TRUE(missing && !*missing);
    EXPECT_TRUE(missing->error().description().startsWith(u"/nonexistent/pkexec could not be run"))
        << missing->error().description().toStdString();
    EXPECT_EQ(updateInstallerFailure({u"/usr/bin/pkexec"_qs}, 127).description(),
              u"the system did not authorise the installation");
    // The status is read together with the argv: 127 from pkexec means no authorisation, 65 with
    // the helper named means that the update changed, and 100 from apt-get is told as a bare
    // number.
    const QStringList helper{u"/usr/bin/pkexec"_qs, QString::fromLatin1(updateInstallHelperPath)};
    EXPECT_EQ(updateInstallerFailure(helper, 65).description(), u"the update changed after it was checked");
    EXPECT_EQ(updateInstallerFailure({u"/usr/bin/apt-get"_qs}, 100).description(),
              u"the package installer ended with status 100");
}
