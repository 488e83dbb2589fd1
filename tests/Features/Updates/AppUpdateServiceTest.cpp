/*
 * Checks how AppUpdateService turns choices of channel and automation into stored defaults and
 * calls on an updater. makeService gives the service a factory that keeps the setup it is handed
 * and a plain pointer to the recording updater it returns; tests then change that updater's
 * published values and compare its list of calls, order included. The defaults live in memory and
 * outlast the service, so values stored before makeService are what the service finds at
 * construction.
 */
#include "Features/Updates/AppUpdateService.h"
#include "Features/Updates/UpdatePolicies.h"
#include "Shared/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

using namespace Vorazar;

// Records what the service asks of the updater; its settings follow the setters as the real
// one's do.
class RecordingSoftwareUpdater final : public SoftwareUpdaterInterface {
public:
    // These return references to the fields below, so a test that assigns a field changes what the
    // service sees from then on.
    Published<bool> &canCheckForUpdates() override { return canCheck; }
    Published<bool> &sessionInProgress() override { return inProgress; }
    Published<bool> &automaticallyChecksForUpdates() override { return checks; }
    Published<bool> &automaticallyDownloadsUpdates() override { return downloads; }

    std::expected<void, UpdateError> start() override
    {
        // Recorded before the error is looked at, so a failed start is listed as well.
        calls.append(u"start"_qs);
        if (startError)
            return std::unexpected(*startError);
        return {};
    }
    void checkForUpdates() override { calls.append(u"check"_qs); }
    void resetUpdateCycleAfterShortDelay() override { calls.append(u"reset"_qs); }
    // The published value changes along with the call, because the service's automation() is
    // worked out from the updater's two settings and must be right straight after a choice.
    std::expected<void, QString> setAutomaticallyChecksForUpdates(bool on) override
    {
        calls.append(on ? u"checks on"_qs : u"checks off"_qs);
        checks = on;
        return {};
    }
    std::expected<void, QString> setAutomaticallyDownloadsUpdates(bool on) override
    {
        calls.append(on ? u"downloads on"_qs : u"downloads off"_qs);
        downloads = on;
        return {};
    }

    // False at first, so a check asked for by the user is held back until a test allows it.
    Published<bool> canCheck{false};
    Published<bool> inProgress{false};
    // Checks on and downloads off together read as UpdateAutomation::notify, the state the tests
    // begin in.
    Published<bool> checks{true};
    Published<bool> downloads{false};
    // Stays in force for each start() until a test resets it.
    std::optional<UpdateError> startError;
    QStringList calls;
};

// A bundle complete enough for an updater to be made. The key is 32 bytes in base64, the length of
// an Ed25519 public key, and the two automatic update entries are left at their defaults.
static AppBundleInfo releaseBundle()
{
    AppBundleInfo bundle;
    bundle.bundleIdentifier = u"app.vorazar.Vorazar"_qs;
    bundle.shortVersion = u"2.0"_qs;
    bundle.releaseChannel = u"release"_qs;
    bundle.updateFeedUrl = u"https://updates.example.org/appcast.xml"_qs;
    bundle.updatePublicKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    return bundle;
}

class AppUpdateServiceTest : public ::testing::Test {
protected:
    std::unique_ptr<AppUpdateService> makeService(const AppBundleInfo &bundle, bool development = false)
    {
        return std::make_unique<AppUpdateService>(defaults, bundle, development,
                                                  [this](const SoftwareUpdaterSetup &given) {
                                                      setup = given;
                                                      auto updater = std::make_unique<RecordingSoftwareUpdater>();
                                                      // The service takes over the updater, so this
                                                      // pointer is good only while the service lives. It
                                                      // stays null when the factory is not called, which
                                                      // is how a test sees that no updater was made.
                                                      fake = updater.get();
                                                      return updater;
                                                  });
    }

    InMemoryUserDefaults defaults;
    RecordingSoftwareUpdater *fake = nullptr;
    SoftwareUpdaterSetup setup;
};

// The factory is not called at all for a development copy. The channel is still stored, since that
// needs only the defaults, but the automation stays manual and start() has no effect.
TEST_F(AppUpdateServiceTest, DevelopmentCopyHasNoUpdaterButKeepsItsChannel)
{
    auto service = makeService(releaseBundle(), true);
    EXPECT_EQ(fake, nullptr);
    EXPECT_FALSE(service->hasUpdater());
    EXPECT_EQ(service->unavailableReason.value(), u"Updates are unavailable in this development build."_qs);
    service->selectChannel(UpdateChannel::beta);
    EXPECT_EQ(service->channel.value(), UpdateChannel::beta);
    EXPECT_EQ(defaults.stringForKey(u"updateChannel"_qs), u"beta"_qs);
    service->selectAutomation(UpdateAutomation::install);
    EXPECT_EQ(service->automation(), UpdateAutomation::manual);
    service->start();
    EXPECT_FALSE(service->hasStarted());
}

