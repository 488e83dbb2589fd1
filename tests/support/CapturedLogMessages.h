#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QStringList>
#include <QtGlobal>

namespace Vorazar::Testing {

// The warnings logged in one category while it lives. One at a time.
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

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_current && type == QtWarningMsg && context.category && s_current->m_category == context.category)
            s_current->warnings.append(message);
    }

    static inline CapturedLogMessages *s_current = nullptr;
    QByteArray m_category;
    QtMessageHandler m_previous;
};

} // namespace Vorazar::Testing
