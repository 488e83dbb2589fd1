/*
 * Drives AppVariantCoordinator through switches between an installed and a development copy
 * without ever running the other copy. The copies are signed folders in a temporary home, the
 * launcher hands back an object whose launched and terminated flags the test sets, and a virtual
 * clock moves the waiting along. A switch is first refused or validated; then the services are
 * stopped, the other copy is opened and its state is polled. A test therefore prepares folders and
 * flags, calls the coordinator, changes the flags and advances the clock, in that order. The
 * fixture gathers alerts, log lines and terminations, and the host records each stop and resume.
 */
#include "App/AppCopySignature.h"
#include "App/AppVariantCoordinator.h"

#include "Shared/InMemoryUserDefaults.h"
#include "Shared/VirtualScheduler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace Vorazar {
namespace {

// Answers the coordinator's questions from plain flags and records the two actions it can take in
// one list, so that a test can check their order as well as their number.
class SwitchTestHost final : public AppSwitchHost {
public:
    bool busy = false;
    bool recording = false;
    bool windowOpen = false;
    QStringList calls;

    bool recorderBusy() const override { return busy; }
    bool recorderRecording() const override { return recording; }
    bool isMainWindowOpen() const override { return windowOpen; }
    void stopServices() override { calls << QStringLiteral("stop"); }
    void resumeAfterAppSwitch() override { calls << QStringLiteral("resume"); }
};

// An opened copy that finishes launching, exits or hangs as the test says.
class SwitchTestOpenedCopy final : public OpenedCopy {
public:
    bool launched = false;
    bool terminated = false;
    int quitRequests = 0;
    bool finishedLaunching() override { return launched; }
    bool hasTerminated() override { return terminated; }
    // The request is only counted. The copy goes on running until the test sets terminated, as one
    // that hangs would.
    void requestQuit() override { ++quitRequests; }
};

// Gives one of three results: an error text, a success without a copy, or the shared copy object.
// The error takes precedence when both switches are set.
class SwitchTestLauncher final : public CopyLauncher {
public:
    std::optional<QString> error;
    bool reportsNothing = false;
    // The object is shared with the coordinator, so a test can change its flags after the launch.
    // A new one is put in place between rounds, because a terminated flag left over from the last
    // round would end the next wait at once.
    std::shared_ptr<SwitchTestOpenedCopy> copy = std::make_shared<SwitchTestOpenedCopy>();
    QStringList executables;
    QStringList arguments;

    std::expected<std::shared_ptr<OpenedCopy>, QString> open(const QString &executable,
                                                             const QStringList &args) override
    {
        // Every attempt is added to the list, including one that then fails, while the arguments
        // are those of the latest attempt.
        executables << executable;
        arguments = args;
        if (error)
            return std::unexpected(*error);
        if (reportsNothing)
            return std::shared_ptr<OpenedCopy>();
        return copy;
    }
};

// Gives the public half of the key that makeCopy() signs with. The two must belong together, or a
// well-made copy would be refused for its signature.
QByteArray switchTestPublicKey()
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral(VORAZAR_COPY_TEST_KEY),
                   QStringLiteral("-pubout"), QStringLiteral("-outform"), QStringLiteral("DER")});
    openssl.waitForFinished(30000);
    return openssl.readAllStandardOutput().right(32).toBase64();
}

class CopySwitchFixture : public ::testing::Test {
protected:
    QTemporaryDir home;
    VirtualScheduler scheduler;
    InMemoryUserDefaults registry;
    SwitchTestHost host;
    SwitchTestLauncher launcher;
    std::vector<QString> alerts;
    QStringList logLines;
    int terminations = 0;
    // Both folders are derived from the temporary home, which must be declared before them because
    // members are initialized in the order of their declaration.
    QString devFolder = home.filePath(QStringLiteral("dev"));
    QString installedFolder = home.filePath(QStringLiteral("installed"));

