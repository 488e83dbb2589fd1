/*
 * Simulates one application window, or a sheet nested in another window, as an accessibility
 * element. Attribute reads come from the window's stored state. Position and size writes are
 * fitted to the size limits, recorded, and then refused, ignored, held or passed to applyFrame(),
 * which lands them at once or in timed steps on the scheduler. Held writes wait for
 * releaseHeldFrameWrites() or loseHeldFrameWrites(). Closing only marks the window and its sheets
 * as closed; focus is kept by the application and stacking by the desktop, so both are changed
 * through them.
 */
#include "Platform/Sim/SimWindow.h"

#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Shared/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vorazar {

using Platform::AXError;
using Platform::AXReadResult;
namespace AXName = Platform::AXName;

SimWindow::SimWindow(SimDesktop &desktop, SimApplication &application, SimWindow *sheetParent, SimWindowConfig config,
                     std::uint32_t windowNumber)
    : SimElement(desktop, sheetParent ? static_cast<SimElement *>(sheetParent) : &application, &application,
                 SimElementConfig{.role = config.role})
    , m_state(std::move(config))
    , m_sheetParent(sheetParent)
    , m_windowNumber(windowNumber)
{
    // A sheet copies its parent's spaces as they are now. Another window takes the configured
    // space, or else the one shown at the centre of its frame. If neither exists the list stays
    // empty, which isOnShownSpace() counts as shown.
    if (sheetParent)
        m_spaces = sheetParent->spaces();
    else if (m_state.space)
        m_spaces = {*m_state.space};
    else if (auto space = desktop.shownSpaceAt(m_state.frame.center()))
        m_spaces = {*space};
    if (m_state.closeButton) {
        m_closeButton = &addChild({.role = AXName::buttonRole, .subrole = AXName::closeButtonSubrole});
        m_closeButton->setAction(AXName::pressAction, [this] {
            close();
            return AXError::success;
        });
    }
}

SimWindow::~SimWindow() = default;

// Only minimizing touches the focus: restoring the window does not take it back.
void SimWindow::setMinimized(bool minimized)
{
    m_state.minimized = minimized;
    // A minimized window loses the focus to the application's next window.
    if (minimized && application()->focusedWindow() == this)
        application()->setFocusedWindow(nullptr);
}

SimWindow &SimWindow::addSheet(SimWindowConfig config)
{
    if (!config.windowNumber)
        config.windowNumber = desktop().takeWindowNumber();
    // Only the default window role and standard subrole are replaced; a caller that set something
    // else keeps it.
    if (config.role == AXName::windowRole)
        config.role = AXName::sheetRole;
    if (config.subrole == AXName::standardWindowSubrole)
        config.subrole = std::nullopt;
    // Copied out before the configuration is handed over by move, so the number does not depend on
    // how the arguments are evaluated.
    const auto number = *config.windowNumber;
    m_sheets.push_back(std::make_unique<SimWindow>(desktop(), *application(), this, std::move(config), number));
    SimWindow &sheet = *m_sheets.back();
    desktop().placeInFront(sheet);
    return sheet;
}

QList<SimWindow *> SimWindow::sheets() const
{
    QList<SimWindow *> list;
    // close() leaves a sheet in m_sheets, so closed ones have to be filtered out here.
    for (const auto &sheet : m_sheets)
        if (!sheet->isClosed())
            list << sheet.get();
    return list;
}

bool SimWindow::isOnShownSpace() const
{
    if (m_spaces.isEmpty())
        return true;
    return std::ranges::any_of(m_spaces, [this](std::int64_t space) { return desktop().isSpaceShown(space); });
}

bool SimWindow::isOnScreen() const
{
    if (!isAlive() || m_state.minimized || application()->isHidden() || !isOnShownSpace())
        return false;
    // A sheet is visible only if its whole chain of parents is. With a minimized parent it is off
    // screen although its own minimized flag is false.
    return !m_sheetParent || m_sheetParent->isOnScreen();
}

void SimWindow::raise()
{
    desktop().placeInFront(*this);
    // A raised sheet comes to the front but does not become the application's focused window.
    if (!m_sheetParent)
        application()->setFocusedWindow(this);
    if (desktop().raiseActivates())
        desktop().activate(*application());
}

void SimWindow::close()
{
    if (m_closed)
        return;
    // Set before the rest, so isAlive() is already false while the sheets close and the focus is
    // cleared. The check above makes a second close do nothing.
    m_closed = true;
    for (auto &sheet : m_sheets)
        sheet->close();
    if (application()->focusedWindow() == this)
        application()->setFocusedWindow(nullptr);
}

bool SimWindow::isAlive() const { return !m_closed && SimElement::isAlive(); }

