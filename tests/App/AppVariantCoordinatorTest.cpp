/*
 * Checks how a starting copy takes over from one that is already running. The launch acquires a
 * file lock in the hand-off folder, lists the running copies, asks them to quit and waits on the
 * virtual clock until they have ended or 15 seconds have passed. It then answers true, or shows an
 * alert, terminates and answers false, and the lock is free again. The fixture replaces the
 * surroundings with a temporary folder, in-memory settings, a scripted list of copies and
 * counters, while the lock is a real file. The last test covers how a copy finds its counterpart.
 */
#include "App/AppVariantCoordinator.h"

#include "Shared/InMemoryUserDefaults.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sys/stat.h>

namespace Vorazar {
namespace {

// Running copies that quit when asked, after a delay, or never.
class ScriptedRunningCopies final : public RunningCopies {
public:
    explicit ScriptedRunningCopies(VirtualScheduler &scheduler)
        : m_scheduler(scheduler)
    {
    }

    std::vector<RunningCopy> copies;
    std::optional<double> quitsAfter = 0; // none: ignores the request
    bool sendFails = false;
    std::vector<RunningCopy> asked;
    QStringList listedIdentifiers;

    // Returns every scripted copy whatever identifiers are asked for; the filter is only recorded,
    // so a test that cares must check listedIdentifiers.
    std::vector<RunningCopy> list(const QStringList &bundleIdentifiers) override
    {
        listedIdentifiers = bundleIdentifiers;
        return copies;
    }
    bool requestQuit(const RunningCopy &copy) override
    {
        // A failed send leaves no trace in asked and schedules no end, whatever quitsAfter says.
        if (sendFails)
            return false;
        asked.push_back(copy);
        // The callback holds a plain pointer to this object, so the object has to outlive any end
        // that is still to run on the clock.
        if (quitsAfter)
            m_scheduler.after(*quitsAfter, [this, copy] { m_ended.insert(copy.pid); });
        return true;
    }
    bool hasTerminated(const RunningCopy &copy) override { return m_ended.contains(copy.pid); }

private:
    VirtualScheduler &m_scheduler;
    std::set<std::int64_t> m_ended;
};

class CoordinatorFixture : public ::testing::Test {
protected:
    QTemporaryDir home;
    VirtualScheduler scheduler;
    InMemoryUserDefaults registry;
    // Keeps a reference to the scheduler, which therefore has to be declared above it.
    ScriptedRunningCopies running{scheduler};
    std::vector<QString> alerts;
    int terminations = 0;

    AppVariantCoordinator make(std::optional<QString> identifier = QStringLiteral("app.vorazar.Vorazar.Dev"))
    {
        return AppVariantCoordinator(environmentFor(std::move(identifier)));
    }
    AppVariantCoordinator::Environment environmentFor(std::optional<QString> identifier)
    {
        AppVariantCoordinator::Environment environment;
        // Compared before the identifier is moved into the environment on the next line. An absent
        // identifier compares unequal and gives false.
        environment.isDevelopment = identifier == QStringLiteral("app.vorazar.Vorazar.Dev");
        environment.bundleIdentifier = std::move(identifier);
        environment.bundlePath = home.filePath(QStringLiteral("build/src/App"));
        environment.handoffFolder = handoffFolder();
        environment.installedURL = home.filePath(QStringLiteral("usr/lib/vorazar"));
        environment.registry = &registry;
        environment.scheduler = &scheduler;
        environment.runningCopies = &running;
        environment.show = [this](const AppSwitchError &error) { alerts.push_back(error.message); };
        environment.terminate = [this] { ++terminations; };
        return environment;
    }
    QString handoffFolder() const
    {
        return home.filePath(QStringLiteral("cache/app.vorazar.Vorazar.DevelopmentWorkflow"));
    }

    // Runs the launch hand-off on the virtual clock until it answers.
    std::optional<bool> launch(AppVariantCoordinator &coordinator, double atMostSeconds = 60)
    {
        // Stays empty when no answer comes within atMostSeconds, and then equals neither true nor
        // false in a test. An answer given at once skips the loop, so the clock does not move;
        // otherwise startedAt can be late by up to one step of 0.05 s.
        std::optional<bool> answer;
        auto task = into(coordinator.prepareForLaunch(), &answer);
        for (double waited = 0; !answer && waited < atMostSeconds; waited += 0.05)
            scheduler.advance(0.05);
        startedAt = scheduler.now();
        return answer;
    }
    double startedAt = 0;
};

TEST_F(CoordinatorFixture, NoOtherCopyTakesAndReleasesTheLockAndRecordsTheDevelopmentPath)
{
    auto coordinator = make();
    const double before = scheduler.now();
    std::optional<bool> answer;
    auto task = into(coordinator.prepareForLaunch(), &answer);
    ASSERT_EQ(answer, true); // no wait at all
    EXPECT_EQ(scheduler.now(), before);
    EXPECT_TRUE(running.asked.empty());
    // The copy's own identifier is listed too, so an older instance of the same copy is found as
    // well as the other copy.
    EXPECT_EQ(running.listedIdentifiers,
              (QStringList{QStringLiteral("app.vorazar.Vorazar"), QStringLiteral("app.vorazar.Vorazar.Dev")}));
    EXPECT_EQ(registry.stringForKey(QStringLiteral("lastDevelopmentPath")),
              home.filePath(QStringLiteral("build/src/App")));
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(terminations, 0);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(handoffFolder()).constData(), &info), 0);
    // The mask drops the file type bits. Folder and lock file are open to their owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(handoffFolder() + QStringLiteral("/handoff.lock")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Released: another launch takes it.
    EXPECT_TRUE(HandoffLock::acquire(handoffFolder()).has_value());
}

