#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Platform/WindowServer.h"

#include <QList>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

namespace Vorazar {

// Lists the windows of a recording's snapshots on a thread of its own, through a window server
// made on that thread (with a display connection of its own), so the recording tick never waits
// for the display server on the main thread. Made, used and ended on the main thread.
class IssueDemoBackgroundWindowList {
public:
    using MakeWindowServer = std::function<std::unique_ptr<Platform::WindowServer>()>;

    explicit IssueDemoBackgroundWindowList(MakeWindowServer makeWindowServer);
    // Ends the thread; listings still out are never answered.
    ~IssueDemoBackgroundWindowList();

    // `done` gets the windows on the main thread, later; no window server: none.
    void list(std::function<void(QList<WindowDescriptor>)> done);

    // A snapshot's windows from the window server's list, front to back: the application windows
    // (layer 0) with an owner process on the current Space, where Spaces are known; a window
    // that is not on screen there is minimized. Application name and bundle identifier are the
    // owner's name, the identifier lower-cased.
    static QList<WindowDescriptor> windows(const QList<Platform::WindowServerWindow> &list,
                                           const std::function<bool(std::uint32_t windowNumber)> &onCurrentSpace);

private:
    struct Worker;
    QThread m_thread;
    QObject m_answers; // on the main thread: answers are delivered through it
    QObject *m_context = nullptr; // on the worker thread
    std::shared_ptr<Worker> m_worker;
};

} // namespace Vorazar
