/*
 * Plays a running application: it owns its windows, answers accessibility reads about itself and
 * takes the writes that change its state. Attribute names it does not handle fall through to
 * SimElement. Focus is worked out on each read from an explicit choice or, failing that, the
 * desktop's stacking order, while being active is the desktop's decision and not stored here.
 * Terminating marks the application dead and tells the desktop, but keeps its windows in memory.
 */
#include "Platform/Sim/SimApplication.h"

#include "Platform/AXNames.h"
#include "Platform/Sim/SimDesktop.h"

namespace Vorazar {

using Platform::AXError;
using Platform::AXReadResult;
namespace AXName = Platform::AXName;

namespace {

QString nameFromBundleIdentifier(const std::optional<QString> &bundleIdentifier)
{
    if (!bundleIdentifier || bundleIdentifier->isEmpty())
        return QStringLiteral("Application");
    // "com.example.editor" gives "editor", then "Editor". An identifier that ends in a dot has an
    // empty last part, which must not be indexed.
    QString last = bundleIdentifier->section(QLatin1Char('.'), -1);
    if (!last.isEmpty())
        last[0] = last[0].toUpper();
    return last;
}

} // namespace

SimApplication::SimApplication(SimDesktop &desktop, std::optional<QString> bundleIdentifier,
                               SimApplicationConfig config, std::int32_t processIdentifier)
    : SimElement(desktop, nullptr, this, SimElementConfig{.role = AXName::applicationRole})
    , m_pid(processIdentifier)
    , m_bundleIdentifier(std::move(bundleIdentifier))
    , m_state(std::move(config))
{
    if (m_state.name.isEmpty())
        m_state.name = nameFromBundleIdentifier(m_bundleIdentifier);
}

SimApplication::~SimApplication() = default;

SimWindow &SimApplication::addWindow(SimWindowConfig config)
{
    // Numbers come from the desktop, so windows of different applications draw on one sequence
    // unless the config names its own.
    if (!config.windowNumber)
        config.windowNumber = desktop().takeWindowNumber();
    const auto number = *config.windowNumber;
    m_windows.push_back(std::make_unique<SimWindow>(desktop(), *this, nullptr, std::move(config), number));
    SimWindow &window = *m_windows.back();
    desktop().placeInFront(window);
    return window;
}

// Closed windows are only left out of the list; m_windows still owns them, so pointers to them
// stay valid as long as the application exists.
QList<SimWindow *> SimApplication::windows() const
{
    QList<SimWindow *> list;
    for (const auto &window : m_windows)
        if (!window->isClosed())
            list << window.get();
    return list;
}

QList<SimElement *> SimApplication::accessibleWindows() const
{
    // Front to back, like the platform's list; windows on a Space not shown have no element
    // here, minimized ones keep theirs.
    QList<SimElement *> list;
    for (SimWindow *window : desktop().windowsFrontToBack()) {
        if (window->application() != this || window->isSheet() || !window->isAlive() || !window->state().accessible)
            continue;
        if (window->isMinimized() || window->isOnShownSpace())
            list << window;
    }
    return list;
}

SimWindow *SimApplication::focusedWindow() const
{
    // A chosen window counts only while it is alive. After that the answer falls back to the
    // stacking order, with no need to reset m_focusedWindow.
    if (m_focusedWindow && m_focusedWindow->isAlive())
        return m_focusedWindow;
    for (SimElement *element : accessibleWindows()) {
        // The cast holds because accessibleWindows() puts nothing but SimWindow objects in its
        // list. That list runs front to back, so the first unminimized window is the frontmost.
        auto *window = static_cast<SimWindow *>(element);
        if (!window->isMinimized())
            return window;
    }
    return nullptr;
}

// Falls back in two steps: the element set here while it is alive, then whatever focusedWindow()
// finds, which may be null.
SimElement *SimApplication::focusedElement() const
{
    if (m_focusedElement && m_focusedElement->isAlive())
        return m_focusedElement;
    return focusedWindow();
}

bool SimApplication::isActive() const { return desktop().frontmostApplication() == this; }

void SimApplication::activate() { desktop().activate(*this); }

void SimApplication::setHidden(bool hidden) { m_state.hidden = hidden; }

void SimApplication::terminate()
{
    if (m_terminated)
        return;
    // Set before the desktop is told, so that whoever receives its signal already sees this
    // application as terminated. The check above keeps the signal from going out twice.
    m_terminated = true;
    desktop().noteTerminated(*this);
}

Platform::RunningApplication SimApplication::runningApplication() const
{
    return {
        .processIdentifier = m_pid,
        .bundleIdentifier = m_bundleIdentifier,
        .localizedName = m_state.name,
        .bundleURL = m_state.bundleURL,
        .activationPolicy = m_state.activationPolicy,
        .isActive = isActive(),
        .isHidden = m_state.hidden,
        .isTerminated = m_terminated,
        .icon = m_state.icon,
    };
}

std::optional<AXReadResult> SimApplication::builtInAttribute(const QString &name) const
{
    if (name == AXName::role)
        return simValue(AXName::applicationRole);
    if (name == AXName::title)
        return simValue(m_state.name);
    if (name == AXName::windows)
        return simValue(simHandles(accessibleWindows()));
    // Both names give the same window; the Sim keeps no separate main window.
    if (name == AXName::focusedWindow || name == AXName::mainWindow) {
        if (SimWindow *window = focusedWindow())
            return simValue(static_cast<SimElement *>(window)->handle());
        return simError(AXError::noValue);
    }
    if (name == AXName::focusedUIElement) {
        if (SimElement *element = focusedElement())
            return simValue(element->handle());
        return simError(AXError::noValue);
    }
    if (name == AXName::frontmost)
        return simValue(isActive());
    if (name == AXName::hidden)
        return simValue(m_state.hidden);
    if (name == AXName::enhancedUserInterface)
        return simValue(m_state.enhancedUserInterface);
    if (name == AXName::menuBar) {
        // The menu bar is no field of its own but the first plain child with that role; without
        // one there is no built-in value.
        for (const auto &child : plainChildren())
            if (child->role() == AXName::menuBarRole)
                return simValue(child->handle());
        return std::nullopt;
    }
    // Answered here so that the name does not reach SimElement's handling.
    if (name == AXName::parent)
        return std::nullopt;
    return SimElement::builtInAttribute(name);
}

Platform::AXSettableResult SimApplication::attributeSettable(const QString &name) const
{
    if (name == AXName::frontmost || name == AXName::focusedWindow || name == AXName::enhancedUserInterface
        || name == AXName::hidden)
        return {AXError::success, true};
    return SimElement::attributeSettable(name);
}

// Checks the value's type before changing anything: a known attribute given the wrong type answers
// illegalArgument and leaves the state as it was. Other names go to SimElement.
Platform::AXError SimApplication::writeAttribute(const QString &name, const Platform::AXValue &value)
{
    if (name == AXName::focusedWindow) {
        const auto *element = std::get_if<Platform::AXElement>(&value);
        if (!element)
            return AXError::illegalArgument;
        // Searches this application's open windows only, so the handle of a closed window, or of
        // another application's, is refused.
        for (SimWindow *window : windows()) {
            if (static_cast<SimElement *>(window)->handle() == *element) {
                setFocusedWindow(window);
                return AXError::success;
            }
        }
        return AXError::illegalArgument;
    }
    if (const auto *flag = std::get_if<bool>(&value)) {
        if (name == AXName::frontmost) {
            // Writing false succeeds but changes nothing: the application stays frontmost until
            // another is activated or it terminates.
            if (*flag)
                activate();
            return AXError::success;
        }
        if (name == AXName::enhancedUserInterface) {
            // Logged even when the value is unchanged, so the list shows each write and not just
            // the changes.
            m_enhancedUserInterfaceWrites << *flag;
            m_state.enhancedUserInterface = *flag;
            return AXError::success;
        }
        if (name == AXName::hidden) {
            setHidden(*flag);
            return AXError::success;
        }
    }
    // Bool values for these names returned above, so what gets here has another type.
    if (name == AXName::frontmost || name == AXName::enhancedUserInterface || name == AXName::hidden)
        return AXError::illegalArgument;
    return SimElement::writeAttribute(name, value);
}

// Windows come first, front to back, followed by the plain children such as a menu bar.
QList<SimElement *> SimApplication::accessibilityChildren() const
{
    QList<SimElement *> list = accessibleWindows();
    list << SimElement::accessibilityChildren();
    return list;
}

} // namespace Vorazar
