/*
 * Keeps the simulated accessibility elements as a tree in which each element owns its children and
 * is registered with the desktop under a number. A read looks at the attributes set by name first,
 * then at the built-in ones derived from the configuration and the tree, and otherwise answers
 * attributeUnsupported; writes and the settable query build on that read. Scripted faults and
 * batch shapes are queued beside this and used up by takeFault() and takeBatchShape(); the read,
 * write and action methods here do not consult them.
 */
#include "Platform/Sim/SimElement.h"

#include "Platform/AXNames.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWindow.h"

namespace Vorazar {

using Platform::AXError;
using Platform::AXReadResult;
namespace AXName = Platform::AXName;

AXReadResult simValue(Platform::AXValue value) { return {AXError::success, std::move(value)}; }
AXReadResult simError(AXError error) { return {error, std::nullopt}; }

// Keeps the order of the elements. The list must hold no null pointers, as each element is asked
// for its handle.
Platform::AXElementList simHandles(const QList<SimElement *> &elements)
{
    Platform::AXElementList handles;
    handles.reserve(elements.size());
    for (auto *element : elements)
        handles << element->handle();
    return handles;
}

SimElement::SimElement(SimDesktop &desktop, SimElement *parent, SimApplication *application, SimElementConfig config)
    : m_desktop(desktop)
    , m_parent(parent)
    , m_application(application)
    , m_config(std::move(config))
{
    // The desktop stores this raw pointer until the destructor takes it back, so an element must
    // not outlive its desktop.
    m_id = m_desktop.registerElement(this);
}

SimElement::~SimElement() { m_desktop.unregisterElement(m_id); }

SimWindow *SimElement::window() const { return m_parent ? m_parent->window() : nullptr; }

// One stale ancestor makes the whole subtree count as dead, without marking each descendant.
bool SimElement::isAlive() const { return !m_stale && (!m_parent || m_parent->isAlive()); }

// The child takes over this element's application. It lives in its own allocation, so the returned
// reference stays valid when more children are added.
SimElement &SimElement::addChild(SimElementConfig config)
{
    // Only SimElement can reach the protected constructor.
    struct Plain : SimElement {
        Plain(SimDesktop &d, SimElement *p, SimApplication *a, SimElementConfig c)
            : SimElement(d, p, a, std::move(c))
        {
        }
    };
    m_children.push_back(std::make_unique<Plain>(m_desktop, this, m_application, std::move(config)));
    return *m_children.back();
}

void SimElement::setAttribute(const QString &name, Platform::AXValue value)
{
    m_config.attributes.insert(name, std::move(value));
}
void SimElement::removeAttribute(const QString &name) { m_config.attributes.remove(name); }

void SimElement::setSettable(const QString &name, bool settable)
{
    if (settable)
        m_settable.insert(name);
    else
        m_settable.remove(name);
}

// Setting an action again replaces its earlier handler.
void SimElement::setAction(const QString &action, std::function<AXError()> handler)
{
    m_actions.insert(action, std::move(handler));
}

SimElement &SimElement::addFault(SimFault fault)
{
    m_faults << std::move(fault);
    return *this;
}

SimElement &SimElement::failNext(SimCall call, AXError error, int times)
{
    return addFault({.call = call, .attribute = {}, .error = error, .times = times});
}

SimElement &SimElement::failAttribute(const QString &attribute, AXError error, int times)
{
    return addFault({.call = SimCall::any, .attribute = attribute, .error = error, .times = times});
}

SimElement &SimElement::setBatchShape(SimBatchShape shape, int times)
{
    m_batchShapes << std::pair{shape, times};
    return *this;
}

void SimElement::clearFaults()
{
    m_faults.clear();
    m_batchShapes.clear();
}

// Takes the first fault that matches, in the order they were added, so a later one for the same
// call waits its turn. With exactAttribute, a fault that matches but carries another attribute
// name is passed over and not used up.
std::optional<SimFault> SimElement::takeFault(SimCall call, const QString &name, bool exactAttribute)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        SimFault &fault = m_faults[i];
        if (!fault.matches(call, name) || (exactAttribute && fault.attribute != name))
            continue;
        // Copied first, because removeAt() would leave the reference dangling. A fault with times
        // 2 drops to 1 at the first take and is removed at the second; one with SimFault::always
        // stays until clearFaults().
        SimFault answer = fault;
        if (fault.times != SimFault::always && --fault.times <= 0)
            m_faults.removeAt(i);
        return answer;
    }
    return std::nullopt;
}