    // A copy folder, signed with the throwaway key.
    void makeCopy(const QString &folder, const QString &identifier, bool handoff = true)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile info(QDir(folder).filePath(QStringLiteral("Info.json")));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        // The hand-off entry decides who ends this copy after a switch. With true the other copy
        // is expected to ask for it; with false the coordinator ends this copy itself.
        info.write(QStringLiteral("{\"CFBundleIdentifier\": \"%1\", \"VorazarSupportsAppHandoff\": %2}")
                       .arg(identifier, handoff ? QStringLiteral("true") : QStringLiteral("false"))
                       .toUtf8());
        info.close();
        QFile executable(QDir(folder).filePath(QStringLiteral("vorazar")));
        ASSERT_TRUE(executable.open(QIODevice::WriteOnly));
        executable.write("pretend executable");
        // Both files are closed before the folder is signed, so that their buffered bytes are on
        // disk and covered by the signature.
        executable.close();
        QFile key(QStringLiteral(VORAZAR_COPY_TEST_KEY));
        ASSERT_TRUE(key.open(QIODevice::ReadOnly));
        ASSERT_TRUE(AppCopySignature::signFolder(folder, key.readAll()).has_value());
    }

    AppVariantCoordinator make(bool isDevelopment,
                               const std::function<void(AppVariantCoordinator::Environment &)> &adjust = {})
    {
        AppVariantCoordinator::Environment environment;
        environment.isDevelopment = isDevelopment;
        environment.bundleIdentifier =
            isDevelopment ? QStringLiteral("app.vorazar.Vorazar.Dev") : QStringLiteral("app.vorazar.Vorazar");
        environment.bundlePath = devFolder;
        environment.installedURL = installedFolder;
        // The registry, the scheduler and the launcher are passed as pointers to members of the
        // fixture. The coordinators are locals of the tests and so are gone before these.
        environment.registry = &registry;
        environment.scheduler = &scheduler;
        environment.show = [this](const AppSwitchError &error) { alerts.push_back(error.message); };
        environment.terminate = [this] { ++terminations; };
        environment.signingPublicKey = switchTestPublicKey();
        environment.launcher = &launcher;
        environment.log = [this](const QString &line) { logLines << line; };
        // The adjustment runs after the defaults are set, so a test can replace any of them or add
        // the hooks that are not set here.
        if (adjust)
            adjust(environment);
        return AppVariantCoordinator(std::move(environment));
    }

    // The installed copy, with a development copy that ran once.
    AppVariantCoordinator installedWithCounterpart(bool handoff = true)
    {
        makeCopy(devFolder, QStringLiteral("app.vorazar.Vorazar.Dev"), handoff);
        // The installed copy finds the development copy through this path in the shared registry.
        // The folder alone would not be enough.
        EXPECT_TRUE(registry.set(QStringLiteral("lastDevelopmentPath"), devFolder));
        return make(false);
    }
};

TEST_F(CopySwitchFixture, ARefusedSwitchOnlyLogsTheRequest)
{
    const struct {
        const char *what;
        bool busy, recording;
        const char *line;
    } cases[] = {
        {"recording", false, true, "Switch requested: busy=false, recording=true, switching=false"},
        {"busy", true, false, "Switch requested: busy=true, recording=false, switching=false"},
    };
    // A properly signed counterpart is in place, so the busy and recording flags are the only
    // reason for the refusals.
    auto coordinator = installedWithCounterpart();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        logLines.clear();
        host.busy = c.busy;
        host.recording = c.recording;
        coordinator.switchApp(host);
        EXPECT_EQ(logLines, QStringList{QString::fromLatin1(c.line)});
    }
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_TRUE(launcher.executables.isEmpty());
    EXPECT_TRUE(alerts.empty());

    // While a switch is under way.
    host.busy = host.recording = false;
    // The clock is not advanced and the opened copy reports nothing, so this switch stays under
    // way while the second request is made. That request is logged with switching=true and opens
    // nothing, which keeps the number of launches at 1.
    coordinator.switchApp(host);
    ASSERT_TRUE(coordinator.switching());
    logLines.clear();
    coordinator.switchApp(host);
    EXPECT_EQ(logLines, QStringList{QStringLiteral("Switch requested: busy=false, recording=false, switching=true")});
    EXPECT_EQ(launcher.executables.size(), 1);
}

