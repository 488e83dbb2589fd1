#pragma once

#include "Platform/Accessibility.h"
#include "Platform/Sim/SimFault.h"
#include "Shared/Geometry.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Vorazar {

class SimApplication;
class SimDesktop;
class SimWindow;

// A plain element inside a window or an application: a button, a group, a menu bar.
struct SimElementConfig {
    QString role = QStringLiteral("AXGroup");
    std::optional<QString> subrole;
    std::optional<QString> title;
    // Accessibility space; null: the element has no position or size (and is never hit).
    Rect frame = Rect::null();
    QHash<QString, Platform::AXValue> attributes;
};

// One node of the Sim's accessibility tree. Windows, applications and the system-wide element
// derive from it; plain elements are made with addChild().
//
// An element answers its built-in attributes (role, parent, children, ...) plus any set with
// setAttribute(), which win over a built-in one of the same name. Faults script failures of
// single calls (see SimFault).
class SimElement {
public:
    SimElement(const SimElement &) = delete;
    SimElement &operator=(const SimElement &) = delete;
    virtual ~SimElement();

    Platform::AXElement handle() const { return {m_id}; }
    SimDesktop &desktop() const { return m_desktop; }
    SimElement *parent() const { return m_parent; }
    // The application the element belongs to; null for the system-wide element.
    SimApplication *application() const { return m_application; }
    // The nearest window at or above this element.
    virtual SimWindow *window() const;
    // False once the element's window closed, its application quit or it (or a parent) went
    // stale; calls on a dead element answer invalidUIElement.
    virtual bool isAlive() const;
    // A stale element stays in the tree but answers like one its application has replaced.
    void setStale(bool stale) { m_stale = stale; }

    virtual QString role() const { return m_config.role; }
    SimElementConfig &config() { return m_config; }
    const SimElementConfig &config() const { return m_config; }

    SimElement &addChild(SimElementConfig config);
    const std::vector<std::unique_ptr<SimElement>> &plainChildren() const { return m_children; }

    void setAttribute(const QString &name, Platform::AXValue value);
    void removeAttribute(const QString &name);
    void setSettable(const QString &name, bool settable);
    // An action handler; the built-in actions of windows and buttons need none.
    void setAction(const QString &action, std::function<Platform::AXError()> handler);

    // Scripted failures.
    SimElement &addFault(SimFault fault);
    // The next call of this kind fails as a whole.
    SimElement &failNext(SimCall call, Platform::AXError error, int times = 1);
    // Reads of one attribute fail, in single reads and in batch slots alike.
    SimElement &failAttribute(const QString &attribute, Platform::AXError error, int times = SimFault::always);
    // The next batch reads deliver a malformed list.
    SimElement &setBatchShape(SimBatchShape shape, int times = 1);
    void clearFaults();

    // The element's answers, without faults or permission checks (SimAccessibility adds them).
    Platform::AXReadResult readAttribute(const QString &name) const;
    virtual Platform::AXError writeAttribute(const QString &name, const Platform::AXValue &value);
    virtual Platform::AXSettableResult attributeSettable(const QString &name) const;
    virtual Platform::AXError performAction(const QString &action);
    // The children as the "AXChildren" attribute lists them.
    virtual QList<SimElement *> accessibilityChildren() const;
    // Accessibility space; null when the element has no frame.
    virtual Rect frame() const { return m_config.frame; }

    // Takes the first matching fault, using it up. An empty name asks for a fault of the whole
    // call; with exactAttribute only faults naming this very attribute match (batch slots).
    std::optional<SimFault> takeFault(SimCall call, const QString &name, bool exactAttribute = false);
    std::optional<SimBatchShape> takeBatchShape();

protected:
    SimElement(SimDesktop &desktop, SimElement *parent, SimApplication *application, SimElementConfig config);

    // The value of a built-in attribute; absent when the element has no such attribute.
    virtual std::optional<Platform::AXReadResult> builtInAttribute(const QString &name) const;

private:
    SimDesktop &m_desktop;
    SimElement *m_parent = nullptr;
    SimApplication *m_application = nullptr;
    std::uint64_t m_id = 0;
    SimElementConfig m_config;
    std::vector<std::unique_ptr<SimElement>> m_children;
    QSet<QString> m_settable;
    QHash<QString, std::function<Platform::AXError()>> m_actions;
    QList<SimFault> m_faults;
    QList<std::pair<SimBatchShape, int>> m_batchShapes;
    bool m_stale = false;
};

// Helpers for answers.
Platform::AXReadResult simValue(Platform::AXValue value);
Platform::AXReadResult simError(Platform::AXError error);
Platform::AXElementList simHandles(const QList<SimElement *> &elements);

} // namespace Vorazar
