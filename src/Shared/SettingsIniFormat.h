#pragma once

#include <QByteArray>
#include <QByteArrayView>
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

} // namespace Vorazar::SettingsIniFormat