TEST_F(CopySwitchFixture, NoCounterpartIsSilent)
{
    auto coordinator = make(false);
    EXPECT_FALSE(coordinator.hasCounterpart());
    coordinator.switchApp(host);
    // The registry is empty, so there is nowhere to switch to. The request is still logged, but
    // the user is told nothing.
    EXPECT_EQ(logLines.size(), 1);
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(CopySwitchFixture, AnUnexpectedOrBadlySignedCopyStopsNothing)
{
    makeCopy(installedFolder, QStringLiteral("app.vorazar.Vorazar"));
    auto coordinator = make(false);
    // A passed target must be a development copy.
    coordinator.switchApp(host, installedFolder);
    EXPECT_EQ(alerts, std::vector<QString>{AppCopySignature::identityMessage()});

    alerts.clear();
    makeCopy(devFolder, QStringLiteral("app.vorazar.Vorazar.Dev"));
    // The executable is changed after the folder was signed. The identifier still matches, and the
    // failure is therefore the one about the signature.
    QFile executable(QDir(devFolder).filePath(QStringLiteral("vorazar")));
    ASSERT_TRUE(executable.open(QIODevice::Append));
    executable.write("tampered");
    executable.close();
    coordinator.switchApp(host, devFolder);
    EXPECT_EQ(alerts, std::vector<QString>{AppCopySignature::signatureMessage()});
    // The copy is validated before the services are stopped, so a refusal leaves them running and
    // there is nothing to resume.
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_FALSE(coordinator.switching());
    EXPECT_TRUE(launcher.executables.isEmpty());
}

TEST_F(CopySwitchFixture, AGoodSwitchStopsTheServicesAndOpensTheOtherCopy)
{
    for (const bool windowOpen : {false, true}) {
        SCOPED_TRACE(windowOpen ? "settings open" : "settings closed");
        host.windowOpen = windowOpen;
        auto coordinator = installedWithCounterpart();
        coordinator.switchApp(host);
        EXPECT_EQ(host.calls, QStringList{QStringLiteral("stop")});
        EXPECT_EQ(launcher.executables.value(0), QDir(devFolder).filePath(QStringLiteral("vorazar")));
        // An open main window is carried over to the other copy by an argument; with the window
        // closed no argument is passed.
        EXPECT_EQ(launcher.arguments, windowOpen ? QStringList{QStringLiteral("--open-settings")} : QStringList{});
        // The path appears in the log as a placeholder, so the log line does not give away where
        // the copy lies.
        EXPECT_TRUE(logLines.contains(QStringLiteral("Opening counterpart: <private>")));
        EXPECT_TRUE(logLines.contains(QStringLiteral("Counterpart launch completed: error=none")));
        host.calls.clear();
        launcher.executables.clear();
        // Coordinated: the other copy asks this one to quit; nothing here ends it.
        launcher.copy->launched = true;
        // This stops just short of the 20 seconds after which a hanging copy is given up. The copy
        // has finished launching, and still this one neither quits nor complains.
        scheduler.advance(19.9);
        EXPECT_EQ(terminations, 0);
        EXPECT_TRUE(alerts.empty());
        launcher.copy->terminated = true; // ends the wait of this round
        scheduler.advance(0.2);
        launcher.copy = std::make_shared<SwitchTestOpenedCopy>();
        // The exit that ended the wait may have left an alert and a resume behind. They are
        // cleared so that the next round sees nothing but its own stop.
        alerts.clear();
        host.calls.clear();
    }
}

TEST_F(CopySwitchFixture, AnUncoordinatedCopyIsLeftOneSecondAfterItFinishedLaunching)
{
    auto coordinator = installedWithCounterpart(false);
    coordinator.switchApp(host);
    // The copy has not finished launching, so no countdown is running yet, however long it takes.
    scheduler.advance(3);
    EXPECT_EQ(terminations, 0);
    launcher.copy->launched = true;
    // This gives the poll time to notice the launch at 3 seconds. At 3.15 this copy is still
    // there; one second later, at 4.15, it has been ended. No resume follows, because the copy
    // that stopped its services is going away.
    scheduler.advance(0.15);
    EXPECT_EQ(terminations, 0);
    scheduler.advance(1);
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("stop")});
}