// The copy listens for the next launch while it still holds the lock: a launch that took the
// lock in between would find no copy to ask, and both would start.
TEST_F(CoordinatorFixture, TheCopyIsListedBeforeTheLockGoes)
{
    auto environment = environmentFor(QStringLiteral("app.vorazar.Vorazar.Dev"));
    std::vector<bool> lockHeld;
    // The lock refuses a second acquire even within one process, so a failed attempt here shows
    // that the launch still holds it. The comparison with a single true also shows that the
    // callback ran just once.
    environment.tookOver = [&] { lockHeld.push_back(!HandoffLock::acquire(handoffFolder()).has_value()); };
    AppVariantCoordinator coordinator(std::move(environment));
    running.copies = {{QStringLiteral("app.vorazar.Vorazar"), 4242}};
    running.quitsAfter = 1.0;
    EXPECT_EQ(launch(coordinator), true);
    EXPECT_EQ(lockHeld, std::vector<bool>{true});
    EXPECT_TRUE(HandoffLock::acquire(handoffFolder()).has_value());
}

TEST_F(CoordinatorFixture, TheInstalledCopyLeavesTheRegistryAlone)
{
    auto coordinator = make(QStringLiteral("app.vorazar.Vorazar"));
    running.copies = {{QStringLiteral("app.vorazar.Vorazar.Dev"), 4242}};
    running.quitsAfter = 2.0;
    EXPECT_EQ(launch(coordinator), true);
    EXPECT_EQ(running.asked.size(), 1u);
    EXPECT_FALSE(registry.hasStoredValue(QStringLiteral("lastDevelopmentPath")));
}

TEST_F(CoordinatorFixture, OlderInstancesQuitOnRequestOrTheLaunchStaysInactive)
{
    // Each case gives when the copies quit, whether the request fails, the expected answer and the
    // alert. The deadline is 15 s, so 14.9 is still in time; in the last case the 0.0 has no
    // effect because the failed send returns first.
    const struct {
        const char *name;
        std::optional<double> quitsAfter;
        bool sendFails;
        bool answer;
        const char *alert;
    } cases[] = {
        {"quits after 3 s", 3.0, false, true, nullptr},
        {"quits just before the deadline", 14.9, false, true, nullptr},
        {"ignores the request", std::nullopt, false, false,
         "The running copy has not finished quitting. This copy will stay inactive."},
        {"the request cannot be sent", 0.0, true, false,
         "The running copy could not quit. Finish any diagnostic recording and try again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        terminations = 0;
        // A fresh object for each case: the pids 100 and 101 repeat, and ends remembered from an
        // earlier case would make these copies look as if they had already quit.
        ScriptedRunningCopies copies(scheduler);
        copies.copies = {{QStringLiteral("app.vorazar.Vorazar"), 100},
                         {QStringLiteral("app.vorazar.Vorazar.Dev"), 101}};
        copies.quitsAfter = c.quitsAfter;
        copies.sendFails = c.sendFails;
        // A coordinator of its own on this case's copies.
        AppVariantCoordinator::Environment environment;
        environment.bundleIdentifier = QStringLiteral("app.vorazar.Vorazar.Dev");
        environment.isDevelopment = true;
        environment.handoffFolder = handoffFolder();
        environment.registry = &registry;
        environment.scheduler = &scheduler;
        environment.runningCopies = &copies;
        environment.show = [this](const AppSwitchError &error) { alerts.push_back(error.message); };
        environment.terminate = [this] { ++terminations; };
        AppVariantCoordinator caseCoordinator(std::move(environment));
        const double launchedAt = scheduler.now();
        EXPECT_EQ(launch(caseCoordinator), c.answer);
        EXPECT_EQ(terminations, c.answer ? 0 : 1);
        if (c.alert) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts.front(), QString::fromUtf8(c.alert));
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        // Only the case that ignores the request waits out the whole deadline; the tolerance
        // leaves room for the 0.05 s steps of launch.
        if (!c.quitsAfter && !c.sendFails) {
            EXPECT_NEAR(startedAt - launchedAt, 15.0, 0.2);
        }
        // The lock is free again whatever the outcome.
        EXPECT_TRUE(HandoffLock::acquire(handoffFolder()).has_value());
    }
}

