#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace Vorazar {

// What a tint2 configuration says of hiding: its "autohide" key set to a non-zero number.
bool tint2ConfigAutoHides(const QByteArray &config);

// The configuration a tint2 started with these arguments reads: its "-c" file (a relative one
// under its working folder), else tint2rc in its XDG config home.
QString tint2ConfigPath(const QStringList &arguments, const QString &workingDirectory, const QString &configHome);

// Whether the process is a tint2 of ours whose configuration hides the panel. Read from /proc;
// false for any other process, or one we cannot read.
bool tint2AutoHides(std::int32_t processIdentifier);

} // namespace Vorazar