TEST_F(CopySwitchFixture, AHungOrExitedCopyGivesThisCopyBack)
{
    {
        auto coordinator = installedWithCounterpart();
        coordinator.switchApp(host);
        // Nothing happens up to 19.8 seconds, and by 20.2 the switch has been given up, so the
        // limit lies between the two. The hanging copy is then asked to quit, and this one resumes
        // its services and tells the user.
        scheduler.advance(19.8);
        EXPECT_EQ(launcher.copy->quitRequests, 0);
        scheduler.advance(0.4);
        EXPECT_EQ(launcher.copy->quitRequests, 1);
        EXPECT_EQ(
            alerts,
            std::vector<QString>{QStringLiteral("The other copy did not complete the switch. This copy has resumed.")});
        EXPECT_EQ(host.calls, (QStringList{QStringLiteral("stop"), QStringLiteral("resume")}));
        EXPECT_FALSE(coordinator.switching());
    }
    alerts.clear();
    host.calls.clear();
    launcher.copy = std::make_shared<SwitchTestOpenedCopy>();
    // The signed development copy and its path in the registry are still there from the block
    // above, so the plain coordinator is enough.
    auto coordinator = make(false);
    coordinator.switchApp(host);
    scheduler.advance(2);
    // The exit comes 2 seconds into the wait and is noticed by one of the next polls, long before
    // the limit. There is nothing left to ask to quit, and the message differs from the one for a
    // copy that hangs.
    launcher.copy->terminated = true;
    scheduler.advance(0.2);
    EXPECT_EQ(alerts,
              std::vector<QString>{
                  QStringLiteral("The other copy quit before switching completed. This copy is still available.")});
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("stop"), QStringLiteral("resume")}));
    EXPECT_EQ(terminations, 0);
}

TEST_F(CopySwitchFixture, AFailedOpenResumesWithItsText)
{
    auto coordinator = installedWithCounterpart();
    launcher.error = QStringLiteral("execve failed: Permission denied");
    coordinator.switchApp(host);
    // The launcher's own text is shown to the user, whereas the log holds only a placeholder for
    // it.
    EXPECT_EQ(alerts, std::vector<QString>{QStringLiteral("execve failed: Permission denied")});
    EXPECT_TRUE(logLines.contains(QStringLiteral("Counterpart launch completed: error=<private>")));
    launcher.error.reset();
    // The launcher now succeeds but hands back no copy. The coordinator must treat this as a
    // failure with a text of its own and not wait on a null pointer.
    launcher.reportsNothing = true;
    coordinator.switchApp(host);
    EXPECT_EQ(alerts.back(), u"The counterpart did not launch.");
    // The second stop shows that the first failure ended that switch completely, so that another
    // could be tried. Each stop is followed by its resume.
    EXPECT_EQ(host.calls,
              (QStringList{QStringLiteral("stop"), QStringLiteral("resume"), QStringLiteral("stop"),
                           QStringLiteral("resume")}));
}

TEST_F(CopySwitchFixture, CopyingTheInstalledSettingsReplacesThemOnlyWhenTheSwitchGoesAhead)
{
    makeCopy(devFolder, QStringLiteral("app.vorazar.Vorazar.Dev"));
    // The development copy takes over the settings by opening itself anew: the executable launched
    // at the end lies in its own folder.
    auto coordinator = make(true);
    InMemoryUserDefaults own;
    EXPECT_TRUE(own.set(QStringLiteral("snapGap"), 4));
    EXPECT_TRUE(own.set(QStringLiteral("analyticsEnabled"), true));
    EXPECT_TRUE(own.set(QStringLiteral("devOnly"), 1));
    const QVariantMap installed{{QStringLiteral("snapGap"), 12},
                                {QStringLiteral("updateChannel"), QStringLiteral("beta")},
                                {QStringLiteral("masterEnabled"), false}};

    // Refused: declined, or the switch itself refused (busy).
    coordinator.copyInstalledSettings(
        host, [] { return false; }, installed, own);
    host.busy = true;
    coordinator.copyInstalledSettings(
        host, [] { return true; }, installed, own);
    host.busy = false;
    // A copy whose signature fails is refused after the confirmation.
    QFile signature(QDir(devFolder).filePath(QStringLiteral("CodeSignature")));
    ASSERT_TRUE(signature.open(QIODevice::WriteOnly | QIODevice::Truncate));
    signature.write("AAAA");
    signature.close();
    coordinator.copyInstalledSettings(
        host, [] { return true; }, installed, own);
    EXPECT_EQ(alerts, std::vector<QString>{AppCopySignature::signatureMessage()});
    // The three values stored at the beginning are all still there after the three refusals. The
    // store is touched only once the switch can go ahead.
    EXPECT_EQ(own.storedKeys().size(), 3);
    EXPECT_EQ(own.integerForKey(QStringLiteral("snapGap")), 4);

    // Signs the folder again, which replaces the spoiled signature file.
    makeCopy(devFolder, QStringLiteral("app.vorazar.Vorazar.Dev"));
    coordinator.copyInstalledSettings(
        host, [] { return true; }, installed, own);
    EXPECT_EQ(launcher.executables, QStringList{QDir(devFolder).filePath(QStringLiteral("vorazar"))});
    EXPECT_EQ(own.integerForKey(QStringLiteral("snapGap")), 12);
    // The value is read as a stored object, so that a missing key is not mistaken for a stored
    // false.
    EXPECT_EQ(own.objectForKey(QStringLiteral("masterEnabled")), QVariant(false));
    // The settings are replaced and not merged: the first two are gone because the installed copy
    // has no value for them. The update channel is the exception the other way round, as it is
    // left out although the installed copy has one.
    for (const char *gone : {"analyticsEnabled", "devOnly", "updateChannel"})
        EXPECT_FALSE(own.hasStoredValue(QString::fromLatin1(gone))) << gone;
    // Ends the wait while the store and the coordinator are still here.
    launcher.copy->terminated = true;
    scheduler.advance(0.2);
    EXPECT_FALSE(coordinator.switching());
}

