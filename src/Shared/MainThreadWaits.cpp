/*
 * Adds up how long and how often one thread waited at each named place, then hands out the totals,
 * longest first, and formats them as a short text. note() gathers under the raw name; take()
 * empties the store and shortens and merges the names.
 */
#include "Shared/MainThreadWaits.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

// The constructing thread becomes the owner; note() ignores calls from other threads.
MainThreadWaits::MainThreadWaits()
    : m_owner(std::this_thread::get_id())
{
}

void MainThreadWaits::note(const char *what, double seconds)
{
    if (!what || std::this_thread::get_id() != m_owner)
        return;
    Total &total = m_totals[what];
    // A negative duration adds no time but still counts as a wait.
    total.seconds += std::max(0.0, seconds);
    ++total.count;
}

QList<MainThreadWaits::Total> MainThreadWaits::take()
{
    // Names are made here, once a beat, not at every wait; two places of one function add up.
    QList<Total> totals;
    // The exchange leaves an empty store, so each take() covers only the waits since the last one.
    for (const auto &[what, total] : std::exchange(m_totals, {})) {
        const QString name = shortName(what);
        const auto same = std::ranges::find(totals, name, &Total::what);
        if (same == totals.end()) {
            totals.append({name, total.seconds, total.count});
        } else {
            same->seconds += total.seconds;
            same->count += total.count;
        }
    }
    std::ranges::stable_sort(totals, std::ranges::greater{}, &Total::seconds);
    return totals;
}

QString MainThreadWaits::describe(const QList<Total> &totals, int maximumLength)
{
    QString text;
    for (const Total &total : totals) {
        const QString part =
            QStringLiteral("%1 %2ms/%3").arg(total.what).arg(std::lround(total.seconds * 1000.0)).arg(total.count);
        const QString joined = text.isEmpty() ? part : text + QStringLiteral(", ") + part;
        // Stops at the first part that does not fit, even if a later, shorter one would.
        if (joined.size() > maximumLength)
            break;
        text = joined;
    }
    // Not even the first part fitted, so its name alone is cut to the length.
    if (text.isEmpty() && !totals.isEmpty())
        text = totals.first().what.left(maximumLength);
    return text.isEmpty() ? QStringLiteral("none") : text;
}

// "void Vorazar::Foo::bar(int)" becomes "Foo::bar": the space moves start past "void", the
// parenthesis sets end, and the namespace is then removed. Spaces inside template brackets do not
// move start.
QString MainThreadWaits::shortName(const char *what)
{
    QString name = QString::fromUtf8(what);
    // The parameters start at the first parenthesis outside template brackets.
    int depth = 0;
    int end = int(name.size());
    int start = 0;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char('>'))
            depth = std::max(0, depth - 1);
        else if (depth == 0 && c == QLatin1Char(' '))
            start = i + 1; // past the return type
        else if (depth == 0 && c == QLatin1Char('(')) {
            end = i;
            break;
        }
    }
    name = name.mid(start, end - start);
    const QString ours = QStringLiteral("Vorazar::");
    while (name.contains(ours))
        name.remove(ours);
    // 13 is the length of this prefix, which reaches the front once the namespace is gone.
    if (name.startsWith(QStringLiteral("{anonymous}::")))
        name.remove(0, 13);
    return name;
}

} // namespace Vorazar
