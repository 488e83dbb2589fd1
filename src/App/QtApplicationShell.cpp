/*
 * Presents a Qt process as an application with windows, an activation policy and a quit question.
 * Between start() and stop() an event filter on the application object turns Qt events into posts
 * on the notification centre; listing windows and terminating work without it. Window wrappers are
 * made on demand, cached by widget address and dropped when the widget is destroyed. Quitting runs
 * through terminate(), which asks the delegate, and finishTermination(), which acts on an answer
 * given at once or later.
 */
#include "App/QtApplicationShell.h"

#include "App/AppDelegate.h"
#include "Shared/ApplicationNotifications.h"
#include "Shared/Interface/PanelWindowMark.h"
#include "Shared/NotificationCenter.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace Vorazar {

namespace {

// Widgets exist only under a QApplication; a core application has no windows to list.
bool hasWidgets() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

} // namespace

// One top-level widget as the controller's window policies see it.
class QtApplicationShell::Window final : public ApplicationWindow {
public:
    explicit Window(QWidget &widget)
        : m_widget(&widget)
    {
    }

    bool isTitled() const override { return m_widget && QtApplicationShell::isTitledWidget(*m_widget); }
    bool isPanel() const override { return m_widget && QtApplicationShell::isPanelWidget(*m_widget); }
    // Qt counts a minimized window as visible, so that state is taken out here and reported by
    // isMiniaturized alone.
    bool isVisible() const override { return m_widget && m_widget->isVisible() && !m_widget->isMinimized(); }
    bool isMiniaturized() const override { return m_widget && m_widget->isMinimized(); }
    void orderOut() override
    {
        if (m_widget)
            m_widget->hide();
    }
    void makeKeyAndOrderFront() override
    {
        if (!m_widget)
            return;
        // show() would leave a minimized window minimized; showNormal() restores it first.
        if (m_widget->isMinimized())
            m_widget->showNormal();
        else
            m_widget->show();
        m_widget->raise();
        m_widget->activateWindow();
    }

private:
    // Becomes null when the widget is destroyed, so a wrapper still held then answers false and
    // does nothing.
    QPointer<QWidget> m_widget;
};