// The settings window's button: nothing in the installed copy or while the recorder works; the
// installed copy's settings are read only once the user has agreed.
TEST_F(CopySwitchFixture, TheSettingsButtonAsksBeforeReadingTheInstalledSettings)
{
    makeCopy(devFolder, QStringLiteral("app.vorazar.Vorazar.Dev"));
    InMemoryUserDefaults own;
    EXPECT_TRUE(own.set(QStringLiteral("snapGap"), 4));
    int questions = 0;
    int reads = 0;
    bool agrees = false;
    // The hooks refer to the counters, the answer and the store above. Both coordinators are
    // declared later and are therefore destroyed before any of these.
    const auto hooks = [&](AppVariantCoordinator::Environment &environment) {
        environment.confirmSettingsCopy = [&] {
            ++questions;
            return agrees;
        };
        environment.installedSettings = [&] {
            ++reads;
            return std::optional(QVariantMap{{QStringLiteral("snapGap"), 12}});
        };
        environment.ownSettings = &own;
    };
    // An installed copy must exist, or the button would report that there is none and never come
    // to the question.
    makeCopy(installedFolder, QStringLiteral("app.vorazar.Vorazar"));
    auto installedCopy = make(false, hooks);
    installedCopy.attach(&host);
    installedCopy.copyInstalledSettings();
    auto coordinator = make(true, hooks);
    coordinator.copyInstalledSettings(); // no application attached
    coordinator.attach(&host);
    host.recording = true;
    coordinator.copyInstalledSettings();
    host.recording = false;
    // Three presses have led to no question: one in the installed copy, one without an attached
    // host and one during a recording.
    EXPECT_EQ(questions, 0);

    // All conditions are now met, so the question is asked. The user declines, and the installed
    // settings are not even read.
    coordinator.copyInstalledSettings();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(reads, 0) << "declined";
    EXPECT_EQ(own.integerForKey(QStringLiteral("snapGap")), 4);

    // With consent the settings are read once, the gap goes from 4 to 12 and the development copy
    // is opened anew.
    agrees = true;
    coordinator.copyInstalledSettings();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(own.integerForKey(QStringLiteral("snapGap")), 12);
    EXPECT_EQ(launcher.executables, QStringList{QDir(devFolder).filePath(QStringLiteral("vorazar"))});
    launcher.copy->terminated = true;
    scheduler.advance(0.2);
    EXPECT_FALSE(coordinator.switching());
}

