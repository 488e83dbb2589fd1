/*
 * Holds the simulated desktop's shared state: displays with their Spaces, applications, window
 * stacking, the element registry and the accessibility log. The platform services it hands out are
 * built over this one object, and the workspace service emits the signals that its changes cause.
 * Applications own their windows, while the stacking list and the registry hold plain pointers to
 * them. Dead windows and terminated applications are filtered out on lookup where it matters. The
 * log is read and written under the lock that serve() takes.
 */
#include "Platform/Sim/SimDesktop.h"

#include "Platform/AXNames.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/Sim/SimWorkspace.h"

#include <QThread>

#include <algorithm>

namespace Vorazar {

using Platform::AXError;
namespace AXName = Platform::AXName;

namespace {

// The system-wide element: the focused application and its focused element.
class SimSystemWide final : public SimElement {
public:
    explicit SimSystemWide(SimDesktop &desktop)
        : SimElement(desktop, nullptr, nullptr, SimElementConfig{.role = AXName::systemWideRole})
    {
    }

protected:
    std::optional<Platform::AXReadResult> builtInAttribute(const QString &name) const override
    {
        // Looked up on each read, so the answer follows activation; with no frontmost application
        // both focus attributes answer noValue.
        SimApplication *front = desktop().frontmostApplication();
        if (name == AXName::focusedApplication)
            return front ? simValue(front->handle()) : simError(AXError::noValue);
        if (name == AXName::focusedUIElement) {
            SimElement *focused = front ? front->focusedElement() : nullptr;
            return focused ? simValue(focused->handle()) : simError(AXError::noValue);
        }
        return SimElement::builtInAttribute(name);
    }
};

} // namespace

SimDesktop::SimDesktop(Scheduler *scheduler)
    : m_scheduler(scheduler)
    , m_accessibility(std::make_unique<SimAccessibility>(*this))
    , m_displays(std::make_unique<SimDisplays>(*this))
    , m_workspace(std::make_unique<SimWorkspace>(*this))
    , m_windowServer(std::make_unique<SimWindowServer>(*this))
    , m_systemWide(std::make_unique<SimSystemWide>(*this))
{
    m_displayList.push_back(std::make_unique<SimDisplay>(*this, SimDisplayConfig{}, m_nextDisplay++, takeSpaceID()));
    m_mainDisplay = m_displayList.front()->id();
}

SimDesktop::~SimDesktop()
{
    // Elements unregister as they go; the registry outlives them.
    m_stacking.clear();
    m_applications.clear();
    m_systemWide.reset();
}

Platform::Accessibility &SimDesktop::accessibility() { return *m_accessibility; }
Platform::Displays &SimDesktop::displays() { return *m_displays; }
Platform::Workspace &SimDesktop::workspace() { return *m_workspace; }
Platform::WindowServer &SimDesktop::windowServer() { return *m_windowServer; }

SimDisplay &SimDesktop::addDisplay(SimDisplayConfig config)
{
    std::int64_t firstSpace = 0;
    if (m_defaultDisplay) {
        // The stand-in display goes; its Space lives on so that windows added before keep
        // being shown.
        m_defaultDisplay = false;
        // Read before the list is cleared, which destroys the display that knows it.
        firstSpace = m_displayList.front()->currentSpace();
        m_displayList.clear();
        m_mainDisplay.reset();
        m_nextDisplay = 1;
    } else {
        firstSpace = takeSpaceID();
    }
    // An explicit id moves the counter past itself: after id 5 the next default is 6, and a later
    // explicit 3 leaves it at 6.
    const std::uint32_t id = config.id.value_or(m_nextDisplay);
    m_nextDisplay = std::max(m_nextDisplay, id + 1);
    m_displayList.push_back(std::make_unique<SimDisplay>(*this, std::move(config), id, firstSpace));
    if (!m_mainDisplay)
        m_mainDisplay = id;
    noteScreensChanged();
    return *m_displayList.back();
}

void SimDesktop::removeDisplay(std::uint32_t id)
{
    // Cleared whichever id is given, so a later addDisplay() adds a display with a new Space and
    // replaces nothing.
    m_defaultDisplay = false;
    std::erase_if(m_displayList, [id](const auto &display) { return display->id() == id; });
    // The role passes to the earliest added display that remains, or to none. It must be settled
    // before the signal below, whose receivers may ask for the main display.
    if (m_mainDisplay == id)
        m_mainDisplay = m_displayList.empty() ? std::nullopt : std::optional(m_displayList.front()->id());
    if (m_keyDisplay == id)
        m_keyDisplay.reset();
    noteScreensChanged();
}

void SimDesktop::removeAllDisplays()
{
    m_defaultDisplay = false;
    m_displayList.clear();
    m_mainDisplay.reset();
    m_keyDisplay.reset();
    noteScreensChanged();
}

SimDisplay *SimDesktop::display(std::uint32_t id) const
{
    for (const auto &display : m_displayList)
        if (display->id() == id)
            return display.get();
    return nullptr;
}

QList<SimDisplay *> SimDesktop::displayList() const
{
    QList<SimDisplay *> list;
    for (const auto &display : m_displayList)
        list << display.get();
    return list;
}

SimDisplay *SimDesktop::mainDisplay() const { return m_mainDisplay ? display(*m_mainDisplay) : nullptr; }

void SimDesktop::setMainDisplay(std::uint32_t id)
{
    m_mainDisplay = id;
    noteScreensChanged();
}

// An id that no longer matches a display is treated like none set, and the main display answers.
SimDisplay *SimDesktop::keyDisplay() const
{
    if (m_keyDisplay)
        if (SimDisplay *key = display(*m_keyDisplay))
            return key;
    return mainDisplay();
}

double SimDesktop::primaryHeight() const
{
    const SimDisplay *main = mainDisplay();
    return main ? main->frame().height() : 0;
}

// Runs the work at once on the workspace's thread. From another thread it is only queued and this
// returns before it has run, so the work must not refer to the caller's locals.
void SimDesktop::onSchedulerThread(std::function<void()> work)
{
    if (QThread::currentThread() == m_workspace->thread())
        work();
    else
        QMetaObject::invokeMethod(m_workspace.get(), std::move(work), Qt::QueuedConnection);
}

void SimDesktop::noteScreensChanged() { emit m_workspace->screensChanged(); }

void SimDesktop::wake()
{
    emit m_workspace->didWake();
    emit m_workspace->screensDidWake();
}

SimApplication &SimDesktop::addApplication(std::optional<QString> bundleIdentifier, SimApplicationConfig config)
{
    // Works like display ids: an explicit 500 makes the next default 501, while a lower number
    // leaves the counter alone.
    const std::int32_t pid = config.processIdentifier.value_or(m_nextPid);
    m_nextPid = std::max(m_nextPid, pid + 1);
    m_applications.push_back(
        std::make_unique<SimApplication>(*this, std::move(bundleIdentifier), std::move(config), pid));
    SimApplication &app = *m_applications.back();
    // Announced before activation, so listeners hear of the launch first. By now the application
    // is in the list and can be found by its number.
    emit m_workspace->applicationLaunched(pid);
    // The first regular application becomes frontmost by itself; background ones wait for an
    // explicit activate().
    if (!m_frontmost && app.state().activationPolicy == Platform::ActivationPolicy::regular)
        activate(app);
    return app;
}

// Terminated applications stay in the list and are still found here, so callers that need a
// running one must check isTerminated().
SimApplication *SimDesktop::application(std::int32_t processIdentifier) const
{
    for (const auto &app : m_applications)
        if (app->processIdentifier() == processIdentifier)
            return app.get();
    return nullptr;
}

QList<SimApplication *> SimDesktop::applications() const
{
    QList<SimApplication *> list;
    for (const auto &app : m_applications)
        list << app.get();
    return list;
}

SimApplication *SimDesktop::frontmostApplication() const
{
    return m_frontmost && !m_frontmost->isTerminated() ? m_frontmost : nullptr;
}

void SimDesktop::activate(SimApplication &application)
{
    if (application.isTerminated())
        return;
    // Activating also unhides, and both changes are in place before the signal goes out.
    application.setHidden(false);
    m_frontmost = &application;
    emit m_workspace->applicationActivated(application.processIdentifier());
}

void SimDesktop::noteTerminated(SimApplication &application)
{
    // No other application takes over: none is frontmost until the next activation.
    if (m_frontmost == &application)
        m_frontmost = nullptr;
    emit m_workspace->applicationTerminated(application.processIdentifier());
}

// Windows that are no longer alive keep their place in m_stacking and are skipped here.
QList<SimWindow *> SimDesktop::windowsFrontToBack() const
{
    QList<SimWindow *> list;
    for (SimWindow *window : m_stacking)
        if (window->isAlive())
            list << window;
    return list;
}

SimWindow *SimDesktop::window(std::uint32_t windowNumber) const
{
    for (SimWindow *window : m_stacking)
        if (window->windowNumber() == windowNumber && window->isAlive())
            return window;
    return nullptr;
}

// Serves new and known windows alike, since removing an absent one does nothing. With B in front
// of A and a sheet S on A, raising A gives S, A, B.
void SimDesktop::placeInFront(SimWindow &window)
{
    m_stacking.removeAll(&window);
    m_stacking.prepend(&window);
    // Sheets stay in front of their window.
    for (SimWindow *sheet : window.sheets())
        placeInFront(*sheet);
}

bool SimDesktop::isSpaceShown(std::int64_t space) const
{
    for (const auto &display : m_displayList)
        if (display->currentSpace() == space)
            return true;
    return false;
}

// The first display whose frame holds the point decides. A point off every display gets the main
// display's Space, and without a main display there is no answer.
std::optional<std::int64_t> SimDesktop::shownSpaceAt(Point point) const
{
    for (const auto &display : m_displayList)
        if (display->frame().contains(point))
            return display->currentSpace();
    if (const SimDisplay *main = mainDisplay())
        return main->currentSpace();
    return std::nullopt;
}

void SimDesktop::setCurrentSpace(std::int64_t space)
{
    // A Space that belongs to no display is ignored, without a signal.
    if (SimDisplay *display = displayOfSpace(space)) {
        display->setCurrentSpace(space);
        emit m_workspace->activeSpaceChanged();
    }
}

SimDisplay *SimDesktop::displayOfSpace(std::int64_t space) const
{
    for (const auto &display : m_displayList)
        for (const SimSpace &candidate : display->spaces())
            if (candidate.id == space)
                return display.get();
    return nullptr;
}

SimElement *SimDesktop::element(Platform::AXElement handle) const { return m_elements.value(handle.id, nullptr); }

// Returns a copy made under the lock, so the caller can walk it while other threads go on logging.
QList<SimCallRecord> SimDesktop::accessibilityLog() const
{
    const auto serving = serve();
    return m_log;
}

void SimDesktop::clearAccessibilityLog()
{
    const auto serving = serve();
    m_log.clear();
}

void SimDesktop::setCallObserver(std::function<void(const SimCallRecord &)> observer)
{
    const auto serving = serve();
    m_callObserver = std::move(observer);
}

void SimDesktop::record(SimCallRecord record)
{
    const auto serving = serve();
    m_log << std::move(record);
    // Called with the record already in the log and the lock still held, so calls from other
    // threads wait until the observer returns.
    if (m_callObserver)
        m_callObserver(m_log.last());
}

// Counts log records and not attributes: a batch read of five names is one read. Without an
// element, reads on all elements count.
qsizetype SimDesktop::readCount(std::optional<Platform::AXElement> element) const
{
    const auto serving = serve();
    return std::count_if(m_log.cbegin(), m_log.cend(), [&](const SimCallRecord &record) {
        return (record.call == SimCall::read || record.call == SimCall::batchRead)
            && (!element || record.element == *element);
    });
}

// Ids only go up and are not handed out again, so a handle kept after its element is gone cannot
// name a newer one.
std::uint64_t SimDesktop::registerElement(SimElement *element)
{
    const std::uint64_t id = m_nextElement++;
    m_elements.insert(id, element);
    return id;
}

void SimDesktop::unregisterElement(std::uint64_t id) { m_elements.remove(id); }

Platform::AXElement SimDesktop::applicationElement(std::int32_t processIdentifier)
{
    if (SimApplication *app = application(processIdentifier))
        return app->handle();
    // An element for a process the Sim does not run: every call on it fails.
    auto it = m_phantomApplications.constFind(processIdentifier);
    // The id is remembered per process, so asking twice gives equal handles. It comes from the
    // elements' own counter, so it cannot clash with a real one, and it is never registered. An
    // application added later under that number answers with its own handle instead.
    if (it == m_phantomApplications.constEnd())
        it = m_phantomApplications.insert(processIdentifier, m_nextElement++);
    return {*it};
}

} // namespace Vorazar
