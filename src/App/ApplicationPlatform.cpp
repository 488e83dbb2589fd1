#include "App/ApplicationPlatform.h"

#include "Platform/CaptureExclusions.h"
#include "Platform/Sim/SimAppExpose.h"
#include "Platform/Sim/SimApplicationFiles.h"
#include "Platform/Sim/SimApplicationLocations.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDockDomains.h"
#include "Platform/Sim/SimEventTaps.h"
#include "Platform/Sim/SimHotKeys.h"
#include "Platform/Sim/SimKeyboardTap.h"
#include "Platform/Sim/SimLocalKeyMonitor.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimLoginItems.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Platform/Sim/SimModifierState.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPointerEvents.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimScreenStreams.h"
#include "Platform/Sim/SimSounds.h"
#include "Platform/Sim/SimStagePresentation.h"
#include "Platform/Sim/SimSymbolicHotKeys.h"
#include "Platform/Sim/SimVirtualDisplays.h"
#include "Platform/Sim/SimVolumes.h"
#include "Platform/Sim/SimWindowBackingCapture.h"
#include "Platform/X11/LinuxVolumes.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Shared/MainThreadWaits.h"
#include "Platform/X11/X11HotKeyProbe.h"
#include "Platform/X11/X11HotKeys.h"
#include "Platform/X11/X11KeyboardTap.h"
#include "Platform/X11/X11LocalKeyMonitor.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Platform/X11/X11OverlayWindows.h"
#include "Platform/X11/X11ModifierState.h"
#include "Platform/X11/X11Permissions.h"
#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11DockDomains.h"
#include "Platform/X11/X11PointerEvents.h"
#include "Platform/X11/X11RivalApplicationSources.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11ScreenStreams.h"
#include "Platform/X11/X11Sounds.h"
#include "Platform/X11/X11StagePresentation.h"
#include "Platform/X11/X11SymbolicHotKeys.h"
#include "Platform/X11/X11DesktopWindowManager.h"
#include "Platform/X11/X11WindowServer.h"
#include "Platform/X11/X11XSettings.h"
#include "Platform/X11/XdgApplicationFiles.h"
#include "Platform/X11/XdgAutostartLoginItems.h"
#include "Features/EdgeSnap/SystemOptionDragTiling.h"
#include "Shared/AppIdentity.h"
#include "Shared/UserDefaultsDomains.h"

namespace Vorazar {

ApplicationPlatform::~ApplicationPlatform() = default;

namespace {

class X11ApplicationPlatform final : public ApplicationPlatform {
public:
    X11ApplicationPlatform(std::unique_ptr<X11Backend> backend, std::unique_ptr<X11Connection> keyboardConnection,
                           std::unique_ptr<X11Connection> tapConnection, std::unique_ptr<X11Connection> probeConnection,
                           const QString &executablePath, bool screenCaptureAvailable, Scheduler *scheduler,
                           std::chrono::milliseconds keyVerdictBound, std::shared_ptr<MainThreadWaits> waits)
        : m_waits(std::move(waits))
        , m_backend(std::move(backend))
        , m_keyboardConnection(std::move(keyboardConnection))
        , m_pump(std::make_unique<X11EventPump>(*m_keyboardConnection))
        , m_layout(std::make_unique<X11KeyboardLayout>(*m_keyboardConnection, *m_pump))
        , m_hotKeys(std::make_unique<X11HotKeys>(*m_keyboardConnection, *m_pump, *m_layout))
        , m_keyboardTap(tapConnection
                            ? std::make_unique<X11KeyboardTap>(std::move(tapConnection), *m_layout, keyVerdictBound)
                            : nullptr)
        , m_symbolicHotKeys(std::make_unique<X11SymbolicHotKeys>(std::move(probeConnection), *m_layout, ownGrabs()))
        , m_modifierState(std::make_unique<X11ModifierState>(*m_keyboardConnection, *m_pump))
        , m_localKeys(std::make_unique<X11LocalKeyMonitor>(*m_layout))
        , m_alertSound(*m_keyboardConnection)
        , m_xsettings(std::make_unique<X11XSettings>(*m_keyboardConnection, *m_pump))
        , m_pointerEvents(m_backend->displayName(), [this] { return m_backend->x11Displays().rootOrigin(); })
        , m_permissions(screenCaptureAvailable)
        , m_loginItems(XdgAutostartLoginItems::defaultAutostartFolder(), executablePath,
                       XdgAutostartLoginItems::defaultEntryFileName())
        , m_screenCapture(X11ScreenCapture::Options{.displayName = m_backend->displayName()})
        , m_screenStreams(X11ScreenStreams::Options{.displayName = m_backend->displayName()})
        , m_dockDomains(connectNoted())
        , m_desktopWindowManager(connectNoted(), X11DesktopWindowManager::processReader())
        , m_stagePresentation(m_backend->displayName(), &m_backend->displays(),
                              [this] { return m_backend->x11Displays().rootOrigin(); })
    {
        QObject::connect(m_pump.get(), &X11EventPump::connectionLost, [this] { connectionLost.send(); });
        if (scheduler)
            m_overlays = std::make_unique<X11OverlayWindows>(*scheduler, m_backend->displays(), &m_captureExclusions,
                                                             m_backend->displayName());
    }

