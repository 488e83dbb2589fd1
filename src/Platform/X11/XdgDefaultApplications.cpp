/*
 * Finds the desktop entry that the session's mimeapps.list files choose for a MIME type.
 * sessionFolders turns the environment into ordered folder lists, and the lookups work only on the
 * lists they are given, so a caller can pass other folders. defaultDesktopId walks the list files
 * in order of rank and takes the first id that has an installed entry; defaultEntry then locates
 * that entry again and reads it. Nothing is cached, so each lookup reads the files afresh.
 */
#include "Platform/X11/XdgDefaultApplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Vorazar::XdgDefaultApplications {

namespace {

QStringList xdgFolderList(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    QStringList folders;
    // An empty variable counts as unset and takes the fallback. A variable that holds only
    // relative paths does not: its parts are dropped and the list ends up empty.
    for (const QString &folder : (value.isEmpty() ? fallback : value).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    }
    return folders;
}

QString xdgHomeFolder(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // An unset variable gives an empty string, which is not an absolute path, so it takes the
    // fallback below the home folder just as a relative value does.
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + fallback;
}

// The desktop ids listed for the type under [Default Applications].
QStringList mimeappsDefaults(const QString &path, const QString &mimeType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inDefaults = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inDefaults = line == QLatin1String("[Default Applications]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // With equals at 0 the key is empty, and at -1 there is no '=' at all; neither can name a
        // type.
        if (!inDefaults || equals <= 0 || line.left(equals).trimmed() != mimeType)
            continue;
        QStringList ids;
        for (const QString &id : line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            ids.append(id.trimmed());
        // The first matching line settles this file, and later lines for the same type are not
        // read. "text/html=a.desktop; b.desktop;" gives a.desktop and b.desktop, in that order.
        return ids;
    }
    return {};
}

std::optional<QString> installedEntryPath(const QString &desktopId, const Folders &folders)
{
    // A desktop id names no folder of its own.
    if (desktopId.contains(QLatin1Char('/')) || !desktopId.endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    // The first folder holding the file wins, so an entry in the user's data folder takes
    // precedence over a system one with the same id.
    for (const QString &folder : folders.applicationFolders) {
        const QString path = folder + QLatin1Char('/') + desktopId;
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

} // namespace

Folders sessionFolders()
{
    Folders folders;
    const QString configHome = xdgHomeFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    const QString dataHome = xdgHomeFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    folders.listFolders.append(configHome);
    folders.listFolders.append(xdgFolderList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")));
    folders.applicationFolders.append(dataHome + QStringLiteral("/applications"));
    for (const QString &data : xdgFolderList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        folders.applicationFolders.append(data + QStringLiteral("/applications"));
    // Has to follow the loop above, since it copies the application folders as they are now. They
    // rank below the configuration folders.
    folders.listFolders.append(folders.applicationFolders);
    for (const QString &desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.desktops.append(desktop.toLower());
    return folders;
}

std::optional<QString> defaultDesktopId(const QString &mimeType, const Folders &folders)
{
    for (const QString &folder : folders.listFolders) {
        QStringList lists;
        // The folder outranks the desktop name. With desktops "ubuntu" and "gnome", a folder is
        // tried as ubuntu-mimeapps.list, gnome-mimeapps.list and mimeapps.list before the next
        // folder is looked at.
        for (const QString &desktop : folders.desktops)
            lists.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        lists.append(folder + QStringLiteral("/mimeapps.list"));
        for (const QString &list : lists) {
            for (const QString &id : mimeappsDefaults(list, mimeType)) {
                // An id without an installed entry is skipped and the search goes on, through this
                // list and then the lower-ranked ones.
                if (installedEntryPath(id, folders))
                    return id;
            }
        }
    }
    return std::nullopt;
}

std::optional<DesktopEntry> defaultEntry(const QString &mimeType, const Folders &folders)
{
    const auto id = defaultDesktopId(mimeType, folders);
    if (!id)
        return std::nullopt;
    const auto path = installedEntryPath(*id, folders);
    // The file is looked up a second time, so it may have gone since the id was chosen; the result
    // is then empty.
    return path ? DesktopEntry::read(*path) : std::nullopt;
}

} // namespace Vorazar::XdgDefaultApplications