// Position and size report the frame as it has landed so far, so a delayed or held write is not
// visible yet. A window without a subrole or close button answers noValue here instead of asking
// the base class.
std::optional<AXReadResult> SimWindow::builtInAttribute(const QString &name) const
{
    if (name == AXName::role)
        return simValue(m_state.role);
    if (name == AXName::subrole)
        return m_state.subrole ? simValue(*m_state.subrole) : simError(AXError::noValue);
    if (name == AXName::title)
        return simValue(m_state.title);
    if (name == AXName::position)
        return simValue(m_state.frame.origin);
    if (name == AXName::size)
        return simValue(m_state.frame.size);
    if (name == AXName::minimized)
        return simValue(m_state.minimized);
    if (name == AXName::fullScreen)
        return simValue(m_state.fullScreen);
    if (name == AXName::modal)
        return simValue(m_state.modal);
    if (name == AXName::main || name == AXName::focused)
        return simValue(application()->focusedWindow() == this);
    if (name == AXName::sheets) {
        QList<SimElement *> list;
        for (auto *sheet : sheets())
            list << sheet;
        return simValue(simHandles(list));
    }
    if (name == AXName::closeButton)
        return m_closeButton ? simValue(m_closeButton->handle()) : simError(AXError::noValue);
    return SimElement::builtInAttribute(name);
}

Platform::AXSettableResult SimWindow::attributeSettable(const QString &name) const
{
    // The same flags decide in writeAttribute() whether a position or size write is refused.
    if (name == AXName::position)
        return {AXError::success, m_state.positionSettable};
    if (name == AXName::size)
        return {AXError::success, m_state.sizeSettable};
    if (name == AXName::minimized || name == AXName::main || name == AXName::focused || name == AXName::fullScreen)
        return {AXError::success, true};
    return SimElement::attributeSettable(name);
}

// For position and size the checks run in a fixed order: settable, value type, size limits,
// record, then tiled, ignored, held or applied. A write refused by the first two is not recorded,
// while one that is later ignored or held is.
Platform::AXError SimWindow::writeAttribute(const QString &name, const Platform::AXValue &value)
{
    if (name == AXName::position || name == AXName::size) {
        const bool isPosition = name == AXName::position;
        if (!(isPosition ? m_state.positionSettable : m_state.sizeSettable))
            return AXError::failure;
        Rect target = m_state.frame;
        if (isPosition) {
            const auto *point = std::get_if<Point>(&value);
            if (!point)
                return AXError::illegalArgument;
            target.origin = *point;
        } else {
            const auto *size = std::get_if<Size>(&value);
            if (!size)
                return AXError::illegalArgument;
            target.size = *size;
        }
        target = acceptedFrame(target);
        m_frameWrites << target;
        // The window manager tiles the window again, within no settle time.
        if (m_state.heldInTile)
            return AXError::cannotComplete;
        // Reports success although the frame stays as it was, so a caller finds out only by
        // reading it back.
        if (m_state.ignoresFrameWrites)
            return AXError::success;
        // NaN marks the component that was not written, and applyFrame() leaves that one alone.
        const Rect change = isPosition ? Rect{target.origin, Size{std::nan(""), std::nan("")}}
                                       : Rect{Point{std::nan(""), std::nan("")}, target.size};
        if (m_state.holdsFrameWrites) {
            // As an X11 request: a size carries the newest position asked, the move's own. None is
            // sent for the frame the window already has while nothing is held, which answers at
            // once; behind a held request it is held too, and carried out in its turn.
            const Rect request = isPosition ? target : Rect{m_heldPosition.value_or(m_state.frame.origin), target.size};
            // Example: a window at (0, 0) sized 800 by 600 is asked to move to (100, 50), which is
            // held. A size of 900 by 600 is then held with origin (100, 50). A later move back to
            // (0, 0) is held as well, although the window is still there, because it must undo the
            // first move in its turn.
            if (request == m_state.frame && m_heldFrameWrites.isEmpty())
                return AXError::success;
            if (isPosition)
                m_heldPosition = target.origin;
            m_heldFrameWrites << (isPosition ? change : request);
            // The caller gets an error, yet the request can still land later through
            // releaseHeldFrameWrites().
            return AXError::cannotComplete;
        }
        applyFrame(change);
        return AXError::success;
    }
    if (const auto *flag = std::get_if<bool>(&value)) {
        if (name == AXName::minimized) {
            setMinimized(*flag);
            return AXError::success;
        }
        if (name == AXName::fullScreen) {
            m_state.fullScreen = *flag;
            return AXError::success;
        }
        if (name == AXName::main || name == AXName::focused) {
            // Writing false, or writing to a sheet, succeeds without moving the focus.
            if (*flag && !m_sheetParent)
                application()->setFocusedWindow(this);
            return AXError::success;
        }
    }
    return SimElement::writeAttribute(name, value);
}

qsizetype SimWindow::releaseHeldFrameWrites()
{
    const auto serving = desktop().serve();
    m_state.holdsFrameWrites = false;
    m_heldPosition.reset();
    // Emptied before anything is applied. The changes then go through applyFrame() in the order
    // they were asked, still subject to its latency and steps.
    const QList<Rect> held = std::exchange(m_heldFrameWrites, {});
    for (const Rect &change : held)
        applyFrame(change);
    return held.size();
}

