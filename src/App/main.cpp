#include "App/AppController.h"
#include "App/AppDelegate.h"
#include "Shared/ApplicationNotifications.h"
#include "App/TerminalLog.h"
#include "App/ApplicationPlatform.h"
#include "App/AppVariant.h"
#include "App/AppVariantCoordinator.h"
#include "App/ControllerAppSwitchHost.h"
#include "App/RunningCopySockets.h"
#include "App/ProcessSignals.h"
#include "App/QtApplicationShell.h"
#include "Shared/Interface/SymbolGlyph.h"
#include "App/VorazarApp.h"
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Analytics/Http/HttpProductAnalyticsSdk.h"
#include "Features/Diagnostics/AnimationDiagnostics.h"
#include "Features/Diagnostics/Monitors/PlacementJournal.h"
#include "Features/Diagnostics/AnimationLogLaunchSink.h"
#include "Features/Updates/Views/StandardSoftwareUpdater.h"
#include "Shared/AppIdentity.h"
#include "Shared/AppVersion.h"
#include "Shared/LogSinkFactory.h"
#include "Shared/Logging.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "Shared/SettingsUserDefaults.h"
#include "Preferences/StoredKeys.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <optional>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

using namespace Vorazar;

namespace {

// The write end of the pipe that turns SIGINT and SIGTERM into a quit request.
int quitSignalFd = -1;

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(quitSignalFd, &byte, 1);
}

// A signal asks to quit the way the Quit item does: through the delegate's deferred termination.
void terminateOnSignals(QApplication &app, QtApplicationShell &shell)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return; // Ctrl-C then ends the process the default way
    quitSignalFd = fds[0];
    auto *notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&shell, fd = fds[1]] {
        char bytes[16];
        [[maybe_unused]] const auto read = ::read(fd, bytes, sizeof bytes);
        shell.terminate();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Qt's message handler takes no context, so the entry keeps the sink it forwards to here.
LogSink *systemLogSink = nullptr;
QtMessageHandler previousMessageHandler = nullptr;

LogLevel logLevel(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LogLevel::debug;
    case QtInfoMsg:
        return LogLevel::info;
    case QtWarningMsg:
        return LogLevel::defaultLevel;
    case QtCriticalMsg:
        return LogLevel::error;
    case QtFatalMsg:
        return LogLevel::fault;
    }
    return LogLevel::defaultLevel;
}

// Our categories ("<bundle identifier>.<Category>") go to the system log at every level; the
// terminal gets what their logging rules let through.
void forwardToSystemLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString prefix = AppIdentity::bundleIdentifierString() + QLatin1Char('.');
    const QString category = QString::fromUtf8(context.category ? context.category : "");
    if (systemLogSink && category.startsWith(prefix)) {
        systemLogSink->write(LogRecord{AppIdentity::bundleIdentifierString(), category.mid(prefix.size()),
                                       logLevel(type), message, QDateTime::currentDateTimeUtc()});
    }
    if (previousMessageHandler && TerminalLog::shows(context.category, type))
        previousMessageHandler(type, context, message);
}

int fail(const QString &message)
{
    QTextStream(stderr) << "vorazar: " << message << "\n";
    return 1;
}

int usageError(const QString &message)
{
    QTextStream(stderr) << "vorazar: " << message << "\nTry 'vorazar --help' for the options.\n";
    return 2;
}

} // namespace