// A stored value of the updater's or the channel that its reader cannot hold is damage of its line,
// told as the store's readers tell it, in a copy with an updater and in one without; the reader
// takes its default.
TEST_F(AppUpdateServiceTest, AStoredValueItCannotHoldIsToldAsDamage)
{
    struct Case {
        const char *name;
        QString key;
        QVariant stored;
    };
    const QList<Case> cases{
        {"automatic checks neither true nor false", u"UFEnableAutomaticChecks"_qs, u"sometimes"_qs},
        {"automatic downloads neither true nor false", u"UFAutomaticallyUpdate"_qs, u"often"_qs},
        {"a last check that is no date", u"UFLastCheckTime"_qs, u"yesterday"_qs},
        {"a channel that names none", u"updateChannel"_qs, u"betta"_qs},
    };
    for (const bool development : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(development);
            // A new store for each case, so the damage list can hold the one key under test and
            // nothing from an earlier row.
            InMemoryUserDefaults stored;
            ASSERT_TRUE(stored.set(c.key, c.stored));
            // The recording updater reads nothing from the store, so the damage found below was
            // reported through the service itself, with or without an updater.
            const AppUpdateService service(stored, releaseBundle(), development, [](const SoftwareUpdaterSetup &) {
                return std::make_unique<RecordingSoftwareUpdater>();
            });
            EXPECT_EQ(stored.damageReported(), QStringList{c.key});
            // Holds for the first three rows because no channel is stored, and for the last
            // because "betta" falls back to the default.
            EXPECT_EQ(service.channel.value(), UpdateChannel::stable);
        }
    }
    // Values it holds are no damage.
    InMemoryUserDefaults stored;
    // The text "false" is held as a truth value just as a real true is, unlike "sometimes" above.
    for (const auto &[key, value] : std::initializer_list<std::pair<QString, QVariant>>{
             {u"UFEnableAutomaticChecks"_qs, u"false"_qs},
             {u"UFAutomaticallyUpdate"_qs, true},
             {u"UFLastCheckTime"_qs, QDateTime(QDate(2026, 3, 4), QTime(5, 6), Qt::UTC)},
             {u"updateChannel"_qs, u"beta"_qs}})
        ASSERT_TRUE(stored.set(key, value));
    const AppUpdateService service(stored, releaseBundle(), false, [](const SoftwareUpdaterSetup &) {
        return std::make_unique<RecordingSoftwareUpdater>();
    });
    EXPECT_EQ(stored.damageReported(), QStringList());
    EXPECT_EQ(service.channel.value(), UpdateChannel::beta);
}

TEST_F(AppUpdateServiceTest, AvailableCopyHandsTheUpdaterItsSetupAndMirrorsIt)
{
    auto service = makeService(releaseBundle());
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(service->unavailableReason.value(), std::nullopt);
    // The service hands over the key decoded from base64, as raw bytes.
    EXPECT_EQ(setup.publicKey, QByteArray(32, 'k'));
    EXPECT_EQ(setup.feedUrl, u"https://updates.example.org/appcast.xml");
    EXPECT_EQ(service->defaultAutomation(), UpdateAutomation::notify); // no entries: notify
    EXPECT_EQ(service->automation(), UpdateAutomation::notify);
    // Changed after the service was built, so a copy taken at construction would fail the two
    // checks below.
    fake->canCheck = true;
    fake->inProgress = true;
    EXPECT_TRUE(service->canCheckForUpdates());
    EXPECT_TRUE(service->sessionInProgress());
}

TEST_F(AppUpdateServiceTest, FailedStartShowsWhyAndALaterStartMaySucceed)
{
    auto service = makeService(releaseBundle());
    fake->startError = UpdateError::cannotMake(u"the cache folder"_qs);
    service->start();
    EXPECT_FALSE(service->hasStarted());
    EXPECT_EQ(service->unavailableReason.value(), u"Updates could not start: the cache folder cannot be made"_qs);
    fake->startError.reset();
    service->start();
    // The second of these starts does nothing, as the service has started by then: three calls
    // after the error was set give two entries.
    service->start();
    EXPECT_TRUE(service->hasStarted());
    EXPECT_EQ(fake->calls, (QStringList{u"start"_qs, u"start"_qs}));
}

