#include "Platform/X11/X11LocalKeyMonitor.h"

#include "Platform/ModifierFlags.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Platform/X11/X11ModifierFlags.h"
#include "Shared/Logging.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <utility>
#include <vector>

namespace Vorazar {

using Platform::KeyEventRecord;
using Platform::KeyEventType;
using Platform::LocalKeyMonitorReference;

namespace {

// The modifier a modifier key sets; none for any other key.
std::optional<std::uint64_t> modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return ModifierFlag::shift;
    case Qt::Key_Control:
        return ModifierFlag::control;
    case Qt::Key_Alt:
        return ModifierFlag::option;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return ModifierFlag::command;
    case Qt::Key_CapsLock:
        return ModifierFlag::capsLock;
    default:
        return std::nullopt;
    }
}

} // namespace

X11LocalKeyMonitor::X11LocalKeyMonitor(const X11KeyboardLayout &layout, QObject *parent)
    : QObject(parent)
    , m_layout(layout)
{
}

X11LocalKeyMonitor::~X11LocalKeyMonitor()
{
    m_wantsKeyboard = false;
    updateGrab();
    if (QCoreApplication::instance())
        setFiltering(false);
}

void X11LocalKeyMonitor::setFiltering(bool filtering)
{
    if (filtering == m_filtering)
        return;
    m_filtering = filtering;
    QCoreApplication *application = QCoreApplication::instance();
    if (filtering) {
        application->installEventFilter(this);
        application->installNativeEventFilter(&m_grabFocusFilter);
    } else {
        application->removeEventFilter(this);
        application->removeNativeEventFilter(&m_grabFocusFilter);
        // The last key's verdict stays: a monitor replaced while it handles a key (the practice
        // desktop restarts its capture on Escape) must not hear that key's later phases again.
    }
}

bool X11LocalKeyMonitor::GrabFocusFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != QByteArrayLiteral("xcb_generic_event_t"))
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT)
        return false;
    // Same layout for both. Focus moved while grabbed (WhileGrabbed) still counts.
    const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
    return focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB;
}

LocalKeyMonitorReference X11LocalKeyMonitor::addMonitor(std::uint64_t eventMask, Handler handler)
{
    if (!handler || !QCoreApplication::instance())
        return {};
    const Platform::LocalKeyMonitorReference reference = m_monitors.add(eventMask, std::move(handler));
    setFiltering(true);
    return reference;
}

void X11LocalKeyMonitor::removeMonitor(LocalKeyMonitorReference monitor)
{
    m_monitors.remove(monitor);
    if (m_monitors.isEmpty())
        setFiltering(false);
}

bool X11LocalKeyMonitor::isApplicationActive() const
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void X11LocalKeyMonitor::setHoldsKeyboard(bool holds, std::function<void()> refused)
{
    m_wantsKeyboard = holds;
    m_refused = holds ? std::move(refused) : std::function<void()>();
    if (holds && !m_followsActivation && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_followsActivation = true;
        auto *application = static_cast<QGuiApplication *>(QCoreApplication::instance());
        connect(application, &QGuiApplication::applicationStateChanged, this, [this] { updateGrab(); });
        connect(application, &QGuiApplication::focusWindowChanged, this, [this] { updateGrab(); });
    }
    updateGrab();
}

void X11LocalKeyMonitor::updateGrab()
{
    QWindow *target = m_wantsKeyboard && isApplicationActive() ? QGuiApplication::focusWindow() : nullptr;
    if (target == m_grabWindow)
        return;
    if (m_grabWindow)
        m_grabWindow->setKeyboardGrabEnabled(false);
    m_grabWindow = nullptr;
    if (!target)
        return;
    if (target->setKeyboardGrabEnabled(true)) {
        m_grabWindow = target;
        return;
    }
    // Another client holds the keyboard: its keys never reach us, so holding ends here rather
    // than waiting on keys that cannot come.
    qCWarning(lcWindowing) << "Could not take the keyboard for the shortcut recorder";
    m_wantsKeyboard = false;
    if (const auto refused = std::exchange(m_refused, {}))
        refused();
}

bool X11LocalKeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const Seen seen{key->timestamp(), key->nativeScanCode(), type != QEvent::KeyRelease};
    // A key event is offered to the filter again for each widget it propagates to, and a press
    // comes as a shortcut override first: one verdict for all of them.
    if (m_lastSeen != seen) {
        m_lastSeen = seen;
        m_lastVerdict = judge(*key);
    }
    if (m_lastVerdict)
        return QObject::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride)
        key->accept(); // no shortcut takes it
    return true;
}

bool X11LocalKeyMonitor::judge(const QKeyEvent &event)
{
    const bool press = event.type() != QEvent::KeyRelease;
    const std::uint64_t flagsBefore = X11ModifierFlags::fromX(std::uint16_t(event.nativeModifiers()));
    KeyEventType type = KeyEventType::keyDown;
    KeyEventRecord record;
    if (const auto modifier = modifierOfKey(event.key())) {
        type = KeyEventType::flagsChanged;
        record.flags = press ? (flagsBefore | *modifier) : (flagsBefore & ~*modifier);
    } else {
        if (!press)
            type = KeyEventType::keyUp;
        const auto position = m_layout.keyCode(std::uint8_t(event.nativeScanCode()));
        if (!position)
            return true; // a key without a position: nothing can be recorded from it
        record.keyCode = *position;
        record.flags = flagsBefore;
        record.isAutorepeat = press && event.isAutoRepeat();
    }
    return m_monitors.deliver(type, record);
}

void X11AlertSound::play()
{
    if (!m_connection.isConnected())
        return;
    xcb_bell(m_connection.xcb(), 0);
    m_connection.flush();
}

} // namespace Vorazar
