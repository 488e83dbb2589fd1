#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>

// The raw text of an INI settings file as a person wrote it, line by line, split by the reader's
// own splitter (SettingsIniFormat::entries), so the two agree on keys, quotes and comments: a
// quoted value or a trailing backslash runs on over line breaks, and a ';' that starts a line or
// follows a value outside quotes starts a comment, as does a '#' that starts a line. Pure functions.
namespace Vorazar::SettingsFileText {

struct Line {
    int number = 0; // 1-based, of the line's first physical line
    QByteArray text; // as written, continuation lines included, without the final line break
    bool operator==(const Line &) const = default;
};

// The lines holding text a rewrite drops: a comment (also one after a value, and a line that
// starts with '#'), text without '=', and a section header other than "[name]". Lines that follow
// each other are one, numbered by its first.
QList<Line> ignoredLines(QByteArrayView text);

// The lines that give `key` a value, the key as the reader names it ("section/key" outside
// [General]), in file order.
QList<Line> linesOfKey(QByteArrayView text, QStringView key);

} // namespace Vorazar::SettingsFileText

Q_DECLARE_TYPEINFO(Vorazar::SettingsFileText::Line, Q_RELOCATABLE_TYPE);
