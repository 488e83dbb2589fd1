#include "Shared/SettingsFileText.h"

#include <QString>

#include <algorithm>

namespace Vorazar::SettingsFileText {

namespace {

bool continues(QByteArrayView line)
{
    qsizetype backslashes = 0;
    while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// Physical lines joined where a backslash continues them; a final \r of each is dropped.
QList<Line> logicalLines(QByteArrayView text)
{
    QList<Line> lines;
    bool continuing = false;
    int number = 0;
    for (QByteArrayView rest = text; !rest.isEmpty();) {
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView physical = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        ++number;
        if (physical.endsWith('\r'))
            physical.chop(1);
        if (continuing)
            lines.last().text += '\n' + physical.toByteArray();
        else
            lines.append({number, physical.toByteArray()});
        continuing = continues(physical);
    }
    return lines;
}

enum class Kind { blank, ignored, section, setting };

Kind kindOf(QByteArrayView trimmed)
{
    if (trimmed.isEmpty())
        return Kind::blank;
    if (trimmed.startsWith(';') || trimmed.startsWith('#'))
        return Kind::ignored;
    if (trimmed.startsWith('['))
        return trimmed.endsWith(']') ? Kind::section : Kind::ignored;
    return trimmed.contains('=') ? Kind::setting : Kind::ignored;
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
    QList<Line> result;
    for (const Line &line : logicalLines(text)) {
        if (kindOf(line.text.trimmed()) == Kind::ignored)
            result.append(line);
    }
    return result;
}

QList<Line> linesOfKey(QByteArrayView text, QStringView key)
{
    QList<Line> result;
    bool topLevel = true;
    for (const Line &line : logicalLines(text)) {
        const QByteArray trimmed = line.text.trimmed();
        switch (kindOf(trimmed)) {
        case Kind::section:
            topLevel = trimmed == "[General]";
            break;
        case Kind::ignored:
            // QSettings opens a section at an unclosed header too.
            if (trimmed.startsWith('['))
                topLevel = false;
            break;
        case Kind::setting:
            if (topLevel && QString::fromUtf8(trimmed.first(trimmed.indexOf('='))).trimmed() == key)
                result.append(line);
            break;
        case Kind::blank:
            break;
        }
    }
    return result;
}

} // namespace Vorazar::SettingsFileText
