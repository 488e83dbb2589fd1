#include "Shared/SettingsFileText.h"

#include "Shared/SettingsIniFormat.h"

#include <QString>

#include <algorithm>

namespace Vorazar::SettingsFileText {

namespace {

using Entry = SettingsIniFormat::Entry;

bool isBreak(char c) { return c == '\n' || c == '\r'; }

// The physical lines of the text, each ended by \n, \r\n or \r as the reader ends them, walked
// forward as the entries come.
class LineCursor {
public:
    explicit LineCursor(QByteArrayView text)
        : m_text(text)
    {
    }

    // The line holding `offset`, no earlier than the last one asked for: its index and where it begins.
    std::pair<qsizetype, qsizetype> lineOf(qsizetype offset)
    {
        while (m_position < offset) {
            const char c = m_text[m_position];
            if (c == '\r' && m_position + 1 < m_text.size() && m_text[m_position + 1] == '\n') {
                if (m_position + 1 >= offset)
                    break; // the \n of this line's own break
                ++m_position;
            }
            ++m_position;
            if (isBreak(c)) {
                ++m_index;
                m_begin = m_position;
            }
        }
        return {m_index, m_begin};
    }

private:
    QByteArrayView m_text;
    qsizetype m_position = 0;
    qsizetype m_index = 0;
    qsizetype m_begin = 0;
};

// The lines holding an entry that `wanted` picks, as written, joined by \n: lines that a quoted
// value or a backslash runs across are one, and with `runs` so are lines that follow each other;
// lines without an entry (blank ones) are none.
template <typename Predicate>
QList<Line> linesWhere(QByteArrayView text, bool runs, Predicate wanted)
{
    QList<Line> result;
    qsizetype lastTaken = -2;
    LineCursor cursor(text);
    struct Group {
        qsizetype first = -1;
        qsizetype last = -1;
        qsizetype begin = 0; // of its first line
        qsizetype end = 0; // of its entries
        bool wanted = false;
    } group;
    const auto take = [&] {
        if (group.first < 0 || !group.wanted)
            return;
        qsizetype end = group.end;
        while (end < text.size() && !isBreak(text[end]))
            ++end;
        if (!runs || group.first != lastTaken + 1)
            result.append(Line{int(group.first) + 1, {}});
        else
            result.last().text += '\n';
        lastTaken = group.last;
        QByteArray &line = result.last().text;
        for (qsizetype i = group.begin; i < end; ++i) {
            if (text[i] == '\r' && i + 1 < end && text[i + 1] == '\n')
                continue;
            line += text[i] == '\r' ? '\n' : text[i];
        }
    };
    SettingsIniFormat::forEachEntry(text, SettingsIniFormat::Cuts::runOn, [&](const Entry &entry) {
        const auto [first, begin] = cursor.lineOf(entry.begin);
        const qsizetype last = cursor.lineOf(entry.end - 1).first;
        if (group.first >= 0 && first <= group.last) {
            group.last = std::max(group.last, last);
        } else {
            take();
            group = {first, last, begin, entry.end, false};
        }
        group.end = std::max(group.end, entry.end);
        group.wanted = group.wanted || wanted(entry);
    });
    take();
    return result;
}

} // namespace

QList<Line> ignoredLines(QByteArrayView text)
{
    // QSettings reads a line that starts with '#' as a setting; no writer of ours writes one.
    return linesWhere(text, true, [text](const Entry &entry) {
        return entry.kind == Entry::Kind::comment || entry.kind == Entry::Kind::noSetting || entry.dropsText
            || (entry.kind == Entry::Kind::setting && text[entry.begin] == '#');
    });
}

QList<Line> linesOfKey(QByteArrayView text, QStringView key)
{
    return linesWhere(text, false,
                      [key](const Entry &entry) { return entry.kind == Entry::Kind::setting && entry.key == key; });
}

} // namespace Vorazar::SettingsFileText
