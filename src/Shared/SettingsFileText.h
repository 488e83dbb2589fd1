#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>

// The raw text of an INI settings file as a person wrote it, read line by line the way QSettings
// reads it: a line ending in a backslash continues on the next one, ';' and '#' start comments,
// "[name]" opens a section, and every other line is "key=value". Pure functions.
namespace Vorazar::SettingsFileText {

struct Line {
    int number = 0; // 1-based, of the line's first physical line
    QByteArray text; // as written, continuation lines included, without the final line break
    bool operator==(const Line &) const = default;
};

// Text a person or QSettings could have written: no NUL and no control character but tabs, line
// breaks and page breaks. A binary file is no settings file, whatever lines it seems to hold.
bool isText(QByteArrayView text);

// The lines QSettings reads no setting from and drops when it next writes the file: comments,
// an unclosed section header and text without '='.
QList<Line> ignoredLines(QByteArrayView text);

// The lines that give `key` a value outside any section or in [General], in file order.
QList<Line> linesOfKey(QByteArrayView text, QStringView key);

} // namespace Vorazar::SettingsFileText