// Checked before the application object exists, so that a bad option or an X display that cannot
// be opened ends with one clear line instead of Qt's own abort.
int main(int argc, char **argv)
{
    ignoreBrokenPipes();
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vorazar window manager"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption displayOption(QStringLiteral("display"),
                                           QStringLiteral("The X display to manage (default: $DISPLAY)."),
                                           QStringLiteral("name"));
    const QCommandLineOption simulateOption(QStringLiteral("simulate"),
                                            QStringLiteral("Run on a simulated desktop instead of the X server."));
    const QCommandLineOption openSettingsOption(QStringLiteral("open-settings"),
                                                QStringLiteral("Open the settings window at launch."));
    const QCommandLineOption developmentOption(
        QStringLiteral("development"), QStringLiteral("Run as the development copy, with settings of its own."));
    parser.addOptions({displayOption, simulateOption, openSettingsOption, developmentOption});
    if (!parser.parse(commandLine))
        return usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    if (parser.isSet(helpOption)) {
        const QCoreApplication core(argc, argv); // the help names the program through it
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (parser.isSet(QStringLiteral("help-all"))) {
        const QCoreApplication core(argc, argv);
        parser.process(core); // prints the help with Qt's own options and exits
    }

    const bool simulated = parser.isSet(simulateOption);
    if (!simulated) {
        const QString display =
            parser.isSet(displayOption) ? parser.value(displayOption) : qEnvironmentVariable("DISPLAY");
        if (display.isEmpty())
            return fail(QStringLiteral("no X display: set DISPLAY or pass --display NAME (or --simulate)"));
        if (!ApplicationPlatform::canOpenX11Display(display))
            return fail(QStringLiteral("cannot open X display %1").arg(display));
        // Qt's own connection goes to the same display, also when DISPLAY was not set.
        qputenv("DISPLAY", display.toLocal8Bit());
    } else if (qEnvironmentVariable("DISPLAY").isEmpty() && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen"); // nothing to show on: our windows are drawn off screen
    }

    // Qt scales our windows as the desktop asks; overlays place and lay themselves out in root
    // pixels whatever the scale. The environment stays as the user set it, for the programs we start.
    QApplication app(argc, argv);
    // Qt gives our windows this name as their WM_CLASS class, the name window lists and the
    // switcher show (the instance stays the program's, "vorazar", as with XTerm's "xterm").
    QApplication::setApplicationName(QStringLiteral("Vorazar"));
    // Closing the settings window leaves the application running in its menu-bar extra.
    QApplication::setQuitOnLastWindowClosed(false);

    const AppBundleInfo bundleInfo = AppBundleInfo::current();
    const AppVariant variant = AppVariant::running(bundleInfo, parser.isSet(developmentOption));

    const std::unique_ptr<LogSink> sink = makeSystemLogSink(standardSystemLogSinkOptions());
    systemLogSink = sink.get();
    TerminalLog::install(qEnvironmentVariable("QT_LOGGING_RULES"));
    previousMessageHandler = qInstallMessageHandler(forwardToSystemLog);

    QtScheduler scheduler;
    NotificationCenter notifications;
    const auto settingsPath = SettingsUserDefaults::standardFilePath(variant.bundleIdentifier());
    if (!settingsPath)
        return fail(description(settingsPath.error()));
    // What the settings file tells before launching has finished (a damaged file is kept aside on
    // the first turn, which a check of the running copies may reach) waits until the tray listens.
    std::optional<QList<SettingsFileNotice>> untold = QList<SettingsFileNotice>();
    SettingsUserDefaults defaults(*settingsPath,
                                  {.scheduler = &scheduler,
                                   .tell =
                                       [&notifications, &untold](const auto &notice) {
                                           if (untold)
                                               untold->append(notice);
                                           else
                                               notice.post(notifications);
                                       },
                                   .keys = StoredKeys::names()});
    // The animation event log keeps this launch's records too, for when the system log cannot
    // be read back; it waits for a read in progress before the system log goes.
    AnimationLogLaunchSink animationLogSink(*sink);
    AnimationDiagnostics animationLog(
        animationLogSink,
        [bundleInfo] { return AnimationLogEnvironment::from(bundleInfo, QSysInfo::prettyProductName()); },
        &QDateTime::currentDateTimeUtc, AppIdentity::bundleIdentifierString());

    std::unique_ptr<ApplicationPlatform> platform;
    if (simulated) {
        platform = ApplicationPlatform::simulated(scheduler, std::int32_t(::getpid()));
    } else {
        auto connected = ApplicationPlatform::connectX11(parser.value(displayOption),
                                                         QCoreApplication::applicationFilePath(), &scheduler);
        if (!connected) {
            const QString name =
                parser.isSet(displayOption) ? parser.value(displayOption) : qEnvironmentVariable("DISPLAY");
            return fail(QStringLiteral("cannot follow the desktop on X display %1: %2").arg(name, connected.error()));
        }
        platform = std::move(*connected);
    }
    if (!platform->start())
        return fail(QStringLiteral("cannot follow the desktop on %1").arg(platform->description()));

    // The delegate exists before the controller; its restore step reaches the window service
    // through a weak link set once the controller exists.
    QPointer<AppController> restoreTarget;
    AppDelegate::TerminationSteps steps;
    steps.restoreSuspendedApplications = [&restoreTarget]() -> QCoro::Task<> {
        if (!restoreTarget)
            return []() -> QCoro::Task<> { co_return; }();
        return restoreTarget->windowManager().frameTransactions().shutdownFrameWriteSessions();
    };
    AppDelegate delegate(scheduler, std::move(steps), AppDelegate::TerminationBounds{});
    QtApplicationShell shell(notifications, &delegate);
    shell.start();
    delegate.applicationWillFinishLaunching(shell);
    QApplication::setWindowIcon(SymbolGlyph::icon(QStringLiteral("rectangle.3.group"), QColor(40, 40, 40)));

    QStringList arguments = QCoreApplication::arguments();
    if (parser.isSet(openSettingsOption) && !arguments.contains(QStringLiteral("--open-settings")))
        arguments << QStringLiteral("--open-settings"); // the controller looks for this exact spelling
    // The process's one product-analytics client; it sends only once the user shares usage data.
    HttpProductAnalyticsSdk productAnalytics(
        HttpProductAnalyticsSdk::Options{QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                         variant.bundleIdentifier(),
                                         bundleInfo.shortVersion.value_or(QString()),
                                         std::chrono::seconds(10),
                                         std::chrono::seconds(1),
                                         std::chrono::minutes(5),
                                         std::chrono::seconds(30),
                                         {},
                                         [](const QString &line) { qCInfo(lcAnalytics).noquote() << line; }});
    // One copy runs at a time: at launch this one asks the others to quit through their sockets,
    // then listens on its own, where a later launch asks it the same.
    const auto registryPath = SettingsUserDefaults::standardFilePath(AppVariantCoordinator::registrySuiteName());
    if (!registryPath)
        return fail(description(registryPath.error()));
    SettingsUserDefaults registry(*registryPath, {.scheduler = &scheduler});
    // One copy per desktop: the one on another display of this user stays.
    const auto copiesPlace = RunningCopySockets::defaultFolder(simulated ? QString() : qEnvironmentVariable("DISPLAY"));
    if (!copiesPlace.notice.isEmpty())
        qWarning("%s", qPrintable(copiesPlace.notice));
    const QString &copiesFolder = copiesPlace.path;
    LocalRunningCopies runningCopies(copiesFolder, ::getpid());
    RunningCopyListener listener(copiesFolder, variant.bundleIdentifier(), ::getpid(), [&shell] { shell.terminate(); });
    AppVariantCoordinator::Environment copies;
    if (bundleInfo.bundleIdentifier || variant.isDevelopment)
        copies.bundleIdentifier = variant.bundleIdentifier();
    copies.isDevelopment = variant.isDevelopment;
    copies.bundlePath = QCoreApplication::applicationDirPath();
    copies.handoffFolder = AppVariantCoordinator::defaultHandoffFolder();
    copies.installedURL = AppVariant::installedURL();
    copies.registry = &registry;
    copies.scheduler = &scheduler;
    copies.runningCopies = &runningCopies;
    copies.show = [](const AppSwitchError &error) {
        QMessageBox alert(QMessageBox::Warning, QStringLiteral("Vorazar"), error.message);
        alert.activateWindow();
        alert.exec();
    };
    copies.terminate = [&shell] { shell.terminate(); };
    copies.tookOver = [&listener] {
        if (const auto listening = listener.start(); !listening)
            qWarning("other copies cannot ask this one to quit: %s", qPrintable(listening.error()));
    };
    // Switching copies: the other copy must be signed with this copy's own key (none: no switch).
    copies.signingPublicKey = bundleInfo.signingPublicKey.value_or(QString()).toLatin1();
    ProcessCopyLauncher copyLauncher(copiesFolder,
                                     simulated ? QStringList{QStringLiteral("--simulate")} : QStringList());
    copies.launcher = &copyLauncher;
    copies.ownSettings = &defaults;
    copies.installedSettings = [] -> std::optional<QVariantMap> {
        QVariantMap settings;
        const auto path = SettingsUserDefaults::standardFilePath(AppVariant::installedBundleIdentifier());
        if (!path || !QFileInfo::exists(*path))
            return std::nullopt;
        const SettingsUserDefaults installed(*path, {.readOnly = true});
        if (!installed.storedValuesRead())
            return std::nullopt;
        for (const QString &key : installed.storedKeys())
            settings.insert(key, installed.objectForKey(key));
        return settings;
    };
    copies.confirmSettingsCopy = [] {
        QMessageBox question(QMessageBox::Question, QStringLiteral("Vorazar"),
                             QStringLiteral("Replace development settings?"));
        question.setInformativeText(QStringLiteral("Copy the installed app's settings into Dev and restart Dev. The "
                                                   "installed app's settings will stay unchanged."));
        QPushButton *copy = question.addButton(QStringLiteral("Copy and Restart Dev"), QMessageBox::AcceptRole);
        question.addButton(QMessageBox::Cancel);
        question.setDefaultButton(copy);
        question.exec();
        return question.clickedButton() == copy;
    };
    auto variantCoordinator = std::make_shared<AppVariantCoordinator>(std::move(copies));

    AppControllerEnvironment environment{platform->controllerPlatform(),
                                         scheduler,
                                         notifications,
                                         defaults,
                                         shell,
                                         variant.isDevelopment,
                                         arguments,
                                         [](const QString &name) -> std::optional<QString> {
                                             if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
                                                 return std::nullopt;
                                             return qEnvironmentVariable(name.toLocal8Bit().constData());
                                         },
                                         &animationLog,
                                         &productAnalytics,
                                         &animationLogSink,
                                         std::nullopt,
                                         variantCoordinator,
                                         PlacementJournal::defaultDirectory(variant.applicationSupportName())};
    // The updater, when this copy's information dictionary names a feed and a key: packages go
    // to the system's package installer, then the new installed copy starts and takes over.
    environment.bundle = bundleInfo;
    environment.makeUpdater = standardSoftwareUpdaterFactory(StandardSoftwareUpdaterEnvironment{
        defaults, scheduler, QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
        variant.bundleIdentifier(),
        [] {
            const QString program = AppVariant::installedURL() + QStringLiteral("/vorazar");
            if (!QProcess::startDetached(program, {}))
                qCWarning(lcAppSwitch, "the updated copy could not be started from %s", qPrintable(program));
        },
        [](const QString &line) { qCInfo(lcAppSwitch).noquote() << line; }});
    // Issue demos log to the system log and export their session's lines from it.
    environment.systemLog = sink.get();
    AppController controller(std::move(environment));
    restoreTarget = &controller;
    ControllerAppSwitchHost switchHost(controller);
    variantCoordinator->attach(&switchHost);
    // The window service's executors and observers run for the whole process; the controller
    // starts and stops the services that act on their own (hot keys, pointer, taps).
    controller.windowManager().start();

    VorazarApp scenes(VorazarApp::Environment{controller, shell, notifications, scheduler, platform->keyboardLayout(),
                                              variant, std::nullopt, &platform->symbolicHotKeys(),
                                              platform->rivalApps()});
    scenes.start();

    terminateOnSignals(app, shell);
    const Subscription lost = platform->connectionLost.connect([] {
        QTextStream(stderr) << "vorazar: lost the connection to the X server\n";
        QCoreApplication::exit(1);
    });

    const char *const host =
        scenes.menuBarExtra().host() == MenuBarExtra::Host::trayIcon ? "tray icon" : "launcher window";
    if (simulated) {
        QTextStream(stdout) << "Vorazar runs on a simulated desktop: its shortcuts and moves act on simulated "
                               "windows in memory, never on the windows of your desktop. Only its own windows "
                            << (QGuiApplication::platformName() == QStringLiteral("offscreen")
                                    ? "exist, drawn off screen (no X display is used).\n"
                                    : QStringLiteral("(the %1 and settings) show on %2.\n")
                                          .arg(QLatin1String(host), qEnvironmentVariable("DISPLAY")));
    } else {
        QTextStream(stdout) << "Vorazar runs on the " << platform->description() << "; the " << host
                            << " opens its panel.\n";
    }
    // Launching has finished once the event loop runs; the tray and the settings window take
    // notices from then on.
    QTimer::singleShot(0, &app, [&notifications, &app, &untold] {
        notifications.post(ApplicationNotifications::didFinishLaunching, &app);
        const QList<SettingsFileNotice> toldLate = *std::exchange(untold, std::nullopt);
        for (const SettingsFileNotice &notice : toldLate)
            notice.post(notifications);
    });
    const int code = QApplication::exec();
    // While the log file and the tray still take what is said of a change that cannot be saved.
    defaults.writeAtQuit();

    variantCoordinator->attach(nullptr);
    scenes.stop();
    controller.stop(); // after a deferred termination the services are stopped already
    controller.windowManager().stop();
    shell.stop();
    platform->stop();
    qInstallMessageHandler(previousMessageHandler);
    systemLogSink = nullptr;
    return code;
}