TEST_F(AppUpdateServiceTest, ChannelIsWrittenOnlyWhenItChanges)
{
    auto service = makeService(releaseBundle());
    // Stable is already the channel, so nothing is stored and the updater's cycle is left alone.
    service->selectChannel(UpdateChannel::stable);
    EXPECT_FALSE(defaults.hasStoredValue(u"updateChannel"_qs));
    EXPECT_TRUE(fake->calls.isEmpty());
    service->selectChannel(UpdateChannel::nightly);
    EXPECT_EQ(defaults.stringForKey(u"updateChannel"_qs), u"nightly"_qs);
    EXPECT_EQ(fake->calls, QStringList{u"reset"_qs});
    // Nightly takes in beta as well, so its users are also offered beta items.
    EXPECT_EQ(service->allowedChannels(), (QStringList{u"beta"_qs, u"nightly"_qs}));

    // A choice made during a session is dropped, not kept for later: the channel stays nightly.
    fake->inProgress = true;
    service->selectChannel(UpdateChannel::beta);
    EXPECT_EQ(service->channel.value(), UpdateChannel::nightly);
}

// The order keeps downloads from being on while checks are off, even between the two calls:
// install turns checks on first, manual turns downloads off first. Both setters are called even
// when a value does not change, as with checks, which are on from the start.
TEST_F(AppUpdateServiceTest, BehavioursSetTheTwoSettingsInOrder)
{
    auto service = makeService(releaseBundle());
    service->selectAutomation(UpdateAutomation::install);
    EXPECT_EQ(fake->calls, (QStringList{u"checks on"_qs, u"downloads on"_qs}));
    EXPECT_EQ(service->automation(), UpdateAutomation::install);
    fake->calls.clear();
    service->selectAutomation(UpdateAutomation::manual);
    EXPECT_EQ(fake->calls, (QStringList{u"downloads off"_qs, u"checks off"_qs}));
    fake->calls.clear();
    service->selectAutomation(UpdateAutomation::notify);
    EXPECT_EQ(fake->calls, (QStringList{u"downloads off"_qs, u"checks on"_qs}));
    EXPECT_EQ(service->automation(), UpdateAutomation::notify);

    // During a session both ways of changing the settings are ignored.
    fake->calls.clear();
    fake->inProgress = true;
    service->selectAutomation(UpdateAutomation::install);
    service->restoreDefaults();
    EXPECT_TRUE(fake->calls.isEmpty());
}

TEST_F(AppUpdateServiceTest, RestoringFromASavedBetaSavesRelease)
{
    // Must be stored before makeService, because the service reads its channel when it is built.
    EXPECT_TRUE(defaults.set(u"updateChannel"_qs, u"beta"_qs));
    auto bundle = releaseBundle();
    bundle.updateChecksAutomatically = true;
    bundle.updateInstallsAutomatically = true;
    auto service = makeService(bundle);
    EXPECT_EQ(service->channel.value(), UpdateChannel::beta);
    EXPECT_EQ(service->defaultChannel(), UpdateChannel::stable);
    EXPECT_TRUE(setup.defaultDownloadsAutomatically);
    // Both bundle entries are true, so the default automation is install. The channel goes first,
    // which gives the reset, and the two settings follow.
    service->restoreDefaults();
    EXPECT_EQ(service->channel.value(), UpdateChannel::stable);
    // The default is written out under its stored name, "release", and the key is not removed.
    EXPECT_EQ(defaults.stringForKey(u"updateChannel"_qs), u"release"_qs);
    EXPECT_EQ(fake->calls, (QStringList{u"reset"_qs, u"checks on"_qs, u"downloads on"_qs}));
}

TEST_F(AppUpdateServiceTest, UserCheckOnlyWhileTheUpdaterAllowsOne)
{
    auto service = makeService(releaseBundle());
    service->checkForUpdates();
    EXPECT_TRUE(fake->calls.isEmpty());
    fake->canCheck = true;
    service->checkForUpdates();
    EXPECT_EQ(fake->calls, QStringList{u"check"_qs});
}

// The closure is asked again at each call, so replacing it takes effect at once. Either policy
// argument being true makes the update wait: the handler returns false and does not run
// installNow. With both false it runs it once and returns true.
TEST_F(AppUpdateServiceTest, InstallOnQuitWaitsWhileRecordingOrBusy)
{
    auto service = makeService(releaseBundle());
    int installs = 0;
    const std::function<void()> installNow = [&installs] { ++installs; };
    service->canInstallAutomatically = [] { return AutomaticUpdateInstallPolicy::installsImmediately(false, true); };
    EXPECT_FALSE(service->handleInstallOnQuit({}, installNow));
    service->canInstallAutomatically = [] { return AutomaticUpdateInstallPolicy::installsImmediately(true, false); };
    EXPECT_FALSE(service->handleInstallOnQuit({}, installNow));
    EXPECT_EQ(installs, 0);
    service->canInstallAutomatically = [] { return AutomaticUpdateInstallPolicy::installsImmediately(false, false); };
    EXPECT_TRUE(service->handleInstallOnQuit({}, installNow));
    EXPECT_EQ(installs, 1);
}
