/*
 * Manages the login item as one desktop entry file in the autostart folder. The file itself is the
 * only record of the state: the object keeps just the folder, the executable path and the file
 * name, and every call goes back to the disk. Registering turns the executable path into an Exec
 * value, creates the folder and replaces the file; unregistering deletes it. The status comes from
 * scanning the file for keys that hide it, so an entry can be present and still count as not
 * registered.
 */
#include "Platform/X11/XdgAutostartLoginItems.h"

#include "Shared/AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <utility>

namespace Vorazar {

namespace {

bool isFalse(QStringView value) { return value.trimmed() == u"false"; }
bool isTrue(QStringView value) { return value.trimmed() == u"true"; }

// Whether the entry's own group hides it. Other groups (actions) do not count.
bool entryIsHidden(const QByteArray &contents)
{
    // Starts false, so keys before the first group header are ignored, and each later header
    // switches it on or off again.
    bool inEntry = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        // Blank lines and comments without '=' carry no key and are passed over. A comment such as
        // "#Hidden=true" does get past this, but its key is "#Hidden" and matches nothing below.
        const auto equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringView key = QStringView(line).left(equals).trimmed();
        const QStringView value = QStringView(line).mid(equals + 1);
        if (key == u"Hidden" && isTrue(value))
            return true;
        if (key == u"X-GNOME-Autostart-enabled" && isFalse(value))
            return true;
    }
    // With neither key present, the entry counts as visible.
    return false;
}

} // namespace

XdgAutostartLoginItems::XdgAutostartLoginItems(QString autostartFolder, QString executablePath, QString entryFileName)
    : m_folder(std::move(autostartFolder))
    , m_executablePath(std::move(executablePath))
    , m_entryFileName(std::move(entryFileName))
{
}

QString XdgAutostartLoginItems::defaultAutostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString XdgAutostartLoginItems::defaultEntryFileName()
{
    return AppIdentity::bundleIdentifierString() + QStringLiteral(".desktop");
}

std::optional<QString> XdgAutostartLoginItems::execValue(const QString &executablePath)
{
    if (executablePath.isEmpty() || !QDir::isAbsolutePath(executablePath))
        return std::nullopt;
    QString quoted;
    // For /opt/a$b/50% this loop gives /opt/a\$b/50%%, and the replacement after it makes that
    // /opt/a\\$b/50%%. A backslash in the path becomes two here and four in the end. Doing the two
    // steps in the other order would leave the quoting backslashes single.
    for (const QChar c : executablePath) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted.append(u'\\');
        if (c == u'%')
            quoted.append(u'%');
        quoted.append(c);
    }
    // The string-value escapes are undone before the quoting rules, so each backslash of the
    // quoted form is written twice.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return QStringLiteral("\"%1\"").arg(quoted);
}

QString XdgAutostartLoginItems::entryPath() const { return QDir(m_folder).filePath(m_entryFileName); }

Platform::LoginItemStatus XdgAutostartLoginItems::status()
{
    QFile file(entryPath());
    // A missing file and one that cannot be opened give the same answer, so no error reaches the
    // caller.
    if (!file.open(QIODevice::ReadOnly))
        return Platform::LoginItemStatus::notRegistered;
    return entryIsHidden(file.readAll()) ? Platform::LoginItemStatus::notRegistered
                                         : Platform::LoginItemStatus::enabled;
}

std::expected<void, Platform::LoginItemError> XdgAutostartLoginItems::registerItem()
{
    using Platform::LoginItemError;
    using Platform::LoginItemErrorCode;
    // The path is checked before the disk is touched, so a refused path leaves an existing entry
    // and the folder as they were.
    const auto exec = execValue(m_executablePath);
    if (!exec)
        return std::unexpected(LoginItemError{LoginItemErrorCode::invalidExecutablePath, m_executablePath});
    // Succeeds as well when the folder already exists, so registering again is fine.
    if (!QDir().mkpath(m_folder))
        return std::unexpected(LoginItemError{LoginItemErrorCode::folderUnavailable, m_folder});

    const QString contents = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Version=1.0\n"
                                            "Name=Vorazar\n"
                                            "Exec=%1\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(*exec);
    // Written whole or not at all: a half-written entry could start something else.
    QSaveFile file(entryPath());
    // The conditions run in order and stop at the first failure. The data goes to a temporary
    // file, and only commit puts it in place of the old entry; without it the old entry stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents.toUtf8()) < 0 || !file.commit())
        return std::unexpected(LoginItemError{LoginItemErrorCode::writeFailed,
                                              QStringLiteral("%1: %2").arg(entryPath(), file.errorString())});
    return {};
}

std::expected<void, Platform::LoginItemError> XdgAutostartLoginItems::unregisterItem()
{
    QFile file(entryPath());
    // exists() follows links and is false for a link whose target is gone. The second test catches
    // that case, so a dangling link is still removed; only a true absence counts as already
    // unregistered.
    if (!QFileInfo::exists(entryPath()) && !QFileInfo(entryPath()).isSymLink())
        return {};
    if (!file.remove())
        return std::unexpected(Platform::LoginItemError{Platform::LoginItemErrorCode::removeFailed,
                                                        QStringLiteral("%1: %2").arg(entryPath(), file.errorString())});
    return {};
}

} // namespace Vorazar