    ~X11ApplicationPlatform() override
    {
        stop();
        m_keyboardTap.reset(); // ends its reader and its grabs first
        m_localKeys.reset();
        m_overlays.reset();
        m_hotKeys.reset(); // releases its grabs while the connection is open
        m_modifierState.reset();
        m_xsettings.reset();
        m_layout.reset();
        m_pump.reset();
    }

    AppControllerPlatform controllerPlatform() override
    {
        // X11 has no backing-store capture: thumbnails have no fallback here.
        AppControllerPlatform platform{m_backend->accessibility(),
                                       m_backend->workspace(),
                                       m_backend->windowServer(),
                                       m_backend->displays(),
                                       *m_hotKeys,
                                       m_permissions,
                                       m_loginItems,
                                       *m_layout,
                                       &m_screenCapture,
                                       nullptr,
                                       m_keyboardTap.get()};
        platform.pointerEvents = &m_pointerEvents;
        platform.mainThreadWaits = m_waits;
        platform.modifierState = m_modifierState.get();
        platform.symbolicHotKeys = m_symbolicHotKeys.get();
        // Issue demos film the whole display, our own panels included.
        platform.screenStreams = &m_screenStreams;
        platform.makeWindowServer = [displayName =
                                         m_backend->displayName()]() -> std::unique_ptr<Platform::WindowServer> {
            auto connection = X11Connection::connect(displayName);
            return connection ? std::make_unique<X11WindowServer>(std::move(*connection)) : nullptr;
        };
        // Opened here, so that a server that takes no further client leaves the frames of
        // transitions on the main thread rather than on a worker with no connection.
        if (std::unique_ptr<Platform::Accessibility> opened = m_backend->makeAccessibility()) {
            auto first = std::make_shared<std::unique_ptr<Platform::Accessibility>>(std::move(opened));
            platform.makeAccessibility = [first, open = m_backend->accessibilityFactory()] {
                return *first ? std::move(*first) : open();
            };
        }
        platform.volumes = &m_volumes;
        platform.applicationFiles = &m_applicationFiles;
        platform.optionDragTiling = &m_optionDragTiling;
        platform.desktopWindowManager = &m_desktopWindowManager;
        // The desktop's panel stands for the Dock; no application there is known by location.
        platform.dockDomains = &m_dockDomains;
        // X11 has no App Exposé: no system version and no key poster, so nothing watches for it.
        // The desktop's XSETTINGS manager turns animations off for reduce motion.
        platform.reduceMotion = [settings = m_xsettings.get()] { return settings->reduceMotion(); };
        // X filters only keys it is made to grab: a recorder hears our own windows' keys, with
        // the keyboard held while it records, and never takes a session tap of its own.
        platform.localKeyMonitor = m_localKeys.get();
        platform.alertSound = &m_alertSound;
        // The practice desktop's stages are Qt windows on this display.
        platform.stagePresentation = &m_stagePresentation;
        platform.sounds = &m_sounds;
        // Overlays only where Qt itself shows on this display.
        if (m_overlaysStarted) {
            platform.overlayWindows = m_overlays.get();
            platform.overlaysComposite = [overlays = m_overlays.get()] { return overlays->isCompositing(); };
            // The proxy's stage fades and moves only where a compositing manager draws it, over a
            // backdrop that display stills can reproduce; asked at each transition, so a compositor
            // started or stopped later is followed.
            platform.proxyStageAvailable = [overlays = m_overlays.get()] {
                return overlays->isCompositing() && overlays->reproducesBackdrop();
            };
        }
        return platform;
    }