QtApplicationShell::QtApplicationShell(NotificationCenter &notifications, AppDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_notifications(notifications)
    , m_delegate(delegate)
    , m_activationPolicy(Platform::ActivationPolicy::regular)
{
}

QtApplicationShell::~QtApplicationShell() { stop(); }

void QtApplicationShell::start()
{
    // Without an application object m_started stays false, so a later call can still install the
    // filter.
    if (m_started || !QCoreApplication::instance())
        return;
    m_started = true;
    // The application may be active already: its resignation is news all the same.
    m_wasActive = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QGuiApplication::applicationState() == Qt::ApplicationActive;
    QCoreApplication::instance()->installEventFilter(this);
}

void QtApplicationShell::stop()
{
    if (!m_started)
        return;
    m_started = false;
    // The application object may already be gone when the destructor calls this.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void QtApplicationShell::setActivationPolicy(Platform::ActivationPolicy policy)
{
    // Only real changes are counted: setting regular on a new shell leaves the counter at 0.
    if (policy == m_activationPolicy)
        return;
    m_activationPolicy = policy;
    ++m_activationPolicyChanges;
}

bool QtApplicationShell::isPanelWidget(const QWidget &widget)
{
    // Tested first, because a marked widget is a panel even when its type and frame are those of a
    // normal window.
    if (PanelWindowMark::isMarked(widget))
        return true;
    const Qt::WindowFlags flags = widget.windowFlags();
    // The type values share bits (Qt::Tool contains those of Qt::Dialog), so the whole type is
    // compared instead of testing single flags.
    switch (widget.windowType()) {
    case Qt::Tool:
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Drawer:
    case Qt::Sheet:
        return true;
    default:
        break;
    }
    return flags.testFlag(Qt::FramelessWindowHint) || flags.testFlag(Qt::X11BypassWindowManagerHint)
        || flags.testFlag(Qt::BypassWindowManagerHint);
}

// Rejects the same mark and the same three flags that isPanelWidget accepts, so no widget is both
// titled and a panel. Keep the two in step.
bool QtApplicationShell::isTitledWidget(const QWidget &widget)
{
    if (!widget.isWindow())
        return false;
    const Qt::WindowType type = widget.windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    const Qt::WindowFlags flags = widget.windowFlags();
    return !flags.testFlag(Qt::FramelessWindowHint) && !flags.testFlag(Qt::X11BypassWindowManagerHint)
        && !flags.testFlag(Qt::BypassWindowManagerHint) && !PanelWindowMark::isMarked(widget);
}

ApplicationWindow *QtApplicationShell::window(QWidget *widget) const
{
    // A widget only ever rendered into an image (an overlay's offscreen content) is no window.
    if (!widget || !widget->isWindow() || widget->testAttribute(Qt::WA_DontShowOnScreen))
        return nullptr;
    // The same widget gives the same wrapper while it lives, so callers may compare pointers. The
    // map owns the wrapper; the returned pointer must not be deleted.
    auto found = m_windows.find(widget);
    if (found != m_windows.end())
        return found->second.get();
    auto made = std::make_unique<Window>(*widget);
    Window *result = made.get();
    m_windows.emplace(widget, std::move(made));
    // A widget address may be reused after it is destroyed: forget the wrapper with the widget.
    connect(widget, &QObject::destroyed, this, [this, widget] { m_windows.erase(widget); });
    return result;
}

QList<ApplicationWindow *> QtApplicationShell::windows() const
{
    QList<ApplicationWindow *> result;
    if (!hasWidgets())
        return result;
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (QWidget *widget : topLevels) {
        if (ApplicationWindow *wrapped = window(widget))
            result << wrapped;
    }
    return result;
}

void QtApplicationShell::activateIgnoringOtherApps()
{
    // The window that is shown next takes the focus; raise whichever titled window shows now.
    if (!hasWidgets())
        return;
    if (QWidget *active = QApplication::activeWindow()) {
        active->raise();
        active->activateWindow();
    }
}

// Installed on the application object, so it sees the events of all objects in the main thread,
// each before its receiver does; hence the checks of what `watched` is.
bool QtApplicationShell::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    // Posted before the widget handles the event, so it may still refuse to close.
    case QEvent::Close:
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow())
            m_notifications.post(ApplicationNotifications::windowWillClose, widget);
        break;
    case QEvent::WindowActivate:
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow())
            m_notifications.post(ApplicationNotifications::windowDidBecomeKey, widget);
        break;
    case QEvent::ActionAdded:
    case QEvent::ActionChanged:
    case QEvent::ActionRemoved:
        if (qobject_cast<QMenu *>(watched) || qobject_cast<QMenuBar *>(watched))
            m_notifications.post(ApplicationNotifications::menuDidChangeItem, watched);
        break;
    case QEvent::ApplicationStateChange:
        if (watched == QCoreApplication::instance() && hasWidgets()) {
            const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
            if (active)
                m_notifications.post(ApplicationNotifications::didBecomeActive, this);
            else if (m_wasActive)
                m_notifications.post(ApplicationNotifications::didResignActive, this);
            // Going from active to inactive posts one resignation; a further change from inactive
            // to hidden posts none, as this is false by then.
            m_wasActive = active;
        }
        break;
    default:
        break;
    }
    // The base class returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

void QtApplicationShell::terminate()
{
    if (!m_delegate) {
        finishTermination(true);
        return;
    }
    // A second call while a reply is pending keeps the one subscription but asks the delegate
    // again.
    if (!m_waitingForTerminationReply) {
        // Subscribed before asking: the reply may come before the question returns.
        m_waitingForTerminationReply = true;
        m_terminationReply = m_delegate->replyToApplicationShouldTerminate.connect(
            [this](const bool &proceed) { finishTermination(proceed); });
    }
    switch (m_delegate->applicationShouldTerminate()) {
    case AppDelegate::TerminateReply::terminateNow:
        finishTermination(true);
        break;
    case AppDelegate::TerminateReply::terminateCancel:
        // Dropped so that a late reply cannot quit after the cancel.
        m_terminationReply.cancel();
        m_waitingForTerminationReply = false;
        break;
    // The subscription stays, and finishTermination runs when the reply arrives.
    case AppDelegate::TerminateReply::terminateLater:
        break;
    }
}

void QtApplicationShell::finishTermination(bool proceed)
{
    // Cleared for a refusal too, so that the next terminate() subscribes afresh.
    m_terminationReply.cancel();
    m_waitingForTerminationReply = false;
    if (!proceed)
        return;
    if (quitApplication)
        quitApplication(0);
    else
        QCoreApplication::exit(0);
}

} // namespace Vorazar
