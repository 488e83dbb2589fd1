#pragma once

#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDisplay.h"
#include "Platform/Sim/SimElement.h"
#include "Platform/Sim/SimFault.h"
#include "Platform/Sim/SimWindow.h"
#include "Platform/Sim/SimWindowManagerMove.h"
#include "Shared/Lifetime.h"

#include <QHash>
#include <QList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Vorazar {

class Scheduler;
class SimAccessibility;
class SimDisplays;
class SimWindowServer;
class SimWorkspace;

namespace Platform {
class Accessibility;
class Displays;
class WindowServer;
class Workspace;
} // namespace Platform

// The simulated desktop: displays with their Spaces, a menu bar and a Dock, running
// applications with their windows, and the platform interfaces over them. Tests set it up in
// a few lines and inspect it afterwards:
//
//     SimDesktop desktop;
//     auto &app = desktop.addApplication("com.example.editor");
//     auto &w = app.addWindow({.title = "Doc", .frame = {100, 100, 800, 600}});
//
// Every frame is given in the accessibility space (origin at the top left of the primary
// display, y down). A desktop starts with one 1440 x 900 display; the first addDisplay()
// replaces it (windows already added keep their Space). The first regular application added
// becomes the frontmost one. Without a scheduler, scripted write latency is ignored.
//
// The desktop is one server: the platform interfaces may be called from other threads (the
// frame-write executor's worker has an accessibility client of its own, as on X11), and each
// call runs whole under the desktop's lock (serve()), as the X server handles one request at a
// time. The call log is kept under it too. A test reads windows directly only once the calls
// it waits on have answered.
class SimDesktop {
public:
    explicit SimDesktop(Scheduler *scheduler = nullptr);
    ~SimDesktop();
    SimDesktop(const SimDesktop &) = delete;
    SimDesktop &operator=(const SimDesktop &) = delete;

    Platform::Accessibility &accessibility();
    Platform::Displays &displays();
    Platform::Workspace &workspace();
    Platform::WindowServer &windowServer();
    // The same objects with the Sim's switches and counters.
    SimWindowServer &simWindowServer() { return *m_windowServer; }
    SimWorkspace &simWorkspace() { return *m_workspace; }
    Scheduler *scheduler() const { return m_scheduler; }

    // Displays
    SimDisplay &addDisplay(SimDisplayConfig config = {});
    // The start-up display stays when a display is added (a monitor that joins later).
    void keepStandInDisplay() { m_defaultDisplay = false; }
    void removeDisplay(std::uint32_t id);
    void removeAllDisplays();
    SimDisplay *display(std::uint32_t id) const;
    QList<SimDisplay *> displayList() const;
    // The primary display; null without displays.
    SimDisplay *mainDisplay() const;
    void setMainDisplay(std::uint32_t id);
    // The screen holding the keyboard focus; default: the main display.
    void setKeyDisplay(std::uint32_t id) { m_keyDisplay = id; }
    SimDisplay *keyDisplay() const;
    SimDockConfig &dock() { return m_dock; }
    const SimDockConfig &dock() const { return m_dock; }
    // The Dock's process ("com.apple.dock", not a regular application) with one window of layer
    // 20 along the Dock's edge: an "AXList" of one "AXDockItem" per configured item. Made once;
    // later calls answer the same application.
    SimApplication &addDock();
    // The Dock's item elements in the configured order; empty before addDock().
    QList<SimElement *> dockItems() const { return m_dockItems; }
    SimWindow *dockWindow() const { return m_dockWindow; }
    // Opens or closes the Dock's context menu (see SimDockConfig::showsContextMenu).
    void setDockShowsContextMenu(bool shows);
    // The Dock's window frame (accessibility space) as the configuration places it.
    Rect dockFrame() const;
    bool screensHaveSeparateSpaces() const { return m_separateSpaces; }
    void setScreensHaveSeparateSpaces(bool separate) { m_separateSpaces = separate; }
    // The primary display's height, the H of the coordinate conversion.
    double primaryHeight() const;

    // Applications
    SimApplication &addApplication(std::optional<QString> bundleIdentifier, SimApplicationConfig config = {});
    SimApplication *application(std::int32_t processIdentifier) const;
    QList<SimApplication *> applications() const;
    SimApplication *frontmostApplication() const;
    void activate(SimApplication &application);
    // This process; default 1, which no Sim application has unless a test gives it.
    std::int32_t currentProcessIdentifier() const { return m_currentPid; }
    void setCurrentProcessIdentifier(std::int32_t pid) { m_currentPid = pid; }

    // Windows, front to back, sheets included, closed ones left out.
    QList<SimWindow *> windowsFrontToBack() const;
    SimWindow *window(std::uint32_t windowNumber) const;

    // Spaces
    bool isSpaceShown(std::int64_t space) const;
    // The Space shown on the display at a point, else on the main display.
    std::optional<std::int64_t> shownSpaceAt(Point point) const;
    void setCurrentSpace(std::int64_t space);
    // The system woke from sleep: the workspace says so, then that the displays woke.
    void wake();
    SimDisplay *displayOfSpace(std::int64_t space) const;