    Platform::KeyboardLayout &keyboardLayout() override { return *m_layout; }
    Platform::SymbolicHotKeys &symbolicHotKeys() override { return *m_symbolicHotKeys; }
    RivalAppInventory::Sources rivalApps() override
    {
        return {m_rivalEventTaps, m_backend->workspace(), m_rivalLocations, m_otherDomains};
    }

    QString description() const override { return QStringLiteral("X11 display %1").arg(m_backend->displayName()); }

    bool start() override
    {
        if (m_started)
            return true;
        if (!m_layout->start())
            return false;
        if (!m_backend->start()) {
            m_layout->stop();
            return false;
        }
        m_pump->start();
        m_xsettings->start();
        // Without a capture connection thumbnails are unavailable; the rest works.
        m_screenCapture.start();
        m_overlaysStarted = m_overlays && m_overlays->start();
        // Without the mount table the disks are read but not followed.
        m_volumes.start();
        m_started = true;
        return true;
    }

    void stop() override
    {
        if (!m_started)
            return;
        m_started = false;
        m_volumes.stop();
        if (m_overlays)
            m_overlays->stop();
        m_overlaysStarted = false;
        m_screenCapture.stop();
        m_backend->stop();
        m_xsettings->stop();
        m_pump->stop();
        m_layout->stop();
    }

private:
    // What our hot keys and the switcher's launch keys hold, so the probe does not take them for
    // another program's. Neither leaves a release in flight: both wait for the server's answer
    // when they let a grab go (the tap's refused launch key aside, which another program holds).
    X11SymbolicHotKeys::OwnGrabs ownGrabs()
    {
        return [this] {
            std::set<X11GrabCombination> own;
            for (const auto &[keycode, modifiers] : m_hotKeys->grabs())
                own.insert({keycode, modifiers});
            if (m_keyboardTap) {
                for (const Platform::KeyCombination &key : m_keyboardTap->grabbedKeys()) {
                    if (const auto keycode = m_layout->keycode(key.keyCode))
                        own.insert({*keycode, X11HotKeyProbe::xModifiers(key.modifierFlags)});
                }
            }
            return own;
        };
    }

    // Another connection to the display, its main-thread waits noted with the others'; none where
    // the server refuses it.
    std::unique_ptr<X11Connection> connectNoted() const
    {
        auto opened = X11Connection::connect(m_backend->displayName());
        if (!opened)
            return nullptr;
        (*opened)->noteWaitsIn(m_waits);
        return std::move(*opened);
    }

