#include "Shared/SettingsFileText.h"

#include "Shared/SettingsIniFormat.h"

#include <QString>

#include <algorithm>

namespace Vorazar::SettingsFileText {

namespace {

using Entry = SettingsIniFormat::Entry;

struct Span {
    qsizetype begin = 0;
    qsizetype end = 0; // before its line break
};

// The text's physical lines, each ended by \n, \r\n or \r, as the reader ends them.
QList<Span> physicalLines(QByteArrayView text)
{
    QList<Span> lines;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.append({begin, i});
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        begin = i + 1;
    }
    if (begin < text.size())
        lines.append({begin, text.size()});
    return lines;
}

// A run of physical lines that entries join, as a person sees it, with the entries on it.
struct Group {
    qsizetype first = 0;
    qsizetype last = 0;
    QList<const Entry *> entries;
};

// The lines the reader's entries lie on: lines that a quoted value or a backslash runs across
// are one; lines without an entry (blank ones) are none.
QList<Group> groups(const QList<Span> &lines, const QList<Entry> &entries)
{
    const auto lineOf = [&lines](qsizetype offset) {
        const auto after = std::upper_bound(lines.begin(), lines.end(), offset,
                                            [](qsizetype at, const Span &line) { return at < line.begin; });
        return qsizetype(after - lines.begin()) - 1;
    };
    QList<Group> result;
    for (const Entry &entry : entries) {
        const qsizetype first = lineOf(entry.begin);
        const qsizetype last = lineOf(entry.end - 1);
        if (!result.isEmpty() && first <= result.last().last) {
            result.last().last = std::max(result.last().last, last);
            result.last().entries.append(&entry);
        } else {
            result.append({first, last, {&entry}});
        }
    }
    return result;
}

// The group's lines as written, joined by \n.
Line lineOf(QByteArrayView text, const QList<Span> &lines, const Group &group)
{
    Line line{int(group.first) + 1, {}};
    for (qsizetype i = group.first; i <= group.last; ++i) {
        if (i > group.first)
            line.text += '\n';
        line.text += text.sliced(lines[i].begin, lines[i].end - lines[i].begin).toByteArray();
    }
    return line;
}

// The lines holding an entry that `wanted` picks.
template <typename Predicate>
QList<Line> linesWhere(QByteArrayView text, Predicate wanted)
{
    const QList<Span> lines = physicalLines(text);
    const QList<Entry> entries = SettingsIniFormat::entries(text);
    QList<Line> result;
    for (const Group &group : groups(lines, entries)) {
        if (std::any_of(group.entries.begin(), group.entries.end(), [&](const Entry *entry) { return wanted(*entry); }))
            result.append(lineOf(text, lines, group));
    }
    return result;
}

} // namespace

bool isText(QByteArrayView text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = uchar(c);
        return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' && byte != '\v';
    });
}

QList<Line> ignoredLines(QByteArrayView text)
{
    return linesWhere(text, [](const Entry &entry) {
        return entry.kind == Entry::Kind::comment || entry.kind == Entry::Kind::noSetting || entry.dropsText;
    });
}

QList<Line> linesOfKey(QByteArrayView text, QStringView key)
{
    return linesWhere(text,
                      [key](const Entry &entry) { return entry.kind == Entry::Kind::setting && entry.key == key; });
}

} // namespace Vorazar::SettingsFileText