qsizetype SimWindow::loseHeldFrameWrites()
{
    // Ends the hold as releaseHeldFrameWrites() does, but drops the requests and leaves the frame
    // untouched. The result is the number dropped.
    m_state.holdsFrameWrites = false;
    m_heldPosition.reset();
    return std::exchange(m_heldFrameWrites, {}).size();
}

Platform::AXError SimWindow::performAction(const QString &action)
{
    if (action == AXName::raiseAction) {
        raise();
        return AXError::success;
    }
    return SimElement::performAction(action);
}

QList<SimElement *> SimWindow::accessibilityChildren() const
{
    QList<SimElement *> list = SimElement::accessibilityChildren();
    for (auto *sheet : sheets())
        list << sheet;
    return list;
}

Rect SimWindow::acceptedFrame(Rect requested) const
{
    // Clamps first, then rounds down to a whole number of steps counted from the minimum, not from
    // zero. With minimum 100, maximum 1000 and step 40, a request for 190 gives 180, and 1200 is
    // clamped to 1000 and gives 980. std::clamp needs the minimum to be no larger than the
    // maximum.
    auto fit = [](double value, double minimum, double maximum, double step) {
        value = std::clamp(value, minimum, maximum);
        if (step > 0)
            value = minimum + std::floor((value - minimum) / step) * step;
        return value;
    };
    requested.size.width =
        fit(requested.size.width, m_state.minimumSize.width, m_state.maximumSize.width, m_state.sizeIncrement.width);
    requested.size.height = fit(requested.size.height, m_state.minimumSize.height, m_state.maximumSize.height,
                                m_state.sizeIncrement.height);
    return requested;
}

std::optional<Size> SimWindow::steppedSize(Size requested) const
{
    // An increment on one axis is enough for an answer; the other axis is then only clamped.
    if (!(m_state.sizeIncrement.width > 0) && !(m_state.sizeIncrement.height > 0))
        return std::nullopt;
    return acceptedFrame({m_state.frame.origin, requested}).size;
}

// `change` carries the written component; the other one is NaN and stays as it is when the
// change lands, so a lagging position write does not undo a size write made after it.
void SimWindow::applyFrame(Rect change)
{
    // Moves each number the given fraction of the way: from 100 to 200 at 0.5 gives 150. A NaN
    // target keeps the old number.
    auto land = [](Rect frame, Rect change, double fraction) {
        auto mix = [fraction](double from, double to) { return std::isnan(to) ? from : from + (to - from) * fraction; };
        return Rect{mix(frame.origin.x, change.origin.x), mix(frame.origin.y, change.origin.y),
                    mix(frame.size.width, change.size.width), mix(frame.size.height, change.size.height)};
    };
    Scheduler *scheduler = desktop().scheduler();
    const int steps = std::max(1, m_state.writeSteps);
    // Without a scheduler, or with one step and no latency, the change has landed when the call
    // returns.
    if (!scheduler || (m_state.writeLatency <= 0 && steps == 1)) {
        m_state.frame = land(m_state.frame, change, 1);
        return;
    }
    // Every step is worked out from this one starting frame. Moving x from 0 to 300 in 3 steps,
    // with latency 0.1 and interval 0.05, lands 100 after 0.1, 200 after 0.15 and 300 after 0.2
    // seconds.
    const Rect start = m_state.frame;
    QList<std::pair<double, Rect>> landings;
    for (int i = 1; i <= steps; ++i) {
        const Rect step = land(start, change, double(i) / steps);
        // Each step writes only the written component; NaN leaves the other one alone.
        const Rect stepChange{std::isnan(change.origin.x) ? Point{std::nan(""), std::nan("")} : step.origin,
                              std::isnan(change.size.width) ? Size{std::nan(""), std::nan("")} : step.size};
        landings.append({m_state.writeLatency + (i - 1) * m_state.writeStepInterval, stepChange});
    }
    // The lambdas hold a plain pointer to the window and check only the desktop's lifetime, so a
    // window must stay allocated as long as its desktop. The check is repeated in each timer
    // because the desktop can go between scheduling and landing.
    desktop().onSchedulerThread([this, scheduler, landings, land, weak = desktop().lifetime()] {
        if (weak.expired())
            return;
        for (const auto &[delay, stepChange] : landings)
            scheduler->after(delay, [this, stepChange, land, weak] {
                if (weak.expired())
                    return;
                const auto serving = desktop().serve();
                // A window closed in the meantime keeps its last frame. The fraction is 1 because
                // the step is already interpolated, and it is laid over the current frame, not the
                // starting one.
                if (isAlive())
                    m_state.frame = land(m_state.frame, stepChange, 1);
            });
    });
}

} // namespace Vorazar