// Only the front shape is served. The next waits until its count runs out, so a shape with
// SimFault::always holds back those behind it until clearFaults().
std::optional<SimBatchShape> SimElement::takeBatchShape()
{
    if (m_batchShapes.isEmpty())
        return std::nullopt;
    auto &[shape, times] = m_batchShapes.front();
    const SimBatchShape answer = shape;
    if (times != SimFault::always && --times <= 0)
        m_batchShapes.removeFirst();
    return answer;
}

// An attribute set by name hides the built-in one, and removeAttribute() brings the built-in value
// back.
AXReadResult SimElement::readAttribute(const QString &name) const
{
    if (auto it = m_config.attributes.constFind(name); it != m_config.attributes.constEnd())
        return simValue(*it);
    if (auto builtIn = builtInAttribute(name))
        return *builtIn;
    return simError(AXError::attributeUnsupported);
}

// An unset subrole or title, a missing parent or a null frame falls through to the empty result,
// which readAttribute() turns into attributeUnsupported. Children always answer, with an empty
// list if there are none.
std::optional<AXReadResult> SimElement::builtInAttribute(const QString &name) const
{
    if (name == AXName::role)
        return simValue(m_config.role);
    if (name == AXName::subrole && m_config.subrole)
        return simValue(*m_config.subrole);
    if (name == AXName::title && m_config.title)
        return simValue(*m_config.title);
    if (name == AXName::parent && m_parent)
        return simValue(m_parent->handle());
    if (name == AXName::children)
        return simValue(simHandles(accessibilityChildren()));
    if (!frame().isNull()) {
        if (name == AXName::position)
            return simValue(frame().origin);
        if (name == AXName::size)
            return simValue(frame().size);
    }
    if (name == AXName::window || name == AXName::topLevelUIElement) {
        // An element inside a window names that window. The window itself, and an element outside
        // any window, gets no answer here.
        if (SimWindow *w = window(); w && w != this)
            return simValue(static_cast<const SimElement *>(w)->handle());
    }
    return std::nullopt;
}

// A name not marked settable is refused with attributeUnsupported if it cannot be read either,
// else with failure. An accepted value goes into the named attributes, where the next read finds
// it first; the configured title or frame stays as it was.
Platform::AXError SimElement::writeAttribute(const QString &name, const Platform::AXValue &value)
{
    if (!m_settable.contains(name))
        return readAttribute(name).error == AXError::attributeUnsupported ? AXError::attributeUnsupported
                                                                          : AXError::failure;
    m_config.attributes.insert(name, value);
    return AXError::success;
}

// A readable attribute that cannot be set is a success with false, not an error. The settable set
// is asked first, so a name marked settable counts even before it has a value.
Platform::AXSettableResult SimElement::attributeSettable(const QString &name) const
{
    if (m_settable.contains(name))
        return {AXError::success, true};
    if (readAttribute(name).error == AXError::attributeUnsupported)
        return {AXError::attributeUnsupported, false};
    return {AXError::success, false};
}

// The handler's result is the answer, so a test can make an action fail by returning an error from
// it.
Platform::AXError SimElement::performAction(const QString &action)
{
    if (auto it = m_actions.constFind(action); it != m_actions.constEnd())
        return (*it)();
    return AXError::actionUnsupported;
}

// Gives the children in the order they were added, as plain pointers; m_children keeps ownership.
QList<SimElement *> SimElement::accessibilityChildren() const
{
    QList<SimElement *> list;
    for (const auto &child : m_children)
        list << child.get();
    return list;
}

} // namespace Vorazar
