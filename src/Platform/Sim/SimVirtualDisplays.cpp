/*
 * Simulates virtual displays from class lookup through to their appearance on the desktop. Objects
 * are bags of values by key; initializeDisplay() turns a descriptor into a DisplayState and may
 * schedule bringOnline(), which adds the desktop display. Destroying the display object leads
 * through released() to takeOffline(). Settings and origins are written to the state and to a
 * display already shown, so they work before or after it comes online. Objects, panels and delayed
 * jobs carry a lifetime token, because they can outlast their owner.
 */
#include "Platform/Sim/SimVirtualDisplays.h"

#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Shared/Scheduler.h"

#include <QSizeF>

#include <algorithm>

namespace Vorazar {

namespace {
const QString simDisplayClass = QStringLiteral("CGVirtualDisplay");
const QString simModeClass = QStringLiteral("CGVirtualDisplayMode");
const QStringList simKnownClasses = {QStringLiteral("CGVirtualDisplayDescriptor"),
                                     QStringLiteral("CGVirtualDisplaySettings"), simDisplayClass, simModeClass};
} // namespace

// What is known of a display apart from the desktop's own record, so it can be changed before the
// display is shown. `connected` says whether its object is still held, not whether the desktop
// shows it. Without an origin, bringOnline() picks a place.
struct SimVirtualDisplays::DisplayState {
    std::uint32_t id = 0;
    QString name;
    Platform::DisplayIdentity identity;
    Size size{1280, 800};
    std::optional<Point> origin;
    bool connected = true;
};

// One type stands for all the known classes, told apart by `className`. `displayID` is set by
// initializeDisplay() alone, so destroying a descriptor, settings or mode object releases nothing.
class SimVirtualDisplays::SimObject final : public Platform::VirtualDisplays::Object {
public:
    SimObject(QString className, SimVirtualDisplays *owner, Lifetime::Token ownerAlive)
        : className(std::move(className))
        , m_owner(owner)
        , m_ownerAlive(std::move(ownerAlive))
    {
    }
    ~SimObject() override
    {
        // The caller may keep the object longer than the owner lives, so the token is checked
        // before the owner is touched.
        if (displayID && !m_ownerAlive.expired())
            m_owner->released(*displayID);
    }

    QString className;
    QHash<QString, QVariant> values;
    bool initialized = false;
    Size modeSize;
    std::optional<std::uint32_t> displayID;

private:
    SimVirtualDisplays *m_owner;
    Lifetime::Token m_ownerAlive;
};

namespace {

using SimObjectRef = std::shared_ptr<SimVirtualDisplays::SimObject>;

// Gives null for a null reference or an object of another implementation; callers treat both as a
// failed call.
SimObjectRef simObject(const Platform::VirtualDisplays::ObjectRef &object)
{
    return std::dynamic_pointer_cast<SimVirtualDisplays::SimObject>(object);
}

// A window of this process on the Sim desktop.
class SimVirtualDisplayPanel final : public Platform::VirtualDisplays::Panel {
public:
    SimVirtualDisplayPanel(SimVirtualDisplays &owner, SimWindow &window, Lifetime::Token ownerAlive)
        : m_owner(owner)
        , m_window(&window)
        , m_ownerAlive(std::move(ownerAlive))
    {
    }
    ~SimVirtualDisplayPanel() override { close(); }

    void setPicture(const QImage &picture) override
    {
        // A minimised window is not redrawn: its stills keep the picture it had until it is
        // restored.
        m_picture = picture;
        if (m_window && !m_window->isMinimized())
            m_window->state().picture = picture;
    }
    void orderFrontRegardless() override
    {
        // In front of every window, without activating this process or taking the focus.
        if (m_window)
            m_window->desktop().placeInFront(*m_window);
    }
    void miniaturize() override
    {
        if (m_window)
            m_window->setMinimized(true);
    }
    void deminiaturize() override
    {
        if (!m_window || !m_window->isMinimized())
            return;
        // Restored first, then given the latest picture set while it was minimised. When the owner
        // keeps pictures after a restore, the old one stays until the next setPicture().
        m_window->setMinimized(false);
        if (!keepsPicture())
            m_window->state().picture = m_picture;
    }
    bool isMiniaturized() const override { return m_window && m_window->isMinimized(); }
    Rect frame() const override
    {
        if (!m_window)
            return {};
        // The desktop counts y downwards, the panel's callers upwards. With a primary height of
        // 900, a window from y 100 to 300 is reported at y 900 - 300 = 600.
        const Rect f = m_window->frame();
        const double h = m_window->desktop().primaryHeight();
        return {f.minX(), h - f.maxY(), f.width(), f.height()};
    }
    std::uint32_t windowNumber() const override { return m_window ? m_window->windowNumber() : 0; }
    void close() override
    {
        // The pointer is cleared before the window closes, so a second close(), such as the
        // destructor's, does nothing.
        if (auto *window = std::exchange(m_window, nullptr))
            window->close();
    }

private:
    // The token must be tested first: `m_owner` is a plain reference and is no longer valid once
    // the owner has gone.
    bool keepsPicture() const { return !m_ownerAlive.expired() && m_owner.keepsPictureAfterRestore(); }

