#include "support/TestPatience.h"
#include "support/WaitUntil.h"
#include "x11/ChildProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Vorazar {

ChildProcess::~ChildProcess() { terminate(); }

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_startedPid(other.m_startedPid)
    , m_program(std::move(other.m_program))
    , m_ofThisBuild(other.m_ofThisBuild)
    , m_exited(other.m_exited)
    , m_asked(other.m_asked)
    , m_killed(other.m_killed)
    , m_exitCode(other.m_exitCode)
    , m_signal(other.m_signal)
{
}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept
{
    if (this != &other) {
        terminate();
        m_pid = std::exchange(other.m_pid, -1);
        m_startedPid = other.m_startedPid;
        m_program = std::move(other.m_program);
        m_ofThisBuild = other.m_ofThisBuild;
        m_exited = other.m_exited;
        m_asked = other.m_asked;
        m_killed = other.m_killed;
        m_exitCode = other.m_exitCode;
        m_signal = other.m_signal;
    }
    return *this;
}

std::expected<ChildProcess, QString> ChildProcess::spawn(const QString &program, const QStringList &arguments,
                                                         const Options &options)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::unexpected(QStringLiteral("%1 is not installed or not on PATH").arg(program));

    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    std::vector<std::string> argStorage{path.toStdString()};
    for (const QString &argument : arguments)
        argStorage.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (auto &s : argStorage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : options.environment) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        environment.insert(entry.left(eq), entry.mid(eq + 1));
    }
    std::vector<std::string> envStorage;
    for (const QString &entry : environment.toStringList())
        envStorage.push_back(entry.toStdString());
    std::vector<char *> envp;
    for (auto &s : envStorage)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    const std::string logFile = options.logFile.isEmpty() ? std::string("/dev/null") : options.logFile.toStdString();
    const int inheritedFd = options.inheritedFd;

    // exec failures come back through this pipe; a successful exec closes it.
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0)
        return std::unexpected(QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(status[0]);
        ::close(status[1]);
        return std::unexpected(QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127); // the harness died before the signal was armed
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int null = ::open("/dev/null", O_RDONLY);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        if (null >= 0)
            ::dup2(null, STDIN_FILENO);
        if (inheritedFd >= 0)
            ::fcntl(inheritedFd, F_SETFD, 0);
        // A child must not inherit our blocked or ignored signals.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(argv[0], argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] auto written = ::write(status[1], &error, sizeof error);
        ::_exit(127);
    }

    ::setpgid(pid, pid); // also here, so the group exists before we ever signal it
    ::close(status[1]);
    ChildProcess child;
    child.m_pid = pid;
    child.m_startedPid = pid;
    child.m_program = program;
    // The executable found, not the name asked for: a bare name is no path under the build.
    child.m_ofThisBuild = QDir::cleanPath(QFileInfo(path).absoluteFilePath())
                              .startsWith(QDir::cleanPath(QStringLiteral(VORAZAR_BUILD_DIR)) + QLatin1Char('/'));
    int error = 0;
    ssize_t n;
    do {
        n = ::read(status[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(status[0]);
    if (n == sizeof error) {
        int ignored = 0;
        ::waitpid(pid, &ignored, 0);
        child.m_pid = -1;
        return std::unexpected(
            QStringLiteral("cannot run %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    return child;
}

// Looks without reaping: while the leader is an unreaped zombie its pid, and so its process
// group id, cannot be reused, which makes the group kill in terminate() safe.
bool ChildProcess::hasExited()
{
    if (m_pid <= 0)
        return true;
    if (m_exited)
        return true;
    siginfo_t info{};
    int r;
    do {
        r = ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        // Reaped elsewhere: its pid, and so its group id, may be another's by now.
        m_pid = -1;
        return true;
    }
    if (info.si_pid != m_pid)
        return false;
    record(info);
    return true;
}

void ChildProcess::record(const siginfo_t &info)
{
    m_exited = true;
    m_exitCode = info.si_code == CLD_EXITED ? std::optional<int>(info.si_status) : std::nullopt;
    m_signal = info.si_code == CLD_EXITED ? 0 : info.si_status;
}

bool ChildProcess::crashedAsItWasEnding() const
{
    // Programs answer SIGTERM as they like (xterm exits with code 15): only a crash is bad.
    return m_exited && m_asked && !m_exitCode && m_signal != SIGTERM && m_signal != SIGKILL && m_signal != SIGHUP
        && m_signal != SIGPIPE;
}

QString ChildProcess::badEnding() const
{
    if (m_killed && m_ofThisBuild)
        return QStringLiteral("%1 (pid %2) did not end once asked and was killed: a sanitizer report it was "
                              "writing is lost")
            .arg(m_program)
            .arg(m_startedPid);
    if (!m_exited || m_exitCode == 0)
        return {};
    if (m_asked) {
        if (!crashedAsItWasEnding())
            return {};
        return QStringLiteral("%1 (pid %2) crashed with signal %3 (%4) as it was ending")
            .arg(m_program)
            .arg(m_startedPid)
            .arg(m_signal)
            .arg(QString::fromLocal8Bit(::strsignal(m_signal)));
    }
    if (m_exitCode)
        return QStringLiteral("%1 (pid %2) exited with code %3").arg(m_program).arg(m_startedPid).arg(*m_exitCode);
    return QStringLiteral("%1 (pid %2) died of signal %3 (%4)")
        .arg(m_program)
        .arg(m_startedPid)
        .arg(m_signal)
        .arg(QString::fromLocal8Bit(::strsignal(m_signal)));
}

bool ChildProcess::isRunning() { return !hasExited(); }

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    // Polls the process table; a child's end sends no event we could wait on here.
    if (!waitUntil([this] { return hasExited(); }, timeout,
                   [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }))
        return std::nullopt;
    return m_exitCode;
}

void ChildProcess::kill()
{
    if (m_pid <= 0 || hasExited())
        return;
    m_asked = true;
    ::kill(-m_pid, SIGKILL);
}

void ChildProcess::terminate(std::chrono::milliseconds grace)
{
    if (m_pid <= 0)
        return;
    // The whole group: helpers a client started end with it.
    if (!hasExited()) {
        m_asked = true;
        ::kill(-m_pid, SIGTERM);
        // A program of this build may be writing its sanitizer report as it ends: it gets the
        // time a hung test would, and being killed on the way is a bad ending.
        if (m_ofThisBuild)
            grace = std::max(grace, patient(std::chrono::seconds(60)));
        waitForExit(grace);
        m_killed = !hasExited();
    }
    if (m_pid <= 0)
        return; // reaped elsewhere: the group is no longer known to be ours
    ::kill(-m_pid, SIGKILL); // the leader if it ignored SIGTERM, and any member still about
    siginfo_t info{};
    while (::waitid(P_PID, id_t(m_pid), &info, WEXITED) < 0 && errno == EINTR) {}
    if (!m_exited && info.si_pid == m_pid)
        record(info);
    m_pid = -1;
}

} // namespace Vorazar
