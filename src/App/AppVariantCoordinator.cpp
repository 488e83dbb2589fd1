#include "App/AppVariantCoordinator.h"

#include "App/AppVariant.h"
#include "Shared/Scheduler.h"
#include "Shared/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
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

std::expected<HandoffLock, AppSwitchError> HandoffLock::acquire(const QString &handoffFolder)
{
    const QFileInfo folder(handoffFolder);
    if (!QDir().mkpath(folder.absolutePath()))
        return std::unexpected(AppVariantCoordinator::failure(
            QStringLiteral("The folder %1 could not be created.").arg(folder.absolutePath())));
    const QByteArray path = QFile::encodeName(handoffFolder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(AppVariantCoordinator::failure(handoffSystemError(handoffFolder, errno)));
    const QByteArray lockPath = path + "/handoff.lock";
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(AppVariantCoordinator::failure(handoffSwitchingMessage));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::unexpected(AppVariantCoordinator::failure(handoffSwitchingMessage));
    }
    return HandoffLock(fd);
}

HandoffLock::HandoffLock(HandoffLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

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

AppVariantCoordinator::AppVariantCoordinator(Environment environment) : m_environment(std::move(environment)) {}

QString AppVariantCoordinator::registrySuiteName()
{
    return AppVariant::installedBundleIdentifier() + QStringLiteral(".DevelopmentWorkflow");
}

QString AppVariantCoordinator::defaultHandoffFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath(registrySuiteName());
}

std::optional<QString> AppVariantCoordinator::counterpartURL(bool isDevelopment,
                                                             const std::optional<QString> &lastDevelopmentPath,
                                                             const QString &installedURL)
{
    if (isDevelopment)
        return installedURL;
    return lastDevelopmentPath;
}

QString AppVariantCoordinator::switchTitle(bool isDevelopment)
{
    return isDevelopment ? QStringLiteral("Return to Installed App") : QStringLiteral("Switch to Development App");
}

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

QCoro::Task<bool> AppVariantCoordinator::prepareForLaunch()
{
    const QString installed = AppVariant::installedBundleIdentifier();
    const QString development = AppVariant::developmentBundleIdentifier();
    const auto &identifier = m_environment.bundleIdentifier;
    if (!identifier || (*identifier != installed && *identifier != development))
        co_return true;

    auto acquired = HandoffLock::acquire(m_environment.handoffFolder);
    if (!acquired)
        co_return refuse(acquired.error());
    std::optional<HandoffLock> lock(std::move(*acquired));
    // The lock goes before the alert: the user may leave it open for long.
    const auto release = [&lock] { lock.reset(); };

    const std::vector<RunningCopy> others = m_environment.runningCopies->list({installed, development});
    for (const RunningCopy &copy : others) {
        if (!m_environment.runningCopies->requestQuit(copy)) {
            release();
            co_return refuse(failure(
                QStringLiteral("The running copy could not quit. Finish any diagnostic recording and try again.")));
        }
    }

    Scheduler &scheduler = *m_environment.scheduler;
    const double deadline = scheduler.now() + handoffTimeoutSeconds;
    for (;;) {
        bool allEnded = true;
        for (const RunningCopy &copy : others)
            allEnded = allEnded && m_environment.runningCopies->hasTerminated(copy);
        if (allEnded) {
            if (m_environment.isDevelopment && m_environment.registry)
                m_environment.registry->set(QLatin1String(lastDevelopmentPathKey), m_environment.bundlePath);
            release();
            if (m_environment.tookOver)
                m_environment.tookOver();
            co_return true;
        }
        if (scheduler.now() >= deadline) {
            release();
            co_return refuse(
                failure(QStringLiteral("The running copy has not finished quitting. This copy will stay inactive.")));
        }
        if (co_await scheduler.sleep(pollSeconds) == SleepResult::cancelled) {
            release();
            co_return refuse(failure(QStringLiteral("The wait for the running copy was cancelled.")));
        }
    }
}

} // namespace Vorazar