// With nothing to copy (no installed copy, no settings file, an unreadable or empty one) or no
// signing key to restart with, the button says so and the development settings stay as they were.
TEST_F(CopySwitchFixture, CopyingWithNothingToCopyTellsAndChangesNothing)
{
    makeCopy(devFolder, QStringLiteral("app.vorazar.Vorazar.Dev"));
    struct Case {
        const char *name;
        bool installed;
        bool signingKey;
        std::optional<QVariantMap> settings;
        QString told;
        // How often the user is asked before being told. A missing installed copy or signing key
        // is known beforehand, which gives 0; missing or empty settings come to light only on
        // reading them, and that needs the user's consent first, which gives 1.
        int questions;
    };
    const QVariantMap some{{QStringLiteral("snapGap"), 12}};
    const Case cases[] = {
        {"no installed copy", false, true, some, AppVariantCoordinator::noInstalledCopyMessage(), 0},
        {"no settings file, or unreadable", true, true, std::nullopt,
         AppVariantCoordinator::noInstalledSettingsMessage(), 1},
        {"an empty settings file", true, true, QVariantMap(), AppVariantCoordinator::noInstalledSettingsMessage(), 1},
        {"built without a signing key", true, false, some, AppCopySignature::unsignedMessage(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round begins without an installed copy, so that one made for an earlier case does
        // not satisfy a case that must have none.
        QDir(installedFolder).removeRecursively();
        if (c.installed)
            makeCopy(installedFolder, QStringLiteral("app.vorazar.Vorazar"));
        InMemoryUserDefaults own;
        EXPECT_TRUE(own.set(QStringLiteral("snapGap"), 4));
        EXPECT_TRUE(own.set(QStringLiteral("devOnly"), 1));
        const QVariantMap before{{QStringLiteral("snapGap"), 4}, {QStringLiteral("devOnly"), 1}};
        int questions = 0;
        alerts.clear();
        auto coordinator = make(true, [&](AppVariantCoordinator::Environment &environment) {
            environment.confirmSettingsCopy = [&] {
                ++questions;
                return true;
            };
            environment.installedSettings = [&] { return c.settings; };
            environment.ownSettings = &own;
            if (!c.signingKey)
                environment.signingPublicKey.clear();
        });
        coordinator.attach(&host);
        coordinator.copyInstalledSettings();
        EXPECT_EQ(alerts, std::vector<QString>{c.told});
        EXPECT_EQ(questions, c.questions);
        // The whole store is gathered and compared, which would reveal an added key as well as a
        // lost or changed one.
        QVariantMap after;
        for (const QString &key : own.storedKeys())
            after.insert(key, own.objectForKey(key));
        EXPECT_EQ(after, before);
        EXPECT_TRUE(host.calls.isEmpty()) << "nothing stopped";
        EXPECT_TRUE(launcher.executables.isEmpty());
        EXPECT_FALSE(coordinator.switching());
    }
    // The settings window's own road: an empty set is never copied, also when passed directly.
    auto coordinator = make(true);
    InMemoryUserDefaults own;
    EXPECT_TRUE(own.set(QStringLiteral("snapGap"), 4));
    alerts.clear();
    // The confirmation agrees and the copy is properly signed, so the empty set is the only ground
    // for refusing.
    coordinator.copyInstalledSettings(
        host, [] { return true; }, QVariantMap(), own);
    EXPECT_EQ(alerts, std::vector<QString>{AppVariantCoordinator::noInstalledSettingsMessage()});
    EXPECT_EQ(own.integerForKey(QStringLiteral("snapGap")), 4);
}

// A copy built without a signing key says so when asked to switch, and stops nothing.
TEST_F(CopySwitchFixture, AnUnsignedBuildSaysWhyItCannotSwitch)
{
    // The other copy is properly signed. What is lacking is the key in this build, and the message
    // must say that and not blame the other copy's signature.
    makeCopy(devFolder, QStringLiteral("app.vorazar.Vorazar.Dev"));
    EXPECT_TRUE(registry.set(QStringLiteral("lastDevelopmentPath"), devFolder));
    auto coordinator =
        make(false, [](AppVariantCoordinator::Environment &environment) { environment.signingPublicKey.clear(); });
    coordinator.switchApp(host);
    EXPECT_EQ(alerts, std::vector<QString>{AppCopySignature::unsignedMessage()});
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_TRUE(launcher.executables.isEmpty());
}

// A switch still waiting for the other copy when the coordinator goes ends with it: no poll is
// left on the clock, and nothing happens later.
TEST_F(CopySwitchFixture, ASwitchWaitingWhenTheCoordinatorGoesEndsWithIt)
{
    {
        auto coordinator = installedWithCounterpart();
        coordinator.switchApp(host);
        scheduler.advance(2);
        // The one sleeper on the clock is the poll for the opened copy. The coordinator is
        // destroyed at the end of this block, and the poll must leave the clock with it.
        EXPECT_EQ(scheduler.sleepingCount(), 1u) << "the hand-off polls";
    }
    EXPECT_EQ(scheduler.sleepingCount(), 0u);
    // This goes well past the 20-second limit, at which a poll still alive would ask the copy to
    // quit, show an alert and resume the services.
    scheduler.advance(30);
    EXPECT_EQ(launcher.copy->quitRequests, 0);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(terminations, 0);
    // The stop made before the launch stays the last call: a coordinator that goes away does not
    // resume the services.
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("stop")});
}

} // namespace
} // namespace Vorazar
