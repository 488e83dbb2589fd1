/*
 * Moves the user between the installed and the development copy. On launch, prepareForLaunch()
 * takes a lock shared by both copies, asks the running ones to quit and waits until they have
 * ended. On the outgoing side, performSwitch() validates the target, stops the services and opens
 * it, and awaitHandoff() then polls until this copy quits or resumes. Copying the installed
 * settings is a switch of the development copy to itself, with its store rewritten just before the
 * opening. m_switching bars a second switch meanwhile, and restore() clears it after a failure.
 */
#include "App/AppVariantCoordinator.h"

#include "App/AppCopySignature.h"
#include "App/AppHandoffPolicy.h"
#include "App/AppVariant.h"
#include "Shared/AppVersion.h"
#include "Shared/Logging.h"
#include "Shared/Scheduler.h"
#include "Shared/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <tuple>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Vorazar {

namespace {

const QString handoffSwitchingMessage =
    QStringLiteral("Another Vorazar copy is switching. Try opening this copy again in a moment.");

QString handoffSystemError(const QString &what, int error)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

// The lock is an flock on a file that stays on disk, so the file's presence alone means nothing.
// The kernel frees the lock once the descriptor is closed, even after a crash.
std::expected<HandoffLock, AppSwitchError> HandoffLock::acquire(const QString &handoffFolder)
{
    const QFileInfo folder(handoffFolder);
    // Only the parents are made here; mkdir makes the last folder, so that it has mode 0700 from
    // the start.
    if (!QDir().mkpath(folder.absolutePath()))
        return std::unexpected(AppVariantCoordinator::failure(
            QStringLiteral("The folder %1 could not be created.").arg(folder.absolutePath())));
    const QByteArray path = QFile::encodeName(handoffFolder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(AppVariantCoordinator::failure(handoffSystemError(handoffFolder, errno)));
    const QByteArray lockPath = path + "/handoff.lock";
    // O_NOFOLLOW refuses a symbolic link in the file's place. O_CLOEXEC keeps the descriptor out
    // of programs this process starts, which could otherwise hold the lock after it dies.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(AppVariantCoordinator::failure(handoffSwitchingMessage));
    // LOCK_NB fails at once while another launch holds the lock, so this one is turned away
    // instead of blocking.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::unexpected(AppVariantCoordinator::failure(handoffSwitchingMessage));
    }
    return HandoffLock(fd);
}

// The source is left with -1, so only one object unlocks and closes the descriptor.
HandoffLock::HandoffLock(HandoffLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

HandoffLock &HandoffLock::operator=(HandoffLock &&other) noexcept
{
    if (this != &other) {
        this->~HandoffLock();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

HandoffLock::~HandoffLock()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

AppVariantCoordinator::AppVariantCoordinator(Environment environment)
    : m_environment(std::move(environment))
{
}

// Built on the installed identifier whichever copy runs, so both copies arrive at the same name
// and, through it, the same default handoff folder.
QString AppVariantCoordinator::registrySuiteName()
{
    return AppVariant::installedBundleIdentifier() + QStringLiteral(".DevelopmentWorkflow");
}

QString AppVariantCoordinator::defaultHandoffFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath(registrySuiteName());
}

// The installed copy finds a development copy only through the path recorded by
// prepareForLaunch(); without a record it has no counterpart.
std::optional<QString> AppVariantCoordinator::counterpartURL(bool isDevelopment,
                                                             const std::optional<QString> &lastDevelopmentPath,
                                                             const QString &installedURL)
{
    if (isDevelopment)
        return installedURL;
    return lastDevelopmentPath;
}

// A custom target is held to the development identifier: copyInstalledSettings() passes the
// development copy's own path, which would otherwise be checked against the installed identifier.
QString AppVariantCoordinator::targetBundleIdentifier(bool isDevelopment, bool customTarget)
{
    if (customTarget || !isDevelopment)
        return AppVariant::developmentBundleIdentifier();
    return AppVariant::installedBundleIdentifier();
}

std::optional<QString> AppVariantCoordinator::counterpartURL() const
{
    const std::optional<QString> last = m_environment.registry
        ? m_environment.registry->stringForKey(QLatin1String(lastDevelopmentPathKey))
        : std::nullopt;
    return counterpartURL(m_environment.isDevelopment, last, m_environment.installedURL);
}

// Looks only at whether the path exists; the signature is checked later, in performSwitch().
bool AppVariantCoordinator::hasCounterpart() const
{
    const auto url = counterpartURL();
    return url && !url->isEmpty() && QFileInfo::exists(*url);
}

bool AppVariantCoordinator::refuse(const AppSwitchError &error)
{
    if (m_environment.show)
        m_environment.show(error);
    if (m_environment.terminate)
        m_environment.terminate();
    return false;
}

// True lets this copy go on starting. A false has gone through refuse(), which shows the error and
// ends the application, except when the coordinator itself is going away.
QCoro::Task<bool> AppVariantCoordinator::prepareForLaunch()
{
    const QString installed = AppVariant::installedBundleIdentifier();
    const QString development = AppVariant::developmentBundleIdentifier();
    const auto &identifier = m_environment.bundleIdentifier;
    // A copy with another identifier, or with none, takes no part in the hand-off: it starts
    // without the lock and asks no copy to quit.
    if (!identifier || (*identifier != installed && *identifier != development))
        co_return true;

    auto acquired = HandoffLock::acquire(m_environment.handoffFolder);
    if (!acquired)
        co_return refuse(acquired.error());
    std::optional<HandoffLock> lock(std::move(*acquired));
    // The lock goes before the alert: the user may leave it open for long.
    const auto release = [&lock] { lock.reset(); };

    const std::vector<RunningCopy> others = m_environment.runningCopies->list({installed, development});
    // The quit requests all go out before the wait begins, so the copies shut down side by side
    // under one deadline.
    for (const RunningCopy &copy : others) {
        if (!m_environment.runningCopies->requestQuit(copy)) {
            release();
            co_return refuse(failure(
                QStringLiteral("The running copy could not quit. Finish any diagnostic recording and try again.")));
        }
    }

    Scheduler &scheduler = *m_environment.scheduler;
    // Stopped when the coordinator goes: the wait then ends at once and touches nothing of it.
    const std::stop_token stop = m_tasks.token();
    const double deadline = scheduler.now() + handoffTimeoutSeconds;
    for (;;) {
        // With no other copy running this stays true, and the launch goes through on the first
        // pass without sleeping.
        bool allEnded = true;
        for (const RunningCopy &copy : others)
            allEnded = allEnded && m_environment.runningCopies->hasTerminated(copy);
        if (allEnded) {
            // Refused (the registry logs why), the next launch only misses this copy's place.
            if (m_environment.isDevelopment && m_environment.registry)
                std::ignore =
                    m_environment.registry->set(QLatin1String(lastDevelopmentPathKey), m_environment.bundlePath);
            // Listed before the lock goes: the launch that takes it next finds this copy and asks
            // it to quit, so two launches never both start.
            if (m_environment.tookOver)
                m_environment.tookOver();
            release();
            co_return true;
        }
        // Tested after allEnded, so copies that ended during the last sleep still count, even if
        // that sleep ran past the deadline.
        if (scheduler.now() >= deadline) {
            release();
            co_return refuse(
                failure(QStringLiteral("The running copy has not finished quitting. This copy will stay inactive.")));
        }
        if (co_await scheduler.sleep(pollSeconds, stop) == SleepResult::cancelled) {
            release();
            // The token is a local copy, so it can be asked even while the coordinator goes away;
            // refuse() would use the coordinator's environment and must not run then.
            if (stop.stop_requested())
                co_return false;
            co_return refuse(failure(QStringLiteral("The wait for the running copy was cancelled.")));
        }
    }
}

void AppVariantCoordinator::log(const QString &message) const
{
    if (m_environment.log)
        m_environment.log(message);
    else
        qCInfo(lcAppSwitch).noquote() << message;
}

// Undoes a switch that got past stopServices(). The flag is cleared before the error shows, so a
// new attempt is possible from then on.
void AppVariantCoordinator::restore(AppSwitchHost &host, const AppSwitchError &error)
{
    m_switching = false;
    host.resumeAfterAppSwitch();
    if (m_environment.show)
        m_environment.show(error);
}

void AppVariantCoordinator::switchApp(AppSwitchHost &host, std::optional<QString> target)
{
    // The task refers to `host` until the switch ends, so the host must live that long. The target
    // is moved into the coroutine's own parameter and does not depend on the lambda.
    m_tasks.spawn([this, &host, target = std::move(target)](std::stop_token) mutable {
        return performSwitch(host, std::move(target));
    });
}

void AppVariantCoordinator::switchApp()
{
    if (m_host)
        switchApp(*m_host);
}

QString AppVariantCoordinator::noInstalledCopyMessage()
{
    return QStringLiteral("Vorazar is not installed, so there are no installed settings to copy. The development "
                          "settings are unchanged.");
}

QString AppVariantCoordinator::noInstalledSettingsMessage()
{
    return QStringLiteral("The installed copy has no saved settings to copy. The development settings are "
                          "unchanged.");
}

void AppVariantCoordinator::tell(const QString &message) const
{
    if (m_environment.show)
        m_environment.show(failure(message));
}

// True means the caller must stop; the user has been told already.
bool AppVariantCoordinator::refusedUnsigned() const
{
    if (!m_environment.signingPublicKey.isEmpty())
        return false;
    tell(AppCopySignature::unsignedMessage());
    return true;
}

// Makes the checks that need no answer from the user, then leaves the rest to the overload below.
// That one tests the recorder again, since its state may have changed while the question was open.
void AppVariantCoordinator::copyInstalledSettings()
{
    if (!m_host || !m_environment.ownSettings || !m_environment.isDevelopment || m_host->recorderBusy()
        || m_host->recorderRecording())
        return;
    // Said before the question: nothing could be copied, or the restart could not follow.
    if (!hasCounterpart()) {
        tell(noInstalledCopyMessage());
        return;
    }
    if (refusedUnsigned())
        return;
    // The installed copy's settings are read once the user has agreed.
    if (m_environment.confirmSettingsCopy && !m_environment.confirmSettingsCopy())
        return;
    auto installed = m_environment.installedSettings ? m_environment.installedSettings() : std::nullopt;
    // The empty `confirm` keeps the question from being asked twice. The returned task is dropped:
    // a QCoro task starts at once and runs on without its handle.
    copyInstalledSettings(*m_host, {}, std::move(installed), *m_environment.ownSettings);
}

// Nothing changes until the target has passed validation. Once m_switching is set, a failed
// opening must go through restore(), or the services stay stopped and later switches are ignored.
QCoro::Task<> AppVariantCoordinator::performSwitch(AppSwitchHost &host, std::optional<QString> target,
                                                   std::function<void()> beforeOpening)
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    log(QStringLiteral("Switch requested: busy=%1, recording=%2, switching=%3")
            .arg(flag(host.recorderBusy()), flag(host.recorderRecording()), flag(m_switching)));
    if (m_switching || host.recorderBusy() || host.recorderRecording())
        co_return;
    const std::optional<QString> folder = target ? target : counterpartURL();
    if (!folder || folder->isEmpty() || refusedUnsigned())
        co_return;
    const QString identifier = targetBundleIdentifier(m_environment.isDevelopment, target.has_value());
    if (const auto valid = AppCopySignature::validate(*folder, identifier, m_environment.signingPublicKey); !valid) {
        if (m_environment.show)
            m_environment.show(valid.error());
        co_return;
    }
    m_switching = true;
    host.stopServices();
    // Runs with the services stopped and the target not yet open, so a settings rewrite is
    // complete before the new copy starts.
    if (beforeOpening)
        beforeOpening();
    // The path is private to this user: our log goes into shared bundles.
    log(QStringLiteral("Opening counterpart: <private>"));
    QStringList arguments;
    if (host.isMainWindowOpen())
        arguments << QLatin1String(openSettingsArgument);
    // Stays false when Info.json cannot be read or parsed; this copy then quits by itself once the
    // other has finished launching.
    bool coordinated = false;
    if (QFile info(QDir(*folder).filePath(QLatin1String(AppBundleInfo::fileName))); info.open(QIODevice::ReadOnly)) {
        if (const auto bundle = AppBundleInfo::fromJson(info.readAll(), AppBundleInfo{}))
            coordinated = bundle->supportsAppHandoff;
    }
    // A missing launcher gives a null copy rather than an error, and so ends in the "did not
    // launch" branch below.
    auto opened = m_environment.launcher
        ? m_environment.launcher->open(QDir(*folder).filePath(QLatin1String(AppCopySignature::executableName)),
                                       arguments)
        : std::expected<std::shared_ptr<OpenedCopy>, QString>(std::shared_ptr<OpenedCopy>());
    log(QStringLiteral("Counterpart launch completed: error=%1")
            .arg(opened ? QStringLiteral("none") : QStringLiteral("<private>")));
    if (!opened) {
        restore(host, failure(opened.error()));
        co_return;
    }
    if (!*opened) {
        restore(host, failure(QStringLiteral("The counterpart did not launch.")));
        co_return;
    }
    std::shared_ptr<OpenedCopy> openedCopy = std::move(*opened);
    auto handoff = awaitHandoff(std::move(openedCopy), coordinated, host);
    co_await std::move(handoff);
}

// Ends when this copy quits, resumes through restore() or has its wait cancelled. For a
// coordinated copy sourceMayQuit() stays false, so the loop only watches for its early end or the
// time limit while the request to quit comes from the other side.
QCoro::Task<> AppVariantCoordinator::awaitHandoff(std::shared_ptr<OpenedCopy> opened, bool coordinated,
                                                  AppSwitchHost &host)
{
    Scheduler &scheduler = *m_environment.scheduler;
    const std::stop_token stop = m_tasks.token();
    const double deadline = scheduler.now() + switchTimeoutSeconds;
    for (;;) {
        // The other copy is asked to quit before this one resumes, so that both do not stay
        // active. This test precedes hasTerminated(), so an end noticed only after the limit is
        // reported as a timeout.
        if (scheduler.now() >= deadline) {
            opened->requestQuit();
            restore(host,
                    failure(QStringLiteral("The other copy did not complete the switch. This copy has resumed.")));
            co_return;
        }
        if (opened->hasTerminated()) {
            restore(host,
                    failure(QStringLiteral(
                        "The other copy quit before switching completed. This copy is still available.")));
            co_return;
        }
        // A cancelled wait means the coordinator or the clock is going away: stop following.
        if (!AppHandoffPolicy::sourceMayQuit(coordinated, opened->finishedLaunching())) {
            if (co_await scheduler.sleep(pollSeconds, stop) == SleepResult::cancelled)
                co_return;
            continue;
        }
        // Having finished launching is not enough: the other copy must also outlast this grace
        // period, while this one can still resume.
        if (co_await scheduler.sleep(selfQuitGraceSeconds, stop) == SleepResult::cancelled)
            co_return;
        // Ended during the grace period: the next pass resumes this copy through one of the two
        // branches above.
        if (opened->hasTerminated()) {
            if (co_await scheduler.sleep(pollSeconds, stop) == SleepResult::cancelled)
                co_return;
            continue;
        }
        if (m_environment.terminate)
            m_environment.terminate();
        co_return;
    }
}

// The target is this copy's own bundle, so the switch acts as a restart. `host` and `own` are held
// by reference and must outlive it.
QCoro::Task<> AppVariantCoordinator::copyInstalledSettings(AppSwitchHost &host, std::function<bool()> confirm,
                                                           std::optional<QVariantMap> installedSettings,
                                                           UserDefaults &own)
{
    if (!m_environment.isDevelopment || host.recorderBusy() || host.recorderRecording())
        co_return;
    if (confirm && !confirm())
        co_return;
    // An empty set would only wipe the development settings.
    if (!installedSettings || installedSettings->isEmpty()) {
        tell(noInstalledSettingsMessage());
        co_return;
    }
    // Replaced only once the switch goes ahead, through this copy's own store, so a refused
    // switch leaves the settings as they were.
    const QVariantMap kept = AppVariant::developmentSettings(*installedSettings);
    // Clearing first lets a setting absent from `kept` fall back to its default. With {a, b}
    // stored and {b, c} kept, the store ends as {b, c}, b having the installed value; a refused
    // key ends up absent.
    std::function<void()> replace = [this, &own, kept] {
        for (const QString &key : own.storedKeys())
            own.remove(key);
        QStringList refused;
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            if (!own.set(it.key(), it.value()))
                refused << it.key();
        own.synchronize();
        // Each refusal is logged by the domain; the user hears of them once, together.
        if (!refused.isEmpty())
            tell(QStringLiteral("These installed settings could not be copied and keep their defaults: %1.")
                     .arg(refused.join(QStringLiteral(", "))));
    };
    // Named first: GCC 12 mishandles temporaries inside a co_await expression.
    auto switched = performSwitch(host, m_environment.bundlePath, std::move(replace));
    co_await std::move(switched);
}

} // namespace Vorazar
