/*
 * Lets the running copies of the application on one desktop find each other and ask each other to
 * quit. Each copy's RunningCopyListener owns a socket file whose name carries its identifier and
 * pid, so LocalRunningCopies can list copies by reading the folder and reach one by connecting.
 * LaunchedCopy follows a process started by ProcessCopyLauncher in the same way. The end of a
 * process is seen through a pidfd, which must be opened while the process still exists. Both sides
 * have to agree on the folder, which folderFor derives from the display and the user.
 */
#include "App/RunningCopySockets.h"

#include "App/AppVariant.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Vorazar {

namespace {

// The process at the other end of a socket, as the kernel reports it, not as the peer claims.
struct SocketPeerCredentials {
    std::int64_t pid = 0;
    uid_t uid = 0;
};

std::optional<SocketPeerCredentials> socketPeerOf(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return SocketPeerCredentials{credentials.pid, credentials.uid};
}

int openProcessPidfd(std::int64_t pid) { return int(::syscall(SYS_pidfd_open, pid_t(pid), 0)); }

bool pidfdHasEnded(int fd)
{
    // A pidfd becomes readable when its process ends; the timeout of 0 makes this a check that
    // does not wait.
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN);
}

// A copy a switch opened, followed through its pidfd and its socket.
class LaunchedCopy final : public OpenedCopy {
public:
    // Takes ownership of the pidfd. A negative one stands for a process that had already ended
    // when it was opened.
    LaunchedCopy(QString folder, std::int64_t pid, int pidfd)
        : m_folder(std::move(folder))
        , m_pid(pid)
        , m_pidfd(pidfd)
    {
    }
    ~LaunchedCopy() override
    {
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }

    // Meant to be polled: it looks for the socket file until it appears, keeps its path, and from
    // then on only tries to connect, for at most 200 ms a call.
    bool finishedLaunching() override
    {
        if (!m_socketPath) {
            const QStringList names = QDir(m_folder).entryList(QDir::System | QDir::NoDotAndDotDot | QDir::Files);
            // The started program may be either variant, so both names are tried with the known
            // pid.
            for (const QString &identifier :
                 {AppVariant::installedBundleIdentifier(), AppVariant::developmentBundleIdentifier()}) {
                if (names.contains(RunningCopySockets::socketName(identifier, m_pid)))
                    m_socketPath = QDir(m_folder).filePath(RunningCopySockets::socketName(identifier, m_pid));
            }
            if (!m_socketPath)
                return false;
        }
        QLocalSocket socket;
        socket.connectToServer(*m_socketPath);
        const bool answers = socket.waitForConnected(200);
        // Closes without sending a line, which the listener on the other side takes as no request.
        socket.abort();
        return answers;
    }

    bool hasTerminated() override { return m_pidfd < 0 || pidfdHasEnded(m_pidfd); }

    // Tries the quit message first and falls back to SIGTERM when no socket is known yet, the
    // folder is not private, or connecting or sending fails.
    void requestQuit() override
    {
        // Also guarantees a valid pidfd for the signal below.
        if (hasTerminated())
            return;
        if (m_socketPath && RunningCopySockets::isPrivateFolder(m_folder)) {
            QLocalSocket socket;
            socket.connectToServer(*m_socketPath);
            if (socket.waitForConnected(1000)) {
                socket.write(RunningCopySockets::quitMessage);
                // waitForBytesWritten also returns false when nothing is left to write, so an
                // empty buffer counts as sent.
                const bool sent = socket.waitForBytesWritten(1000) || socket.bytesToWrite() == 0;
                socket.disconnectFromServer();
                if (sent)
                    return;
            }
        }
        // Not listening yet: the ordinary termination signal takes the same orderly path.
        ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGTERM, nullptr, 0);
    }

private:
    QString m_folder;
    std::int64_t m_pid;
    int m_pidfd;
    std::optional<QString> m_socketPath;
};

} // namespace