// A coordinator that goes while its launch waits for another copy to quit ends that wait at once:
// no sleep is left on the clock to resume into it later, no alert, no termination, and the lock
// is free again.
TEST_F(CoordinatorFixture, ACoordinatorThatGoesMidLaunchEndsItsWait)
{
    running.copies = {{QStringLiteral("app.vorazar.Vorazar"), 100}};
    running.quitsAfter = std::nullopt;
    auto coordinator =
        std::make_unique<AppVariantCoordinator>(environmentFor(QStringLiteral("app.vorazar.Vorazar.Dev")));
    auto answer = std::make_shared<std::optional<bool>>();
    auto task = into(coordinator->prepareForLaunch(), answer);
    scheduler.advance(1.0);
    ASSERT_FALSE(answer->has_value());
    ASSERT_EQ(scheduler.sleepingCount(), 1u);

    coordinator.reset();
    // Destruction itself completes the task with false: the clock has not moved since.
    EXPECT_EQ(*answer, false);
    EXPECT_EQ(scheduler.sleepingCount(), 0u);
    // Takes the clock to 21 s after the launch, beyond the 15 s deadline, where a leftover wait
    // would have raised its alert and terminated.
    scheduler.advance(20.0);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(HandoffLock::acquire(handoffFolder()).has_value());
}

TEST_F(CoordinatorFixture, ALaunchWhileAnotherHoldsTheLockIsRefusedAtOnce)
{
    // Kept for the whole test, so the launch meets a lock that is taken. The refusal comes before
    // any copy is asked to quit and before the development path is recorded.
    auto held = HandoffLock::acquire(handoffFolder());
    ASSERT_TRUE(held.has_value());
    running.copies = {{QStringLiteral("app.vorazar.Vorazar"), 100}};
    auto coordinator = make();
    std::optional<bool> answer;
    auto task = into(coordinator.prepareForLaunch(), &answer);
    ASSERT_EQ(answer, false);
    EXPECT_EQ(alerts,
              std::vector<QString>{
                  QStringLiteral("Another Vorazar copy is switching. Try opening this copy again in a moment.")});
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(running.asked.empty());
    EXPECT_FALSE(registry.hasStoredValue(QStringLiteral("lastDevelopmentPath")));
}

TEST_F(CoordinatorFixture, AnotherIdentifierTakesNoLockAndAsksNobody)
{
    for (const std::optional<QString> &identifier :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("org.example.Host"))}) {
        // Taken so that a launch that needed the lock would be refused; answering true shows that
        // it did without. The lock is released at the end of each round and taken again in the
        // next.
        auto held = HandoffLock::acquire(handoffFolder());
        ASSERT_TRUE(held.has_value());
        running.copies = {{QStringLiteral("app.vorazar.Vorazar"), 100}};
        auto coordinator = make(identifier);
        std::optional<bool> answer;
        auto task = into(coordinator.prepareForLaunch(), &answer);
        EXPECT_EQ(answer, true);
        EXPECT_TRUE(running.asked.empty());
        EXPECT_TRUE(alerts.empty());
    }
}

TEST_F(CoordinatorFixture, HasCounterpart)
{
    const QString installed = home.filePath(QStringLiteral("usr/lib/vorazar"));
    const QString developmentCopy = home.filePath(QStringLiteral("build/src/App"));
    // An installed copy needs both a recorded path and an existing folder there; a development
    // copy looks at the fixed installed path and ignores the record, as the fourth case shows by
    // recording one and still expecting false.
    const struct {
        const char *name;
        bool development;
        std::optional<QString> lastPath;
        bool installedExists;
        bool developmentExists;
        bool expected;
    } cases[] = {
        {"installed, development never launched", false, std::nullopt, true, true, false},
        {"installed, development copy recorded", false, developmentCopy, true, true, true},
        {"installed, development copy moved away", false, developmentCopy, true, false, false},
        {"development, no installed copy", true, developmentCopy, false, true, false},
        {"development, installed copy present", true, std::nullopt, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        if (c.installedExists)
            QDir().mkpath(installed);
        if (c.developmentExists)
            QDir().mkpath(developmentCopy);
        registry.remove(QStringLiteral("lastDevelopmentPath"));
        if (c.lastPath) {
            EXPECT_TRUE(registry.set(QStringLiteral("lastDevelopmentPath"), *c.lastPath));
        }
        auto coordinator =
            make(c.development ? QStringLiteral("app.vorazar.Vorazar.Dev") : QStringLiteral("app.vorazar.Vorazar"));
        EXPECT_EQ(coordinator.hasCounterpart(), c.expected);
        // The location is given even when nothing exists there: in the moved-away case
        // hasCounterpart is false while counterpartURL is still the recorded path.
        EXPECT_EQ(coordinator.counterpartURL(), c.development ? std::optional(installed) : c.lastPath);
    }
}

} // namespace
} // namespace Vorazar