    SimVirtualDisplays &m_owner;
    SimWindow *m_window;
    Lifetime::Token m_ownerAlive;
    QImage m_picture;
};

} // namespace

SimVirtualDisplays::SimVirtualDisplays(SimDesktop &desktop, Scheduler &scheduler)
    : m_desktop(desktop)
    , m_scheduler(scheduler)
{
}

SimVirtualDisplays::~SimVirtualDisplays() = default;

void SimVirtualDisplays::setMissing(const QString &name, bool missing)
{
    if (missing)
        m_missing.insert(name);
    else
        m_missing.remove(name);
}

bool SimVirtualDisplays::hasClass(const QString &className) const
{
    // Logged before the answer is worked out, so lookups that fail are recorded too.
    m_lookups << QStringLiteral("class ") + className;
    return simKnownClasses.contains(className) && !missing(className);
}

bool SimVirtualDisplays::isObjectSubclass(const QString &className) const
{
    return hasClass(className) && !m_notObjectSubclasses.contains(className);
}

bool SimVirtualDisplays::hasInstanceMethod(const QString &className, const QString &selector) const
{
    // One set holds all missing names: "Class" for a class, "Class.selector" for an instance
    // method, "Class+selector" for a class method. A missing class hides its methods, and a known
    // class has any selector not marked missing.
    m_lookups << QStringLiteral("method %1.%2").arg(className, selector);
    return simKnownClasses.contains(className) && !missing(className)
        && !missing(className + QLatin1Char('.') + selector);
}

bool SimVirtualDisplays::hasClassMethod(const QString &className, const QString &selector) const
{
    m_lookups << QStringLiteral("classMethod %1+%2").arg(className, selector);
    return simKnownClasses.contains(className) && !missing(className)
        && !missing(className + QLatin1Char('+') + selector);
}

bool SimVirtualDisplays::respondsToSelector(const ObjectRef &object, const QString &selector) const
{
    // A null or foreign object is refused without a log entry, as there is no class name to log.
    const SimObjectRef sim = simObject(object);
    if (!sim)
        return false;
    m_lookups << QStringLiteral("responds %1.%2").arg(sim->className, selector);
    return !missing(sim->className + QLatin1Char('.') + selector);
}

// Creates an object that is ready for use, unlike allocate(), whose result still has to be
// initialised. Scripted allocation failures do not apply here.
Platform::VirtualDisplays::ObjectRef SimVirtualDisplays::makeObject(const QString &className)
{
    if (!simKnownClasses.contains(className) || missing(className))
        return nullptr;
    auto object = std::make_shared<SimObject>(className, this, m_lifetime);
    object->initialized = true;
    return object;
}

Platform::VirtualDisplays::ObjectRef SimVirtualDisplays::allocate(const QString &className)
{
    if (!simKnownClasses.contains(className) || missing(className) || m_failingAllocations.contains(className))
        return nullptr;
    return std::make_shared<SimObject>(className, this, m_lifetime);
}

Platform::VirtualDisplays::ObjectRef SimVirtualDisplays::initializeMode(const ObjectRef &allocated, std::uint32_t width,
                                                                        std::uint32_t height, double refreshRate)
{
    const SimObjectRef mode = simObject(allocated);
    // Checked before anything is written, so a failed call leaves the allocated object as it was.
    if (!mode || mode->className != simModeClass || m_modeInitFails)
        return nullptr;
    mode->initialized = true;
    mode->modeSize = Size(width, height);
    mode->values.insert(QStringLiteral("refreshRate"), refreshRate);
    // The allocated object itself is returned, so both references share one set of values.
    return mode;
}

Platform::VirtualDisplays::ObjectRef SimVirtualDisplays::initializeDisplay(const ObjectRef &allocated,
                                                                           const ObjectRef &descriptor)
{
    const SimObjectRef display = simObject(allocated);
    const SimObjectRef description = simObject(descriptor);
    // The descriptor may be of any known class; its values are what count. A failure here uses up
    // no display identifier.
    if (!display || display->className != simDisplayClass || !description || m_displayInitFails)
        return nullptr;
    auto state = std::make_shared<DisplayState>();
    state->id = m_nextDisplayID++;
    state->name = description->values.value(QStringLiteral("name")).toString();
    state->identity = {description->values.value(QStringLiteral("vendorID")).toUInt(),
                       description->values.value(QStringLiteral("productID")).toUInt(),
                       description->values.value(QStringLiteral("serialNum")).toUInt()};
    // A descriptor without pixel limits gives a display of 1280 by 800.
    const double wide = description->values.value(QStringLiteral("maxPixelsWide"), 1280).toDouble();
    const double high = description->values.value(QStringLiteral("maxPixelsHigh"), 800).toDouble();
    state->size = Size(wide, high);
    m_displays.insert(state->id, state);
    display->initialized = true;
    display->displayID = state->id;
    // The zero script changes just the value callers read. The member above keeps the real
    // identifier, which applySettings() and the destructor need.
    display->values.insert(QStringLiteral("displayID"), m_zeroDisplayID ? 0u : state->id);
    // With no delay set, nothing is scheduled and the display stays known but off the desktop.
    if (m_onlineDelay) {
        const Lifetime::Token alive = m_lifetime;
        const std::uint32_t id = state->id;
        m_scheduler.after(*m_onlineDelay, [this, alive, id] {
            // The job may run after the owner has gone; the token is a copy, so testing it does
            // not touch `this`.
            if (!alive.expired())
                bringOnline(id);
        });
    }
    return display;
}

// Takes the first mode in the list and ignores the rest. All checks come before the first write,
// so a refused call changes neither the state nor the desktop.
bool SimVirtualDisplays::applySettings(const ObjectRef &display, const ObjectRef &settings)
{
    const SimObjectRef target = simObject(display);
    const SimObjectRef with = simObject(settings);
    if (!target || !with || !target->displayID || m_applyFails)
        return false;
    const QList<QVariant> modes = with->values.value(QStringLiteral("modes")).toList();
    if (modes.isEmpty())
        return false;
    const SimObjectRef mode = simObject(modes.first().value<ObjectRef>());
    if (!mode || !mode->initialized)
        return false;
    const bool hiDPI = with->values.value(QStringLiteral("hiDPI")).toInt() != 0;
    // With hiDPI the mode counts pixels and the frame counts points: a 2560 by 1600 mode gives a
    // 1280 by 800 frame at scale 2.
    const Size size = hiDPI ? Size(mode->modeSize.width / 2, mode->modeSize.height / 2) : mode->modeSize;
    const auto state = m_displays.value(*target->displayID);
    if (!state)
        return false;
    state->size = size;
    // A display not on the desktop yet gets its size from the state when bringOnline() runs.
    if (SimDisplay *shown = m_desktop.display(state->id)) {
        shown->config().frame = Rect(shown->frame().minX(), shown->frame().minY(), size.width, size.height);
        shown->config().scale = hiDPI ? 2 : 1;
        m_desktop.noteScreensChanged();
    }
    return true;
}

void SimVirtualDisplays::setValue(const ObjectRef &object, const QString &key, const QVariant &value)
{
    if (const SimObjectRef sim = simObject(object))
        sim->values.insert(key, value);
}

QVariant SimVirtualDisplays::value(const ObjectRef &object, const QString &key) const
{
    const SimObjectRef sim = simObject(object);
    return sim ? sim->values.value(key) : QVariant();
}

Platform::VirtualDisplays::ConfigurationError
SimVirtualDisplays::beginConfiguration(std::optional<Configuration> &configuration)
{
    ++m_began;
    // The scripted error is cleared as it is read, so it fails one call and the next succeeds.
    if (const ConfigurationError error = std::exchange(m_beginError, 0)) {
        configuration.reset();
        return error;
    }
    configuration = m_nextConfiguration++;
    // Origins are collected under this number and move nothing until completeConfiguration().
    m_openConfigurations.insert(*configuration, {});
    return 0;
}

Platform::VirtualDisplays::ConfigurationError SimVirtualDisplays::configureOrigin(Configuration configuration,
                                                                                  std::uint32_t displayID,
                                                                                  std::int32_t x, std::int32_t y)
{
    // A number that was never handed out, or whose configuration is already cancelled or
    // completed, gets 1001.
    if (!m_openConfigurations.contains(configuration))
        return 1001;
    if (const ConfigurationError error = std::exchange(m_originError, 0))
        return error;
    // Setting the same display again replaces its earlier origin.
    m_openConfigurations[configuration].insert(displayID, Point{double(x), double(y)});
    return 0;
}

Platform::VirtualDisplays::ConfigurationError SimVirtualDisplays::cancelConfiguration(Configuration configuration)
{
    // Counted even when the configuration is not open and the call fails.
    ++m_cancelled;
    return m_openConfigurations.remove(configuration) ? 0 : 1001;
}

Platform::VirtualDisplays::ConfigurationError SimVirtualDisplays::completeConfiguration(Configuration configuration,
                                                                                        std::uint32_t)
{
    if (!m_openConfigurations.contains(configuration))
        return 1001;
    // Taken out before the scripted error is looked at, so a failed completion also closes the
    // configuration and drops its origins. Cancelling it afterwards gives 1001.
    const auto origins = m_openConfigurations.take(configuration);
    if (const ConfigurationError error = std::exchange(m_completeError, 0))
        return error;
    for (auto it = origins.begin(); it != origins.end(); ++it) {
        // Kept in the state for a display that comes online later. The desktop lookup is separate,
        // so displays not created here can be moved too.
        if (const auto state = m_displays.value(it.key()))
            state->origin = it.value();
        if (SimDisplay *display = m_desktop.display(it.key())) {
            const Rect f = display->frame();
            display->config().frame = Rect(it.value().x, it.value().y, f.width(), f.height());
        }
    }
    // Announced once after the loop, so listeners see the whole arrangement and not a half-moved
    // one.
    m_desktop.noteScreensChanged();
    return 0;
}

std::unique_ptr<Platform::VirtualDisplays::Panel> SimVirtualDisplays::makePanel(Rect contentRect, const QString &title)
{
    const std::int32_t pid = m_desktop.currentProcessIdentifier();
    SimApplication *own = m_desktop.application(pid);
    // The panel needs an application to belong to, so one is added under this process's identifier
    // if the desktop has none. Later panels find it again by that identifier.
    if (!own)
        own = &m_desktop.addApplication(QStringLiteral("app.vorazar.Vorazar.Dev"),
                                        {.name = QStringLiteral("Vorazar Dev"),
                                         .processIdentifier = pid,
                                         .activationPolicy = Platform::ActivationPolicy::accessory});
    const double h = m_desktop.primaryHeight();
    // The reverse of the panel's frame(): with a primary height of 900, content from y 600 to 800
    // gets its top at 900 - 800 = 100.
    const Rect frame{contentRect.minX(), h - contentRect.maxY(), contentRect.width(), contentRect.height()};
    // Added minimised and shown by orderFrontRegardless(), so that adding it takes no focus.
    SimWindow &window = own->addWindow({.title = title, .frame = frame, .subrole = QStringLiteral("AXFloatingWindow")});
    // If the new window became its application's focused window, that is undone here.
    if (own->focusedWindow() == &window)
        own->setFocusedWindow(nullptr);
    m_lastPanel = window.windowNumber();
    return std::make_unique<SimVirtualDisplayPanel>(*this, window, m_lifetime);
}

int SimVirtualDisplays::liveDisplayCount() const
{
    int count = 0;
    // Counts displays still held, shown or not, and released ones that the desktop still shows.
    for (const auto &state : m_displays)
        count += state->connected || m_desktop.display(state->id) ? 1 : 0;
    return count;
}

int SimVirtualDisplays::connectedDisplayCount() const
{
    return int(std::count_if(m_displays.begin(), m_displays.end(), [](const auto &state) { return state->connected; }));
}

void SimVirtualDisplays::bringOnline(std::uint32_t id)
{
    const auto state = m_displays.value(id);
    // The display may have been released during the delay, or be on the desktop already; adding it
    // then would be wrong or double.
    if (!state || !state->connected || m_desktop.display(id))
        return;
    // Without a configured origin the display goes to the right of the others. With displays
    // ending at x 1440 and 3360 it starts at 3360; with none right of zero it starts at 0.
    double right = 0;
    for (const SimDisplay *display : m_desktop.displayList())
        right = std::max(right, display->frame().maxX());
    const Point origin = state->origin.value_or(Point{right, 0});
    SimDisplayConfig config;
    config.frame = Rect(origin.x, origin.y, state->size.width, state->size.height);
    // Shares its identifier with the state, which is how later settings, moves and removal find
    // the desktop display.
    config.id = id;
    config.menuBarHeight = 0;
    config.scale = 1;
    config.name = state->name;
    config.identity = state->identity;
    m_desktop.keepStandInDisplay();
    m_desktop.addDisplay(config);
}

void SimVirtualDisplays::takeOffline(std::uint32_t id)
{
    // The state goes even if the display was never shown, so a bringOnline() still waiting finds
    // nothing and returns.
    m_displays.remove(id);
    if (m_desktop.display(id))
        m_desktop.removeDisplay(id);
}

void SimVirtualDisplays::released(std::uint32_t id)
{
    const auto state = m_displays.value(id);
    if (!state)
        return;
    // Takes effect at once, while the desktop display stays until the offline delay has passed. It
    // also stops a bringOnline() that is still waiting.
    state->connected = false;
    // With no offline delay set, the state and any shown display remain.
    if (!m_offlineDelay)
        return;
    const Lifetime::Token alive = m_lifetime;
    m_scheduler.after(*m_offlineDelay, [this, alive, id] {
        if (!alive.expired())
            takeOffline(id);
    });
}

} // namespace Vorazar
