#pragma once

#include "App/AppVariantCoordinator.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QLocalServer;

namespace Vorazar {

// Each running instance listens on "<bundle id>-<pid>" in a folder of the user's runtime folder;
// the folder must be the user's own and 0700, or no instance is listed or asked anything.
namespace RunningCopySockets {
// The copies of one desktop: an X display's ("host:N", screen left out) or the simulated desktop's
// (an empty display). Copies on other displays of the same user are none of its business.
QString desktopKey(const QString &display);
// A socket's path holds at most this many bytes (sockaddr_un's sun_path, less its terminating NUL).
inline constexpr qsizetype maximumSocketPathBytes = 107;
// The longest socket path of any copy in a folder (either identifier, the largest pid Linux gives).
qsizetype longestSocketPathBytes(const QString &folder);
struct Folder {
    QString path;
    QString notice; // why the runtime folder was not taken; empty when it was
};
// <runtime folder>/app.vorazar.Vorazar.copies.<desktop key>, or, where a socket path there would
// be too long, <short base>/vorazar-<uid>.copies.<desktop key>: every copy picks the same one.
Folder folderFor(const QString &runtimeFolder, const QString &shortBase, std::uint32_t uid, const QString &display);
// folderFor with XDG_RUNTIME_DIR (Qt's runtime location), /tmp and this user.
Folder defaultFolder(const QString &display);
bool isPrivateFolder(const QString &folder);
QString socketName(const QString &bundleIdentifier, std::int64_t pid);
inline constexpr char quitMessage[] = "quit\n";
} // namespace RunningCopySockets

// This instance's socket: a "quit" from a process of the same user calls onQuit, which runs the
// normal termination path. Anything else is ignored. The folder is made at start and removed at
// stop when no other copy's socket is left in it.
class RunningCopyListener final : public QObject {
public:
    RunningCopyListener(QString folder, QString bundleIdentifier, std::int64_t pid, std::function<void()> onQuit);
    ~RunningCopyListener() override;

    std::expected<void, QString> start();
    void stop();
    QString path() const;

private:
    std::expected<void, QString> listenInFolder();
    void accept();

    QString m_folder;
    QString m_bundleIdentifier;
    std::int64_t m_pid;
    std::function<void()> m_onQuit;
    QLocalServer *m_server = nullptr;
};

// The other instances through their sockets. A socket nobody listens on any more is left over
// from an instance that ended: it is removed and counted as ended.
class LocalRunningCopies final : public RunningCopies {
public:
    LocalRunningCopies(QString folder, std::int64_t ownPid, int connectTimeoutMilliseconds = 1000);
    ~LocalRunningCopies() override;

    std::vector<RunningCopy> list(const QStringList &bundleIdentifiers) override;
    bool requestQuit(const RunningCopy &copy) override;
    bool hasTerminated(const RunningCopy &copy) override;

private:
    QString m_folder;
    std::int64_t m_ownPid;
    int m_connectTimeout;
    std::map<std::int64_t, int> m_pidfds;
    std::set<std::int64_t> m_ended;
};

// Opens a copy as a new detached process (an argv start, no shell). It has finished launching
// once its socket answers in `folder`; its end is seen through a pidfd; it is asked to quit with
// the quit message, or with SIGTERM (the same orderly path) while it does not listen yet.
class ProcessCopyLauncher final : public CopyLauncher {
public:
    // `leadingArguments` go before the switch's own (the desktop the copy follows).
    ProcessCopyLauncher(QString folder, QStringList leadingArguments = {});

    std::expected<std::shared_ptr<OpenedCopy>, QString> open(const QString &executable,
                                                             const QStringList &arguments) override;

private:
    QString m_folder;
    QStringList m_leadingArguments;
};

} // namespace Vorazar