// Turns a display name into a file name part. "host:0.1" loses its screen and gives
// "display-host-0"; ":0", "unix:0" and ":0.0" all give "display-0".
QString RunningCopySockets::desktopKey(const QString &display)
{
    if (display.isEmpty())
        return QStringLiteral("simulated");
    // "host:N.S": the screen number names no other desktop.
    QString name = display;
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    if (const qsizetype dot = name.indexOf(QLatin1Char('.'), colon + 1); colon >= 0 && dot > colon)
        name.truncate(dot);
    // Removes only the four letters and leaves the colon, so the name now looks like the plain
    // local form.
    if (name.startsWith(QLatin1String("unix:")))
        name.remove(0, 4);
    QString key = QStringLiteral("display");
    // A local name gets its dash from the colon, replaced below; a host name needs one added.
    if (!name.startsWith(QLatin1Char(':')))
        key += QLatin1Char('-');
    for (const QChar c : name)
        key += c.isLetterOrNumber() && c.unicode() < 128 ? c : QChar(u'-');
    return key;
}

qsizetype RunningCopySockets::longestSocketPathBytes(const QString &folder)
{
    constexpr std::int64_t largestPid = 4194304; // the kernel's PID_MAX_LIMIT
    qsizetype longest = 0;
    // Counts encoded bytes, since a path with non-ASCII letters takes more bytes than characters.
    for (const QString &identifier :
         {AppVariant::installedBundleIdentifier(), AppVariant::developmentBundleIdentifier()})
        longest =
            std::max(longest, QFile::encodeName(QDir(folder).filePath(socketName(identifier, largestPid))).size());
    return longest;
}

RunningCopySockets::Folder RunningCopySockets::folderFor(const QString &runtimeFolder, const QString &shortBase,
                                                         std::uint32_t uid, const QString &display)
{
    const QString preferred =
        QDir(runtimeFolder)
            .filePath(AppVariant::installedBundleIdentifier() + QStringLiteral(".copies.") + desktopKey(display));
    // Measures the longest identifier and pid, not this copy's own; otherwise two copies with pids
    // of different length could choose different folders.
    const qsizetype length = longestSocketPathBytes(preferred);
    if (length <= maximumSocketPathBytes)
        return {preferred, {}};
    const QString fallback =
        QDir(shortBase).filePath(QStringLiteral("vorazar-%1.copies.%2").arg(uid).arg(desktopKey(display)));
    return {fallback,
            QStringLiteral("the runtime folder %1 is too long for a local socket (a path of up to %2 "
                           "bytes, at most %3 fit): other copies are met in %4 instead")
                .arg(runtimeFolder)
                .arg(length)
                .arg(maximumSocketPathBytes)
                .arg(fallback)};
}

RunningCopySockets::Folder RunningCopySockets::defaultFolder(const QString &display)
{
    return folderFor(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), QStringLiteral("/tmp"),
                     ::getuid(), display);
}

// Uses lstat, so a symbolic link to a directory is refused. The permission bits must be exactly
// 0700: 0750 and 0500 both fail, as does a folder of another user or a missing one.
bool RunningCopySockets::isPrivateFolder(const QString &folder)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

QString RunningCopySockets::socketName(const QString &bundleIdentifier, std::int64_t pid)
{
    return bundleIdentifier + QLatin1Char('-') + QString::number(pid);
}

RunningCopyListener::RunningCopyListener(QString folder, QString bundleIdentifier, std::int64_t pid,
                                         std::function<void()> onQuit)
    : m_folder(std::move(folder))
    , m_bundleIdentifier(std::move(bundleIdentifier))
    , m_pid(pid)
    , m_onQuit(std::move(onQuit))
{
}

RunningCopyListener::~RunningCopyListener() { stop(); }

QString RunningCopyListener::path() const
{
    return QDir(m_folder).filePath(RunningCopySockets::socketName(m_bundleIdentifier, m_pid));
}

