#pragma once

#include "Shared/DesktopEntry.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Vorazar {

// The default application for a MIME type, as the XDG mimeapps.list files choose it.
namespace XdgDefaultApplications {

struct Folders {
    // Where mimeapps.list files lie, most important first: $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS,
    // then the applications folders of $XDG_DATA_HOME and $XDG_DATA_DIRS.
    QStringList listFolders;
    // Where desktop entries lie, most important first ($XDG_DATA_HOME/applications, ...).
    QStringList applicationFolders;
    // $XDG_CURRENT_DESKTOP's names, lower-cased: their "<name>-mimeapps.list" comes first.
    QStringList desktops;
};

// This session's folders, from the XDG environment variables and their defaults.
Folders sessionFolders();

// The first desktop file name listed under [Default Applications] for the type whose entry
// is installed; nothing when none is.
std::optional<QString> defaultDesktopId(const QString &mimeType, const Folders &folders);
std::optional<DesktopEntry> defaultEntry(const QString &mimeType, const Folders &folders);

} // namespace XdgDefaultApplications

} // namespace Vorazar
