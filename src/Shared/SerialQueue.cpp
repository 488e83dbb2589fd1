#include "Shared/SerialQueue.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace Vorazar {

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
    , m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(m_label);
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    m_thread->start();
}

SerialQueue::~SerialQueue()
{
    // quit() is queued behind the work already dispatched, so that work runs first.
    QMetaObject::invokeMethod(
        m_context, [thread = m_thread.get()] { thread->quit(); }, Qt::QueuedConnection);
    m_thread->wait();
    delete m_context; // its thread has ended; work posted after quit() goes with it
    m_context = nullptr;
}

void SerialQueue::dispatch(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

bool SerialQueue::isCurrent() const { return QThread::currentThread() == m_thread.get(); }

} // namespace Vorazar
