#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The INI dialect QSettings reads and writes, in memory: no file, no temporary folder. Reading
// gives the values QSettings reads from the same bytes, and writing gives the bytes QSettings
// writes for the same values into a new file, so files written by either read back alike. Pure
// functions.
namespace Vorazar::SettingsIniFormat {

struct Reading {
    QVariantMap values; // by key, "section/key" for keys of a section other than [General]
    // Keys whose value opens a quote the text never closes: the text was cut inside it, and
    // QSettings reads the rest of the file as part of that value.
    QStringList cutOpen;
    bool operator==(const Reading &) const = default;
};

Reading read(QByteArrayView text);
QByteArray write(const QVariantMap &values);

// One piece of the text as QSettings splits it: a section header, a setting, a comment (from a
// ';' that starts a line or follows a value outside quotes, to the end of its line), or text
// without '=', which holds no setting. A quoted value and a backslash run on over line breaks.
struct Entry {
    enum class Kind { section, setting, comment, noSetting };
    Kind kind = Kind::noSetting;
    qsizetype begin = 0; // its bytes in the text
    qsizetype end = 0;
    QString section; // a section or a setting: the prefix of its keys, "" in [General]
    QString key; // a setting: its key as read, "section/key" outside [General]
    QByteArrayView value; // a setting: the text after '=', a view into the text
    bool cutOpen = false; // a setting whose value opens a quote the text never closes
    bool dropsText = false; // a section header not written "[name]": a written file leaves the rest out
};

// The entries of the text in file order; read() takes its settings from them.
QList<Entry> entries(QByteArrayView text);

} // namespace Vorazar::SettingsIniFormat
