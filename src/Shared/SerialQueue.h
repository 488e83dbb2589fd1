#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;

namespace Vorazar {

// A thread of its own that runs dispatched work one piece at a time, in dispatch order. Work
// dispatched after the queue began to stop is dropped; the destructor runs what was dispatched
// before it and joins the thread.
class SerialQueue {
public:
    // label names the thread (the system shows its first 15 characters).
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const QString &label() const { return m_label; }
    // Callable from any thread.
    void dispatch(std::function<void()> work);
    // True on the queue's own thread.
    bool isCurrent() const;

private:
    QString m_label;
    std::unique_ptr<QThread> m_thread;
    QObject *m_context = nullptr;
};

} // namespace Vorazar