// Calling it again while listening succeeds without doing anything. On failure m_server stays
// null, so it may be tried again.
std::expected<void, QString> RunningCopyListener::start()
{
    if (m_server)
        return {};
    if (const qsizetype length = QFile::encodeName(path()).size(); length > RunningCopySockets::maximumSocketPathBytes)
        return std::unexpected(QStringLiteral("the socket path %1 is too long (%2 bytes, at most %3)")
                                   .arg(path())
                                   .arg(length)
                                   .arg(RunningCopySockets::maximumSocketPathBytes));
    // A copy quitting meanwhile removes the folder once its socket was the last one: then it is
    // made again, once.
    std::expected<void, QString> listening;
    for (int attempt = 0; attempt < 2; ++attempt) {
        listening = listenInFolder();
        // A failure with the folder still there is a real one and is returned; only a folder that
        // vanished is worth the second attempt.
        if (listening || QFileInfo::exists(m_folder))
            break;
    }
    return listening;
}

std::expected<void, QString> RunningCopyListener::listenInFolder()
{
    const QByteArray folder = QFile::encodeName(m_folder);
    // EEXIST is fine, as another copy may have made the folder; the check after it covers both
    // cases.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(QStringLiteral("cannot create %1").arg(m_folder));
    if (!RunningCopySockets::isPrivateFolder(m_folder))
        return std::unexpected(QStringLiteral("%1 is not a private folder of this user").arg(m_folder));
    // A socket of our name is left over from an ended process that had our pid.
    QFile::remove(path());
    m_server = new QLocalServer(this);
    // Limits access to the socket file itself to the user, in addition to the folder's mode.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path())) {
        const QString error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return std::unexpected(error);
    }
    connect(m_server, &QLocalServer::newConnection, this, &RunningCopyListener::accept);
    return {};
}

void RunningCopyListener::stop()
{
    if (!m_server)
        return;
    m_server->close(); // removes the socket file
    delete m_server;
    m_server = nullptr;
    // The folder goes with the last copy's socket; another copy's socket keeps it.
    ::rmdir(QFile::encodeName(m_folder).constData());
}

// Takes every pending connection, drops those of other users and waits for one line from each of
// the rest.
void RunningCopyListener::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Connected before the user check, so that a refused socket is freed as well.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto peer = socketPeerOf(socket->socketDescriptor());
        if (!peer || peer->uid != ::getuid()) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket = QPointer<QLocalSocket>(socket)] {
            // The message may arrive in pieces; without a newline yet, this waits for the next
            // readyRead.
            if (!socket || !socket->canReadLine())
                return;
            // The message is five bytes, so a limit of 64 is ample and bounds what a longer line
            // can make it read.
            const QByteArray line = socket->readLine(64);
            socket->disconnectFromServer();
            if (line == RunningCopySockets::quitMessage && m_onQuit)
                m_onQuit();
        });
    }
}

LocalRunningCopies::LocalRunningCopies(QString folder, std::int64_t ownPid, int connectTimeoutMilliseconds)
    : m_folder(std::move(folder))
    , m_ownPid(ownPid)
    , m_connectTimeout(connectTimeoutMilliseconds)
{
}

LocalRunningCopies::~LocalRunningCopies()
{
    for (const auto &[pid, fd] : m_pidfds)
        ::close(fd);
}

// Lists what the socket files say, without connecting, so files left by ended copies are included
// until requestQuit meets them. The result follows the order of the identifiers, then ascending
// pids.
std::vector<RunningCopy> LocalRunningCopies::list(const QStringList &bundleIdentifiers)
{
    if (!RunningCopySockets::isPrivateFolder(m_folder))
        return {};
    // QDir::System is needed for sockets to be listed at all.
    const QStringList names = QDir(m_folder).entryList(QDir::System | QDir::NoDotAndDotDot | QDir::Files);
    std::vector<RunningCopy> copies;
    for (const QString &identifier : bundleIdentifiers) {
        std::vector<std::int64_t> pids;
        const QString prefix = identifier + QLatin1Char('-');
        for (const QString &name : names) {
            if (!name.startsWith(prefix))
                continue;
            bool ok = false;
            const qlonglong pid = name.mid(prefix.size()).toLongLong(&ok);
            // Building the name again from the number rejects other spellings: a rest of "007"
            // parses as 7, but the name for 7 ends in "-7". Our own pid is left out.
            if (ok && pid > 0 && pid != m_ownPid && RunningCopySockets::socketName(identifier, pid) == name)
                pids.push_back(pid);
        }
        std::sort(pids.begin(), pids.end());
        for (const auto pid : pids)
            copies.push_back({identifier, pid});
    }
    return copies;
}

