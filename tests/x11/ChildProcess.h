#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <expected>
#include <optional>

#include <sys/types.h>

namespace Vorazar {

// A program the X11 test harness runs: in its own process group, output to a log file,
// and ended with the harness (also when the harness dies first, through the parent-death signal).
class ChildProcess {
public:
    struct Options {
        QStringList environment; // "NAME=value" entries added to (or replacing) ours
        QString logFile; // stdout and stderr; empty means /dev/null
        int inheritedFd = -1; // a descriptor the child keeps open under the same number
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess &&other) noexcept;
    ChildProcess &operator=(ChildProcess &&other) noexcept;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Fails with a readable message when the program is missing or cannot be executed.
    static std::expected<ChildProcess, QString> spawn(const QString &program, const QStringList &arguments,
                                                      const Options &options);

    pid_t pid() const { return m_pid; }
    QString program() const { return m_program; }
    bool isRunning();
    // Waits up to `timeout` for the process to end on its own; its exit code, or nullopt when it
    // still runs or died by a signal.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // SIGTERM to the whole group, SIGKILL after `grace`, and the leader reaped. Safe to call twice.
    // The leader stays unreaped until here, so its group id always names our processes. A program
    // of this build (under its build folder) gets at least a hung test's wait to end.
    void terminate(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    // SIGKILL to the whole group now, as a crash would end it, without waiting; counts as asked.
    // terminate() reaps it later.
    void kill();
    // Once ended: what went wrong with its end, or empty when it ended well. Ending on its own it
    // must exit with code 0 (a sanitizer's code is not); asked by terminate() it may end as its
    // own SIGTERM handling says, but not crash; a program of this build must not need killing, as
    // the kill would cut off its sanitizer report. A sanitized program's findings are in its report.
    QString badEnding() const;
    // Asked by terminate(), it ended by a signal of its own raising (a crash in its shutdown).
    bool crashedAsItWasEnding() const;

private:
    bool hasExited();
    void record(const siginfo_t &info);

    pid_t m_pid = -1; // -1 once reaped (here, or elsewhere: then its group is no longer known to be ours)
    pid_t m_startedPid = -1;
    QString m_program;
    bool m_ofThisBuild = false; // the executable lies under the build folder
    bool m_exited = false;
    bool m_asked = false; // terminate() sent its signals before the process ended
    bool m_killed = false; // it outlasted terminate()'s grace and was killed
    std::optional<int> m_exitCode;
    int m_signal = 0; // the signal that ended it
};

} // namespace Vorazar
