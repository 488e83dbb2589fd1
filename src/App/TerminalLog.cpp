/*
 * Separates what the application's logging categories record from what the terminal prints. A
 * category filter lets Qt's rules set the levels, remembers the result by category name and then
 * switches the levels on; shows() later answers from what was remembered. A mutex guards this
 * shared state, and it is released before each call into Qt's logging registry.
 */
#include "App/TerminalLog.h"

#include "Shared/AppIdentity.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

namespace Vorazar::TerminalLog {

namespace {

// The defaults answer for a category the filter has not met: warnings and errors pass, debug and
// info do not.
struct Levels {
    bool debug = false;
    bool info = false;
    bool warning = true;
    bool critical = true;
};

// Qt's category filter is a plain function, so what it learnt lives here.
struct State {
    QMutex mutex;
    QLoggingCategory::CategoryFilter previous = nullptr;
    QHash<QString, Levels> terminal;
    bool installed = false;
};

State &state()
{
    static State instance;
    return instance;
}

bool isOurs(const char *category)
{
    // The added dot stops a longer identifier from matching: with "a.b", "a.b.Log" is ours and
    // "a.bc.Log" is not.
    const QByteArray prefix = AppIdentity::bundleIdentifierString().toUtf8() + '.';
    return category && qstrncmp(category, prefix.constData(), prefix.size()) == 0;
}

void filter(QLoggingCategory *category)
{
    State &s = state();
    QLoggingCategory::CategoryFilter previous = nullptr;
    {
        const QMutexLocker lock(&s.mutex);
        previous = s.previous;
    }
    if (previous)
        previous(category); // the rules decide what the terminal sees
    if (!isOurs(category->categoryName()))
        return;
    // Read after the rules have run and before the loop below; any later and each level would read
    // as on.
    const Levels levels{category->isDebugEnabled(), category->isInfoEnabled(), category->isWarningEnabled(),
                        category->isCriticalEnabled()};
    {
        const QMutexLocker lock(&s.mutex);
        s.terminal.insert(QString::fromUtf8(category->categoryName()), levels);
    }
    for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
        category->setEnabled(type, true);
}

} // namespace

void install(const QString &rules)
{
    State &s = state();
    {
        const QMutexLocker lock(&s.mutex);
        if (s.installed)
            return;
        // A second call returns above, so it cannot store our own filter as the previous one and
        // make filter() call itself.
        s.installed = true;
    }
    const QString ours = AppIdentity::bundleIdentifierString();
    // Later rules win in Qt, so the caller's come last and can turn a level back on.
    // "x.debug=true;y.info=true" becomes two lines.
    QString all = ours + QStringLiteral(".*.debug=false\n") + ours + QStringLiteral(".*.info=false\n");
    all += QString(rules).replace(QLatin1Char(';'), QLatin1Char('\n'));
    QLoggingCategory::setFilterRules(all);
    // Qt's own filter, known before ours runs for the first time.
    const QLoggingCategory::CategoryFilter previous = QLoggingCategory::installFilter(nullptr);
    {
        const QMutexLocker lock(&s.mutex);
        s.previous = previous;
    }
    // Installing runs the filter over the categories already registered, so the previous filter
    // has to be stored by now.
    QLoggingCategory::installFilter(&filter);
}

void uninstall()
{
    State &s = state();
    QLoggingCategory::CategoryFilter previous = nullptr;
    {
        const QMutexLocker lock(&s.mutex);
        if (!s.installed)
            return;
        s.installed = false;
        previous = s.previous;
    }
    // Both calls make Qt evaluate the registered categories again, which undoes the levels forced
    // on by filter().
    QLoggingCategory::installFilter(previous);
    QLoggingCategory::setFilterRules(QString());
    const QMutexLocker lock(&s.mutex);
    s.previous = nullptr;
    s.terminal.clear();
}

bool shows(const char *category, QtMsgType type)
{
    if (!isOurs(category))
        return true;
    State &s = state();
    const QMutexLocker lock(&s.mutex);
    const auto found = s.terminal.constFind(QString::fromUtf8(category));
    const Levels levels = found == s.terminal.cend() ? Levels{} : *found;
    switch (type) {
    case QtDebugMsg:
        return levels.debug;
    case QtInfoMsg:
        return levels.info;
    case QtWarningMsg:
        return levels.warning;
    case QtCriticalMsg:
    case QtFatalMsg:
        return true;
    }
    return true;
}

} // namespace Vorazar::TerminalLog