// True means the message was sent or the copy is already gone, not that it has quit; hasTerminated
// tells that afterwards.
bool LocalRunningCopies::requestQuit(const RunningCopy &copy)
{
    const QString path = QDir(m_folder).filePath(RunningCopySockets::socketName(copy.bundleIdentifier, copy.pid));
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(m_connectTimeout)) {
        const auto error = socket.error();
        // The file exists with no listener, or no longer exists: there is no one left to ask.
        // Other errors, such as a timeout, prove nothing and give false.
        if (error == QLocalSocket::ConnectionRefusedError || error == QLocalSocket::ServerNotFoundError) {
            QFile::remove(path);
            m_ended.insert(copy.pid);
            return true;
        }
        return false;
    }
    // Only an instance of this user, and the one the socket names, is asked.
    const auto peer = socketPeerOf(socket.socketDescriptor());
    if (!peer || peer->uid != ::getuid() || peer->pid != copy.pid) {
        socket.abort();
        return false;
    }
    // Opened before the message goes out, while the copy still runs, so that its end can be seen
    // even if it quits at once. A repeated request keeps the first pidfd.
    if (!m_pidfds.contains(copy.pid)) {
        const int fd = openProcessPidfd(copy.pid);
        if (fd >= 0)
            m_pidfds.emplace(copy.pid, fd);
        else if (errno == ESRCH)
            m_ended.insert(copy.pid);
    }
    socket.write(RunningCopySockets::quitMessage);
    const bool sent = socket.waitForBytesWritten(m_connectTimeout) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}

// Relies on what requestQuit recorded: a copy with neither a pidfd nor an entry in m_ended counts
// as running.
bool LocalRunningCopies::hasTerminated(const RunningCopy &copy)
{
    if (m_ended.contains(copy.pid))
        return true;
    const auto found = m_pidfds.find(copy.pid);
    if (found == m_pidfds.end())
        return false;
    if (pidfdHasEnded(found->second)) {
        ::close(found->second);
        // The descriptor is closed and forgotten once; later calls are answered from m_ended.
        m_pidfds.erase(found);
        m_ended.insert(copy.pid);
        return true;
    }
    return false;
}

ProcessCopyLauncher::ProcessCopyLauncher(QString folder, QStringList leadingArguments)
    : m_folder(std::move(folder))
    , m_leadingArguments(std::move(leadingArguments))
{
}

// Has three outcomes: an error when the process does not start, a null pointer when it started but
// cannot be followed, and otherwise a copy to follow. Callers must check for null even on success.
std::expected<std::shared_ptr<OpenedCopy>, QString> ProcessCopyLauncher::open(const QString &executable,
                                                                              const QStringList &arguments)
{
    QProcess process;
    process.setProgram(executable);
    // Put in front, so the switch's own arguments come last.
    process.setArguments(m_leadingArguments + arguments);
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return std::unexpected(process.errorString());
    if (pid <= 0)
        return std::shared_ptr<OpenedCopy>();
    const int fd = openProcessPidfd(pid);
    if (fd < 0 && errno != ESRCH)
        return std::shared_ptr<OpenedCopy>();
    // An ended copy (ESRCH) is followed as one that has terminated.
    return std::make_shared<LaunchedCopy>(m_folder, pid, fd);
}

} // namespace Vorazar
