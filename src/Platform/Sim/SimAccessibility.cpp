/*
 * Answers accessibility calls from a simulated desktop. The usual path resolves the handle to a
 * live element, lets a waiting fault take the place of the answer, otherwise asks the element
 * itself, and then records the call with its final error on the desktop. Faults and batch shapes
 * are looked for on the element first and then on its application. The desktop behind m_desktop
 * holds the state these calls share: trust, elements, window order and the window manager's move.
 */
#include "Platform/Sim/SimAccessibility.h"

#include "Platform/AXNames.h"
#include "Platform/Sim/SimDesktop.h"

namespace Vorazar {

using Platform::AXError;
namespace AXName = Platform::AXName;

QString toString(SimCall call)
{
    switch (call) {
    case SimCall::any:
        return QStringLiteral("any");
    case SimCall::read:
        return QStringLiteral("read");
    case SimCall::batchRead:
        return QStringLiteral("batchRead");
    case SimCall::write:
        return QStringLiteral("write");
    case SimCall::settable:
        return QStringLiteral("settable");
    case SimCall::action:
        return QStringLiteral("action");
    case SimCall::windowNumber:
        return QStringLiteral("windowNumber");
    case SimCall::hitTest:
        return QStringLiteral("hitTest");
    }
    return QString();
}

QString toString(SimBatchShape shape)
{
    switch (shape) {
    case SimBatchShape::complete:
        return QStringLiteral("complete");
    case SimBatchShape::missingLast:
        return QStringLiteral("missingLast");
    case SimBatchShape::notAList:
        return QStringLiteral("notAList");
    }
    return QString();
}

// Trust is checked before the handle, so an untrusted desktop answers apiDisabled even for a dead
// element. The out pointer is cleared first and set only on success, so callers may dereference it
// only after comparing the result with success.
AXError SimAccessibility::resolve(Platform::AXElement handle, SimElement *&element) const
{
    element = nullptr;
    if (!m_desktop.isAccessibilityTrusted())
        return AXError::apiDisabled;
    SimElement *found = m_desktop.element(handle);
    if (!found || !found->isAlive())
        return AXError::invalidUIElement;
    element = found;
    return AXError::success;
}

// A fault on the element wins, and its application is then not asked, so a fault there stays in
// place for a later call. The method can be const although a fault is taken, because the change
// happens in the element and not in this object.
std::optional<SimFault> SimAccessibility::takeFault(SimElement &element, SimCall call, const QString &name,
                                                    bool exactAttribute) const
{
    if (auto fault = element.takeFault(call, name, exactAttribute))
        return fault;
    SimApplication *application = element.application();
    // An application element may be its own application; without the second test it would be asked
    // twice in one call.
    if (application && application != &element)
        return application->takeFault(call, name, exactAttribute);
    return std::nullopt;
}

void SimAccessibility::log(SimCall call, Platform::AXElement element, QStringList names, AXError error)
{
    m_desktop.record({call, element, std::move(names), error});
}

bool SimAccessibility::isProcessTrusted()
{
    // Kept in a named local so that it lasts until the method returns; a discarded result would be
    // destroyed before the next statement runs. The other methods that call serve() hold it the
    // same way.
    const auto serving = m_desktop.serve();
    return m_desktop.isAccessibilityTrusted();
}

Platform::AXElement SimAccessibility::systemWideElement()
{
    const auto serving = m_desktop.serve();
    return m_desktop.systemWide().handle();
}

Platform::AXElement SimAccessibility::applicationElement(std::int32_t processIdentifier)
{
    const auto serving = m_desktop.serve();
    return m_desktop.applicationElement(processIdentifier);
}

// Looks the element up directly and not through resolve(), so the answer does not depend on trust.
// It takes no fault and records nothing. A dead element and one without an application both give
// no value.
std::optional<std::int32_t> SimAccessibility::processIdentifier(Platform::AXElement handle)
{
    const auto serving = m_desktop.serve();
    SimElement *element = m_desktop.element(handle);
    if (!element || !element->isAlive() || !element->application())
        return std::nullopt;
    return element->application()->processIdentifier();
}

Platform::AXReadResult SimAccessibility::copyAttributeValue(Platform::AXElement handle, const QString &attribute)
{
    const auto serving = m_desktop.serve();
    SimElement *element = nullptr;
    Platform::AXReadResult result;
    if (const AXError error = resolve(handle, element); error != AXError::success)
        result = {error, std::nullopt};
    else if (auto fault = takeFault(*element, SimCall::read, attribute))
        result = {fault->error, std::nullopt};
    else
        result = element->readAttribute(attribute);
    // Recorded once the answer is settled, so refused and faulted reads appear too, with the very
    // error the caller receives.
    log(SimCall::read, handle, {attribute}, result.error);
    return result;
}

// Faults act at two levels: one taken for the whole batch replaces the list with an error, while
// one taken for a single attribute fills only that attribute's slot. Slot errors leave the overall
// result at success, and that is also what gets recorded.
Platform::AXBatchResult SimAccessibility::copyMultipleAttributeValues(Platform::AXElement handle,
                                                                      const QStringList &attributes)
{
    const auto serving = m_desktop.serve();
    SimElement *element = nullptr;
    Platform::AXBatchResult result;
    if (const AXError error = resolve(handle, element); error != AXError::success) {
        result = {error, std::nullopt};
    } else if (auto fault = takeFault(*element, SimCall::batchRead, QString())) {
        result = {fault->error, std::nullopt};
    } else {
        QList<Platform::AXValue> values;
        // Every name adds exactly one value, in order, so slot i answers attributes[i]. If the
        // second of three names fails, the list holds a value, an error and a value.
        for (const QString &name : attributes) {
            if (auto slotFault = takeFault(*element, SimCall::batchRead, name, true)) {
                values << slotFault->error;
                continue;
            }
            const Platform::AXReadResult read = element->readAttribute(name);
            if (read.error != AXError::success)
                values << read.error;
            else
                values << read.value.value_or(Platform::AXNull{});
        }
        // The shape is taken only here, after the handle and whole-batch checks, so a batch that
        // fails earlier leaves it for the next one.
        std::optional<SimBatchShape> shape = element->takeBatchShape();
        if (!shape && element->application() && element->application() != element)
            shape = element->application()->takeBatchShape();
        // notAList gives success with no list at all, and the test further down keeps that result
        // from being overwritten. missingLast turns three answers into two; an empty batch has
        // nothing to remove and stays an empty list.
        if (shape == SimBatchShape::notAList)
            result = {AXError::success, std::nullopt};
        else if (shape == SimBatchShape::missingLast && !values.isEmpty())
            values.removeLast();
        if (shape != SimBatchShape::notAList)
            result = {AXError::success, std::move(values)};
    }
    log(SimCall::batchRead, handle, attributes, result.error);
    return result;
}

AXError SimAccessibility::setAttributeValue(Platform::AXElement handle, const QString &attribute,
                                            const Platform::AXValue &value)
{
    const auto serving = m_desktop.serve();
    SimElement *element = nullptr;
    AXError error = resolve(handle, element);
    if (error == AXError::success) {
        // A fault is returned in place of the write, so the element keeps its old value.
        if (auto fault = takeFault(*element, SimCall::write, attribute))
            error = fault->error;
        else
            error = element->writeAttribute(attribute, value);
    }
    log(SimCall::write, handle, {attribute}, error);
    return error;
}

Platform::AXSettableResult SimAccessibility::isAttributeSettable(Platform::AXElement handle, const QString &attribute)
{
    const auto serving = m_desktop.serve();
    SimElement *element = nullptr;
    Platform::AXSettableResult result;
    // Any failure comes with settable false, so the flag means something only when the error is
    // success.
    if (const AXError error = resolve(handle, element); error != AXError::success)
        result = {error, false};
    else if (auto fault = takeFault(*element, SimCall::settable, attribute))
        result = {fault->error, false};
    else
        result = element->attributeSettable(attribute);
    log(SimCall::settable, handle, {attribute}, result.error);
    return result;
}

AXError SimAccessibility::performAction(Platform::AXElement handle, const QString &action)
{
    const auto serving = m_desktop.serve();
    SimElement *element = nullptr;
    AXError error = resolve(handle, element);
    if (error == AXError::success) {
        // As with writes, a faulted action never reaches the element.
        if (auto fault = takeFault(*element, SimCall::action, action))
            error = fault->error;
        else
            error = element->performAction(action);
    }
    log(SimCall::action, handle, {action}, error);
    return error;
}

namespace {

// The deepest element with a frame that holds the point, searching children first.
SimElement *deepestAt(SimElement &element, Point point)
{
    // The first child in list order that yields a hit wins. Windows among the children are
    // skipped, since the caller walks the desktop's windows itself; the window the search starts
    // from is not affected by that test.
    for (SimElement *child : element.accessibilityChildren()) {
        if (!child->isAlive() || dynamic_cast<SimWindow *>(child))
            continue;
        if (SimElement *hit = deepestAt(*child, point))
            return hit;
    }
    // Tested after the children, so a group without a frame can still lead to a button inside it.
    // Where no child is hit, such a group gives null and the search goes on with its next sibling.
    const Rect frame = element.frame();
    return !frame.isNull() && frame.contains(point) ? &element : nullptr;
}

} // namespace

// Only the system-wide element or an application may be asked; any other element gives
// illegalArgument. The first on-screen window from the front that holds the point decides the
// answer, and windows behind it are not looked at.
Platform::AXElementResult SimAccessibility::copyElementAtPosition(Platform::AXElement handle, Point point)
{
    const auto serving = m_desktop.serve();
    SimElement *element = nullptr;
    Platform::AXElementResult result;
    if (const AXError error = resolve(handle, element); error != AXError::success) {
        result = {error, std::nullopt};
    } else if (auto fault = takeFault(*element, SimCall::hitTest, QString())) {
        result = {fault->error, std::nullopt};
    } else if (element != &m_desktop.systemWide() && element != element->application()) {
        result = {AXError::illegalArgument, std::nullopt};
    } else {
        // Stands as the answer when no on-screen window holds the point, and when the loop stops
        // at a window of an application other than the one asked.
        result = {AXError::noValue, std::nullopt};
        for (SimWindow *window : m_desktop.windowsFrontToBack()) {
            if (!window->isOnScreen() || !window->frame().contains(point))
                continue;
            if (element != &m_desktop.systemWide() && window->application() != element)
                break; // another application's window covers the point
            SimElement *hit = deepestAt(*window, point);
            result = {AXError::success, (hit ? hit : window)->handle()};
            break;
        }
    }
    log(SimCall::hitTest, handle, {}, result.error);
    return result;
}

// The timeout value itself is ignored; the call only reports whether the handle resolves, and it
// is not recorded.
AXError SimAccessibility::setMessagingTimeout(Platform::AXElement handle, float)
{
    const auto serving = m_desktop.serve();
    SimElement *element = nullptr;
    return resolve(handle, element);
}

// An empty optional means the desktop offers no such lookup; this is settled before the handle is
// looked at, and nothing is recorded. Failures of the lookup itself come back inside the result,
// with number 0.
std::optional<Platform::AXWindowNumberResult> SimAccessibility::windowNumber(Platform::AXElement handle)
{
    const auto serving = m_desktop.serve();
    if (!m_desktop.isWindowNumberLookupAvailable())
        return std::nullopt;
    SimElement *element = nullptr;
    Platform::AXWindowNumberResult result;
    if (const AXError error = resolve(handle, element); error != AXError::success) {
        result = {error, 0};
    } else if (auto fault = takeFault(*element, SimCall::windowNumber, QString())) {
        result = {fault->error, 0};
    } else if (auto *window = dynamic_cast<SimWindow *>(element)) {
        // A window that does not expose its number answers success with 0, so callers must check
        // the number as well as the error.
        result = {AXError::success, window->state().exposesWindowNumber ? window->windowNumber() : 0};
    } else {
        result = {AXError::illegalArgument, 0};
    }
    log(SimCall::windowNumber, handle, {}, result.error);
    return result;
}

// Empty for a handle that does not resolve, for an element that is not a window, and when
// steppedSize() itself gives nothing; the caller cannot tell these apart.
std::optional<Size> SimAccessibility::roundedWindowSize(Platform::AXElement handle, Size size)
{
    const auto serving = m_desktop.serve();
    SimElement *element = nullptr;
    if (resolve(handle, element) != AXError::success)
        return std::nullopt;
    const auto *window = dynamic_cast<SimWindow *>(element);
    return window ? window->steppedSize(size) : std::nullopt;
}

// Every case without a held window answers free, a failed resolve included. holdsFrameWrites
// counts only once heldInTile is set: both give unanswered, heldInTile alone gives held.
Platform::TileHold SimAccessibility::holdsInTile(Platform::AXElement handle)
{
    using Hold = Platform::TileHold;
    SimElement *element = nullptr;
    if (resolve(handle, element) != AXError::success)
        return Hold::free;
    const auto *window = dynamic_cast<SimWindow *>(element);
    if (!window || !window->state().heldInTile)
        return Hold::free;
    return window->state().holdsFrameWrites ? Hold::unanswered : Hold::held;
}

// Works on the one windowManagerMove() of the desktop, which resumeInteractiveMove() uses too. A
// handle that does not resolve to a window answers none and leaves the move alone.
Platform::InteractiveMoveEnd SimAccessibility::cancelInteractiveMove(Platform::AXElement handle)
{
    const auto serving = m_desktop.serve();
    SimElement *element = nullptr;
    if (resolve(handle, element) != AXError::success)
        return Platform::InteractiveMoveEnd::none;
    auto *window = dynamic_cast<SimWindow *>(element);
    return window ? m_desktop.windowManagerMove().cancel(*window) : Platform::InteractiveMoveEnd::none;
}

// Returns nothing, so a handle that fails to resolve or is not a window is passed over without a
// sign to the caller.
void SimAccessibility::resumeInteractiveMove(Platform::AXElement handle, Point pointer)
{
    const auto serving = m_desktop.serve();
    SimElement *element = nullptr;
    if (resolve(handle, element) != AXError::success)
        return;
    if (auto *window = dynamic_cast<SimWindow *>(element))
        m_desktop.windowManagerMove().resume(*window, pointer);
}

} // namespace Vorazar
