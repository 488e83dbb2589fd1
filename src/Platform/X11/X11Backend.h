#pragma once

#include "Platform/X11/X11Error.h"

#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

namespace Platform {
class Accessibility;
class Displays;
class WindowServer;
class Workspace;
} // namespace Platform

class MainThreadWaits;
class X11Accessibility;
class X11Connection;
class X11Displays;
struct X11ListedLiveness;
class X11WindowServer;
class X11Workspace;

// The platform interfaces over one X display, each on a connection of its own:
//
//   auto backend = X11Backend::create();          // $DISPLAY
//   if (!backend) ... description(backend.error())
//   (*backend)->start();                          // workspace notifications
//   Platform::Accessibility &ax = (*backend)->accessibility();
//
// A thread that needs its own accessibility client (the frame-write worker) makes one with
// makeAccessibility() or the factory.
class X11Backend {
public:
    struct Options {
        // How long a write waits for the window manager to carry it out.
        std::chrono::milliseconds settleTimeout{100};
        // The bus logind's sleep signals come from; none: the system bus.
        std::optional<QString> sleepBusAddress;
        // Where the main thread's waits on the interfaces' connections are noted; none: nowhere.
        std::shared_ptr<MainThreadWaits> waits;
    };

    // Opens the display (an empty name means $DISPLAY) once per interface.
    static std::expected<std::unique_ptr<X11Backend>, X11ConnectionError> create(const QString &displayName = {});
    static std::expected<std::unique_ptr<X11Backend>, X11ConnectionError> create(const QString &displayName,
                                                                                 Options options);
    ~X11Backend();
    X11Backend(const X11Backend &) = delete;
    X11Backend &operator=(const X11Backend &) = delete;

    // Starts and stops the workspace's notifications and the display events (main thread).
    bool start();
    void stop();

    QString displayName() const { return m_displayName; }

    Platform::Accessibility &accessibility();
    Platform::Displays &displays();
    // The same displays with what only X has: the accessibility origin in root coordinates.
    X11Displays &x11Displays() { return *m_displays; }
    Platform::Workspace &workspace();
    Platform::WindowServer &windowServer();

    // What the interfaces' connections found of the root's client lists serves `connection` too
    // (another connection to the display, such as the key grabs'): a change is read once.
    void shareListedLiveness(X11Connection &connection) const;

    // A further accessibility client with its own connection, for use on one other thread;
    // null when the display cannot be opened.
    std::unique_ptr<Platform::Accessibility> makeAccessibility() const;
    std::function<std::unique_ptr<Platform::Accessibility>()> accessibilityFactory() const;

private:
    X11Backend(QString displayName, Options options);

    QString m_displayName;
    Options m_options;
    std::shared_ptr<X11ListedLiveness> m_listedLiveness;
    std::unique_ptr<X11Accessibility> m_accessibility;
    std::unique_ptr<X11Displays> m_displays;
    std::unique_ptr<X11Workspace> m_workspace;
    std::unique_ptr<X11WindowServer> m_windowServer;
};

} // namespace Vorazar
