/*
 * Lists windows on a private thread and delivers them on the main one. list() posts a job to
 * m_context, which lives on the worker thread; there Worker::list() asks the window server and
 * windows() turns its entries into descriptors, then the result is posted to m_answers on the main
 * thread. The destructor has to join the thread before the members go, because a running job still
 * uses m_answers.
 */
#include "Features/Diagnostics/Recorder/IssueDemoBackgroundWindowList.h"

#include <QMetaObject>

namespace Vorazar {

// Touched on the worker thread only, and on the main thread once that thread has ended.
struct IssueDemoBackgroundWindowList::Worker {
    MakeWindowServer make;
    std::unique_ptr<Platform::WindowServer> server;
    bool made = false;

    QList<WindowDescriptor> list()
    {
        if (!made) {
            // Set before the attempt, so a factory that fails is not asked again and later
            // listings stay empty.
            made = true;
            server = make ? make() : nullptr;
        }
        if (!server)
            return {};
        const auto listed = server->copyWindowList(Platform::WindowListOption::excludeDesktopElements, 0);
        if (!listed)
            return {};
        const auto current = server->currentSpace(QStringLiteral("Main"));
        // A window is dropped only when it is known to be elsewhere. With current Space 3, one on
        // Spaces 1 and 2 goes and one on 1 and 3 stays; if either answer is missing, it stays.
        return windows(*listed, [&](std::uint32_t number) {
            if (!current || *current <= 0)
                return true;
            const auto spaces = server->spacesForWindow(number);
            return !spaces || spaces->contains(*current);
        });
    }
};

IssueDemoBackgroundWindowList::IssueDemoBackgroundWindowList(MakeWindowServer makeWindowServer)
    : m_worker(std::make_shared<Worker>())
{
    m_worker->make = std::move(makeWindowServer);
    m_thread.setObjectName(QStringLiteral("IssueDemoWindowList"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    // The context belongs to the worker thread, so it is deleted there as the thread finishes.
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

IssueDemoBackgroundWindowList::~IssueDemoBackgroundWindowList()
{
    // A listing in progress completes first; jobs queued behind it do not run.
    m_thread.quit();
    m_thread.wait();
}

void IssueDemoBackgroundWindowList::list(std::function<void(QList<WindowDescriptor>)> done)
{
    QMetaObject::invokeMethod(
        m_context,
        [worker = m_worker, answers = &m_answers, done = std::move(done)]() mutable {
            QList<WindowDescriptor> windows = worker->list();
            // The main thread waits for this thread before it ends `answers`.
            QMetaObject::invokeMethod(
                answers, [done = std::move(done), windows = std::move(windows)]() mutable { done(std::move(windows)); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

QList<WindowDescriptor>
IssueDemoBackgroundWindowList::windows(const QList<Platform::WindowServerWindow> &list,
                                       const std::function<bool(std::uint32_t windowNumber)> &onCurrentSpace)
{
    QList<WindowDescriptor> windows;
    for (const Platform::WindowServerWindow &entry : list) {
        // An entry without a layer counts as layer 0.
        if (!entry.number || !entry.ownerProcessIdentifier || entry.layer.value_or(0) != 0)
            continue;
        const auto number = std::uint32_t(*entry.number);
        // Asked after the cheap checks, as the callback may query the window server for each
        // window.
        if (onCurrentSpace && !onCurrentSpace(number))
            continue;
        WindowDescriptor window;
        window.processIdentifier = std::int32_t(*entry.ownerProcessIdentifier);
        window.appName = entry.ownerName.value_or(QStringLiteral("Application"));
        if (entry.ownerName)
            window.bundleIdentifier = entry.ownerName->toLower();
        window.title = entry.name.value_or(QString());
        window.frame = entry.bounds.value_or(Rect{});
        // An unknown on-screen state counts as on screen, hence not minimized.
        window.isMinimized = !entry.isOnScreen.value_or(true);
        window.windowID = number;
        window.id = WindowDescriptor::identifier(window.processIdentifier, number);
        windows.append(window);
    }
    return windows;
}

} // namespace Vorazar