    std::shared_ptr<MainThreadWaits> m_waits;
    std::unique_ptr<X11Backend> m_backend;
    std::unique_ptr<X11Connection> m_keyboardConnection;
    std::unique_ptr<X11EventPump> m_pump;
    std::unique_ptr<X11KeyboardLayout> m_layout;
    std::unique_ptr<X11HotKeys> m_hotKeys;
    // The switcher's keys; none when its connection could not be opened.
    std::unique_ptr<X11KeyboardTap> m_keyboardTap;
    std::unique_ptr<X11SymbolicHotKeys> m_symbolicHotKeys;
    std::unique_ptr<X11ModifierState> m_modifierState;
    std::unique_ptr<X11LocalKeyMonitor> m_localKeys;
    X11AlertSound m_alertSound;
    std::unique_ptr<X11XSettings> m_xsettings;
    X11PointerEvents m_pointerEvents;
    // The window manager here has no Option-drag tiling of its own.
    NoOptionDragTilingSource m_optionDragTiling;
    X11Permissions m_permissions;
    XdgAutostartLoginItems m_loginItems;
    X11ScreenCapture m_screenCapture;
    X11ScreenStreams m_screenStreams;
    X11DockDomains m_dockDomains;
    X11DesktopWindowManager m_desktopWindowManager;
    X11StagePresentation m_stagePresentation;
    CanberraSoundPlayer m_soundPlayer;
    X11Sounds m_sounds{m_soundPlayer};
    Platform::CaptureExclusions m_captureExclusions;
    std::unique_ptr<X11OverlayWindows> m_overlays;
    LinuxVolumes m_volumes{LinuxVolumes::sessionOptions()};
    XdgApplicationFiles m_applicationFiles{XdgApplicationFiles::sessionApplicationFolders()};
    // No rival window manager lives here: no taps, no locations, no domains.
    X11EventTaps m_rivalEventTaps;
    X11ApplicationLocations m_rivalLocations;
    InMemoryUserDefaultsDomains m_otherDomains;
    bool m_overlaysStarted = false;
    bool m_started = false;
};

class SimApplicationPlatform final : public ApplicationPlatform {
public:
    SimApplicationPlatform(Scheduler &scheduler, std::int32_t currentProcessIdentifier)
        : m_scheduler(scheduler)
        , m_desktop(&scheduler)
        , m_volumes(&scheduler)
        , m_permissions(m_desktop)
        , m_screenCapture(m_desktop, &scheduler)
        , m_backingCapture(m_desktop)
        , m_screenStreams(scheduler)
        , m_overlays(m_desktop, scheduler)
        , m_dockDomains(m_desktop)
        , m_symbolicHotKeys(m_domains, AppIdentity::bundleIdentifierString())
    {
        m_backingCapture.setAvailable(true);
        m_keyboardTap.setLocalKeyMonitor(&m_localKeys);
        m_desktop.setCurrentProcessIdentifier(currentProcessIdentifier);
        auto &editor = m_desktop.addApplication(QStringLiteral("org.example.editor"));
        editor.addWindow({.title = QStringLiteral("Notes.txt"), .frame = {120, 120, 800, 560}});
        editor.addWindow({.title = QStringLiteral("Draft.txt"), .frame = {220, 180, 700, 500}});
        auto &terminal = m_desktop.addApplication(QStringLiteral("org.example.terminal"));
        terminal.addWindow({.title = QStringLiteral("Terminal"), .frame = {480, 260, 640, 420}});
        auto &browser = m_desktop.addApplication(QStringLiteral("org.example.browser"));
        browser.addWindow({.title = QStringLiteral("Start Page"), .frame = {60, 60, 1100, 720}});
        for (const SimApplication *app : {&editor, &terminal, &browser})
            m_desktop.dock().items << SimDockItem{.title = app->name()};
        m_desktop.addDock();
        m_desktop.activate(editor);
        // One other window manager installed without saved settings, so its shipped shortcuts
        // show as likely conflicts.
        m_rivalLocations.install(QStringLiteral("com.knollsoft.Rectangle"));
    }

    AppControllerPlatform controllerPlatform() override
    {
        AppControllerPlatform platform{m_desktop.accessibility(),
                                       m_desktop.workspace(),
                                       m_desktop.windowServer(),
                                       m_desktop.displays(),
                                       m_hotKeys,
                                       m_permissions,
                                       m_loginItems,
                                       m_layout,
                                       &m_screenCapture,
                                       &m_backingCapture,
                                       &m_keyboardTap};
        platform.overlayWindows = &m_overlays;
        platform.screenStreams = &m_screenStreams;
        // Temporary virtual monitors exist only here: X11 offers none.
        platform.virtualDisplays = &m_virtualDisplays;
        platform.pointerEvents = &m_pointerEvents;
        platform.modifierState = &m_modifierState;
        platform.symbolicHotKeys = &m_symbolicHotKeys;
        platform.volumes = &m_volumes;
        platform.applicationFiles = &m_applicationFiles;
        platform.reduceMotion = [&desktop = m_desktop] { return desktop.reduceMotion(); };
        platform.shortcutRecordingTap = &m_keyboardTap;
        platform.localKeyMonitor = &m_localKeys;
        platform.alertSound = &m_alertSound;
        platform.stagePresentation = &m_stagePresentation;
        platform.sounds = &m_sounds;
        // The simulated desktop always shows captured proxies.
        platform.proxyStageAvailable = [] { return true; };
        platform.dockDomains = &m_dockDomains;
        // The simulated system has App Exposé (a scripted one) and posts keys into it.
        platform.keyEvents = &m_appExpose;
        platform.systemMajorVersion = [&appExpose = m_appExpose] {
            return std::optional<int>(appExpose.systemMajorVersion());
        };
        // The identifiers of the applications the desktop knows by location.
        platform.bundleIdentifierAt = [&desktop = m_desktop](const QUrl &location) -> std::optional<QString> {
            for (const SimApplication *app : desktop.applications())
                if (app->state().bundleURL == location)
                    return app->bundleIdentifier();
            return std::nullopt;
        };
        return platform;
    }

