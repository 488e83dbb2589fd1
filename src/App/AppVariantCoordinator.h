#pragma once

#include "Features/Updates/AppVariantCoordinatorInterface.h"
#include "Shared/TaskScope.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Vorazar {

class Scheduler;
class UserDefaults;

// An error of the copy hand-off and of switching copies.
struct AppSwitchError {
    static constexpr char domain[] = "Vorazar.AppSwitch";
    static constexpr int code = 1;
    QString message;

    bool operator==(const AppSwitchError &) const = default;
};

// One running instance of a copy of the application, other than this process.
struct RunningCopy {
    QString bundleIdentifier;
    std::int64_t pid = 0;

    bool operator==(const RunningCopy &) const = default;
};

// The running instances of our copies, as the coordinator sees and asks them.
class RunningCopies {
public:
    virtual ~RunningCopies() = default;
    // Instances of each identifier in the given order, leaving out this process.
    virtual std::vector<RunningCopy> list(const QStringList &bundleIdentifiers) = 0;
    // Sends the ordinary quit request; false when it could not be sent.
    virtual bool requestQuit(const RunningCopy &copy) = 0;
    virtual bool hasTerminated(const RunningCopy &copy) = 0;
};

// The exclusive lock on "handoff.lock" in the hand-off folder, held while this launch waits for
// the other copies. Released when it goes.
class HandoffLock {
public:
    // Creates the folder (0700) and takes the lock without waiting.
    static std::expected<HandoffLock, AppSwitchError> acquire(const QString &handoffFolder);
    HandoffLock(HandoffLock &&other) noexcept;
    HandoffLock &operator=(HandoffLock &&other) noexcept;
    HandoffLock(const HandoffLock &) = delete;
    HandoffLock &operator=(const HandoffLock &) = delete;
    ~HandoffLock();

private:
    explicit HandoffLock(int fd)
        : m_fd(fd)
    {
    }
    int m_fd = -1;
};

// What a switch needs of the application: the recorder's state, the settings window, and the
// controller's stop and resume.
class AppSwitchHost {
public:
    virtual ~AppSwitchHost() = default;
    virtual bool recorderBusy() const = 0;
    virtual bool recorderRecording() const = 0;
    virtual bool isMainWindowOpen() const = 0;
    virtual void stopServices() = 0;
    virtual void resumeAfterAppSwitch() = 0;
};

// A copy opened by a switch, as this copy follows it.
class OpenedCopy {
public:
    virtual ~OpenedCopy() = default;
    virtual bool finishedLaunching() = 0;
    virtual bool hasTerminated() = 0;
    virtual void requestQuit() = 0;
};

// Opens a new instance of a copy's executable; an error text when it could not start; null when
// it reported neither.
class CopyLauncher {
public:
    virtual ~CopyLauncher() = default;
    virtual std::expected<std::shared_ptr<OpenedCopy>, QString> open(const QString &executable,
                                                                     const QStringList &arguments) = 0;
};

// Lets only one copy run: every launch of either copy takes the lock, asks every other running
// instance to quit and waits for them; the development copy records where it lives, so that the
// installed copy can offer to switch to it.
class AppVariantCoordinator final : public AppVariantCoordinatorInterface {
public:
    static constexpr double handoffTimeoutSeconds = 15;
    static constexpr double pollSeconds = 0.1;
    static constexpr char lastDevelopmentPathKey[] = "lastDevelopmentPath";

    struct Environment {
        std::optional<QString> bundleIdentifier; // the running copy's; none in a test host
        bool isDevelopment = false;
        QString bundlePath; // this copy's folder
        QString handoffFolder; // see defaultHandoffFolder()
        QString installedURL;
        UserDefaults *registry = nullptr;
        Scheduler *scheduler = nullptr;
        RunningCopies *runningCopies = nullptr;
        std::function<void(const AppSwitchError &)> show; // a modal alert
        std::function<void()> terminate; // asks this application to quit
        std::function<void()> tookOver; // the others have quit; this copy starts (the lock still held)
        // Switching copies.
        QByteArray signingPublicKey; // the running copy's own; empty: no copy verifies
        CopyLauncher *launcher = nullptr;
        std::function<void(const QString &)> log; // "AppSwitch" records; the category when unset
        // The settings copy of the development copy: the question, the installed copy's settings
        // and this copy's own store.
        std::function<bool()> confirmSettingsCopy;
        // None: the installed copy has no settings file, or it cannot be read.
        std::function<std::optional<QVariantMap>()> installedSettings;
        UserDefaults *ownSettings = nullptr;
    };

    explicit AppVariantCoordinator(Environment environment);

    // The registry's settings suite name, and <XDG cache home>/<that name>.
    static QString registrySuiteName();
    static QString defaultHandoffFolder();

    QCoro::Task<bool> prepareForLaunch() override;
    bool hasCounterpart() const override;

    std::optional<QString> counterpartURL() const;
    static std::optional<QString> counterpartURL(bool isDevelopment, const std::optional<QString> &lastDevelopmentPath,
                                                 const QString &installedURL);

    static AppSwitchError failure(const QString &message) { return AppSwitchError{message}; }
    static QString noInstalledCopyMessage();
    static QString noInstalledSettingsMessage();

    static constexpr double switchTimeoutSeconds = 20;
    static constexpr double selfQuitGraceSeconds = 1;
    static constexpr char openSettingsArgument[] = "--open-settings";

    bool switching() const { return m_switching; }
    // The application that the menu and settings switches act on; none: they do nothing.
    void attach(AppSwitchHost *host) { m_host = host; }
    void switchApp() override;
    void copyInstalledSettings() override;
    // Switches to `target` (a development copy's folder) or to the counterpart; returns at once.
    void switchApp(AppSwitchHost &host, std::optional<QString> target = std::nullopt);
    // The switch itself; `beforeOpening` runs once the switch goes ahead, before the other opens.
    QCoro::Task<> performSwitch(AppSwitchHost &host, std::optional<QString> target,
                                std::function<void()> beforeOpening = {});
    // The development copy takes the installed copy's settings (after `confirm`) into `own`,
    // replacing them, and restarts; nothing changes when the switch is refused or there are no
    // installed settings (none: no installed copy, or its settings file is missing or unreadable;
    // an empty set is never copied), which is told.
    QCoro::Task<> copyInstalledSettings(AppSwitchHost &host, std::function<bool()> confirm,
                                        std::optional<QVariantMap> installedSettings, UserDefaults &own);

    // A passed target is always expected to be a development copy.
    static QString targetBundleIdentifier(bool isDevelopment, bool customTarget);

private:
    bool refuse(const AppSwitchError &error);
    // Shows why the copy cannot switch or restart (no signing key); false when it can.
    bool refusedUnsigned() const;
    void tell(const QString &message) const;
    void log(const QString &message) const;
    void restore(AppSwitchHost &host, const AppSwitchError &error);
    QCoro::Task<> awaitHandoff(std::shared_ptr<OpenedCopy> opened, bool coordinated, AppSwitchHost &host);

    Environment m_environment;
    bool m_switching = false;
    AppSwitchHost *m_host = nullptr;
    // The switches begun here; their waits for the other copy, and the launch's, end when the
    // coordinator goes.
    TaskScope m_tasks;
};

} // namespace Vorazar
