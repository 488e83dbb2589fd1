/*
 * Swaps in a process-wide Qt message handler on construction and puts the previous one back on
 * destruction. In between, the static handler reaches the living object through a static pointer
 * and sorts what it gets into two public lists. Nothing is forwarded to the previous handler, so
 * messages of other categories are dropped meanwhile.
 */
#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QStringList>
#include <QtGlobal>

namespace Vorazar::Testing {

// The messages logged in one category while it lives, and its warnings apart. One at a time.
class CapturedLogMessages {
public:
    explicit CapturedLogMessages(const QLoggingCategory &category)
        : m_category(category.categoryName())
        , m_previous(qInstallMessageHandler(&CapturedLogMessages::handle))
    {
        s_current = this;
    }
    ~CapturedLogMessages()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    CapturedLogMessages(const CapturedLogMessages &) = delete;
    CapturedLogMessages &operator=(const CapturedLogMessages &) = delete;

    QStringList warnings;
    QStringList messages; // of every level

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // The category is compared by its text, not its pointer, so a second QLoggingCategory of
        // the same name matches too.
        if (!s_current || !context.category || s_current->m_category != context.category)
            return;
        s_current->messages.append(message);
        if (type == QtWarningMsg)
            s_current->warnings.append(message);
    }

    static inline CapturedLogMessages *s_current = nullptr;
    QByteArray m_category;
    QtMessageHandler m_previous;
};

} // namespace Vorazar::Testing