    Platform::KeyboardLayout &keyboardLayout() override { return m_layout; }
    Platform::SymbolicHotKeys &symbolicHotKeys() override { return m_symbolicHotKeys; }
    RivalAppInventory::Sources rivalApps() override
    {
        return {m_rivalEventTaps, m_desktop.workspace(), m_rivalLocations, m_domains};
    }
    QString description() const override { return QStringLiteral("simulated desktop"); }
    bool start() override { return true; }
    void stop() override {}

private:
    Scheduler &m_scheduler;
    SimDesktop m_desktop;
    SimVolumes m_volumes;
    SimApplicationFiles m_applicationFiles;
    SimHotKeys m_hotKeys;
    SimKeyboardTap m_keyboardTap;
    SimLocalKeyMonitor m_localKeys;
    SimAlertSound m_alertSound;
    SimPointerEvents m_pointerEvents;
    SimModifierState m_modifierState;
    SimPermissions m_permissions;
    SimLoginItems m_loginItems;
    SimKeyboardLayout m_layout;
    SimScreenCapture m_screenCapture;
    SimWindowBackingCapture m_backingCapture;
    SimScreenStreams m_screenStreams;
    SimOverlayWindows m_overlays;
    SimDockDomains m_dockDomains;
    SimStagePresentation m_stagePresentation{m_desktop};
    SimSounds m_sounds;
    SimAppExpose m_appExpose{m_desktop};
    SimVirtualDisplays m_virtualDisplays{m_desktop, m_scheduler};
    // No domains and a failing query: the built-in system hot keys.
    InMemoryUserDefaultsDomains m_domains;
    SimSymbolicHotKeys m_symbolicHotKeys;
    SimEventTaps m_rivalEventTaps;
    SimApplicationLocations m_rivalLocations;
};

} // namespace

std::expected<std::unique_ptr<ApplicationPlatform>, QString>
ApplicationPlatform::connectX11(const QString &displayName, const QString &executablePath, Scheduler *scheduler,
                                std::optional<std::chrono::milliseconds> keyVerdictBound)
{
    // Every connection the main thread waits on notes its waits here, for the stalls' records.
    auto waits = std::make_shared<MainThreadWaits>();
    auto backend = X11Backend::create(displayName, X11Backend::Options{.waits = waits});
    if (!backend)
        return std::unexpected(Vorazar::description(backend.error()));
    auto keyboard = X11Connection::connect(displayName);
    if (!keyboard)
        return std::unexpected(Vorazar::description(keyboard.error()));
    (*keyboard)->noteWaitsIn(waits);
    // The key tap reads its own connection on a thread of its own; without it the tap is refused.
    auto tap = X11Connection::connect(displayName);
    if (tap)
        (*tap)->noteWaitsIn(waits);
    // Their key grabs follow the client list: a change of it is read once, by whichever asks first.
    (*backend)->shareListedLiveness(**keyboard);
    if (tap)
        (*backend)->shareListedLiveness(**tap);
    // The hot-key probe grabs on a connection of its own; without it no hot keys are known.
    auto probe = X11Connection::connect(displayName);
    if (probe)
        (*probe)->noteWaitsIn(waits);
    // Capturing other windows needs Composite; X11 has no permission to ask for.
    const bool screenCaptureAvailable = X11ScreenCapture::compositeAvailable(displayName);
    return std::make_unique<X11ApplicationPlatform>(
        std::move(*backend), std::move(*keyboard), tap ? std::move(*tap) : nullptr, probe ? std::move(*probe) : nullptr,
        executablePath, screenCaptureAvailable, scheduler,
        keyVerdictBound.value_or(X11KeyboardTap::defaultVerdictBound), std::move(waits));
}

bool ApplicationPlatform::canOpenX11Display(const QString &displayName)
{
    const auto connection = X11Connection::connect(displayName);
    return connection || connection.error() == X11ConnectionError::ewmhUnavailable;
}

std::unique_ptr<ApplicationPlatform> ApplicationPlatform::simulated(Scheduler &scheduler,
                                                                    std::int32_t currentProcessIdentifier)
{
    return std::make_unique<SimApplicationPlatform>(scheduler, currentProcessIdentifier);
}

} // namespace Vorazar