    // Platform switches
    void setAccessibilityTrusted(bool trusted) { m_trusted = trusted; }
    bool isAccessibilityTrusted() const { return m_trusted; }
    // The system's Reduce Motion setting; off until a test turns it on.
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    bool reduceMotion() const { return m_reduceMotion; }
    // The application's presentation options (Platform::PresentationOption): while the Dock or
    // the menu bar is hidden, visible frames no longer leave room for it.
    void setPresentationOptions(std::uint32_t options) { m_presentationOptions = options; }
    std::uint32_t presentationOptions() const { return m_presentationOptions; }
    void setWindowNumberLookupAvailable(bool available) { m_windowNumberLookup = available; }
    bool isWindowNumberLookupAvailable() const { return m_windowNumberLookup; }
    // Off: every Spaces query of the window server answers "unavailable".
    void setSpacesAvailable(bool available) { m_spacesAvailable = available; }
    bool areSpacesAvailable() const { return m_spacesAvailable; }
    void setWindowListAvailable(bool available) { m_windowListAvailable = available; }
    bool isWindowListAvailable() const { return m_windowListAvailable; }
    void setDockAutomaticallyHides(bool hides) { m_dock.autoHide = hides; }
    // An X11 window manager activates the window it raises (a raise is a _NET_ACTIVE_WINDOW
    // request); off: a raise leaves the frontmost application as it was.
    void setRaiseActivates(bool activates) { m_raiseActivates = activates; }
    bool raiseActivates() const { return m_raiseActivates; }
    // The window manager's move of a window dragged by its title bar.
    SimWindowManagerMove &windowManagerMove() { return m_windowManagerMove; }

    // Accessibility
    SimElement *element(Platform::AXElement handle) const;
    SimElement &systemWide() const { return *m_systemWide; }
    // A copy: a worker may log a call meanwhile.
    QList<SimCallRecord> accessibilityLog() const;
    void clearAccessibilityLog();
    // Called with each accessibility call once it is answered and logged (a test changes the
    // desktop between two writes with it), on the caller's thread under the desktop's lock;
    // empty: none.
    void setCallObserver(std::function<void(const SimCallRecord &)> observer);
    // Single and batch attribute reads in the log, of one element or of all.
    qsizetype readCount(std::optional<Platform::AXElement> element = std::nullopt) const;

    // Used by the Sim's own elements and interfaces.
    std::uint64_t registerElement(SimElement *element);
    void unregisterElement(std::uint64_t id);
    Platform::AXElement applicationElement(std::int32_t processIdentifier);
    std::uint32_t takeWindowNumber() { return m_nextWindowNumber++; }
    void placeInFront(SimWindow &window);
    void noteTerminated(SimApplication &application);
    void record(SimCallRecord record);
    // Held for the whole of one platform call, on whichever thread makes it; a call the desktop
    // makes while answering another takes it again.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> serve() const { return std::unique_lock(m_serving); }
    // Runs work on the scheduler's thread: at once when called there, else handed to it (the
    // scheduler is its thread's alone; a write from the frame-write executor's worker schedules
    // its landing through this).
    void onSchedulerThread(std::function<void()> work);
    Lifetime::Token lifetime() const { return m_lifetime; }
    std::int64_t takeSpaceID() { return m_nextSpace++; }
    void noteScreensChanged();

private:
    Scheduler *m_scheduler = nullptr;
    Lifetime m_lifetime;
    mutable std::recursive_mutex m_serving;

    QHash<std::uint64_t, SimElement *> m_elements;
    QHash<std::int32_t, std::uint64_t> m_phantomApplications;
    std::uint64_t m_nextElement = 1;
    std::uint32_t m_nextWindowNumber = 100;
    std::uint32_t m_nextDisplay = 1;
    std::int32_t m_nextPid = 501;
    std::int64_t m_nextSpace = 1;

    std::unique_ptr<SimAccessibility> m_accessibility;
    std::unique_ptr<SimDisplays> m_displays;
    std::unique_ptr<SimWorkspace> m_workspace;
    std::unique_ptr<SimWindowServer> m_windowServer;

    std::unique_ptr<SimElement> m_systemWide;
    std::vector<std::unique_ptr<SimDisplay>> m_displayList;
    bool m_defaultDisplay = true;
    std::optional<std::uint32_t> m_mainDisplay;
    std::optional<std::uint32_t> m_keyDisplay;
    SimDockConfig m_dock;
    SimApplication *m_dockApplication = nullptr;
    SimWindow *m_dockWindow = nullptr;
    SimElement *m_dockMenu = nullptr;
    QList<SimElement *> m_dockItems;
    bool m_separateSpaces = true;

    std::vector<std::unique_ptr<SimApplication>> m_applications;
    SimApplication *m_frontmost = nullptr;
    std::int32_t m_currentPid = 1;
    QList<SimWindow *> m_stacking;

    bool m_trusted = true;
    bool m_reduceMotion = false;
    std::uint32_t m_presentationOptions = 0;
    bool m_windowNumberLookup = true;
    bool m_spacesAvailable = true;
    bool m_windowListAvailable = true;
    bool m_raiseActivates = false;
    QList<SimCallRecord> m_log;
    std::function<void(const SimCallRecord &)> m_callObserver;
    SimWindowManagerMove m_windowManagerMove;
};

} // namespace Vorazar
