#pragma once

#include "Platform/LoginItems.h"

#include <QString>

#include <optional>

namespace Vorazar {

// The login item as an XDG autostart entry: a desktop entry named after the application in the
// user's autostart folder, started by the session at login. An entry that the user hid
// (Hidden=true, or X-GNOME-Autostart-enabled=false) counts as not registered; registering
// writes our own entry over it.
class XdgAutostartLoginItems final : public Platform::LoginItems {
public:
    // Nothing is read or written until a call asks for it.
    XdgAutostartLoginItems(QString autostartFolder, QString executablePath, QString entryFileName);

    // $XDG_CONFIG_HOME/autostart (~/.config/autostart by default).
    static QString defaultAutostartFolder();
    static QString defaultEntryFileName(); // "<bundle identifier>.desktop"

    // The executable path as the value of an Exec key: one argument in double quotes, with
    // '"', '`', '$' and '\' escaped for the quoting, '%' doubled against field codes, and every
    // backslash then escaped once more for the string value. Absent for a path that is not
    // absolute or holds control characters (a line break would end the value early).
    static std::optional<QString> execValue(const QString &executablePath);

    QString entryPath() const;

    // --- Platform::LoginItems ---
    Platform::LoginItemStatus status() override;
    std::expected<void, Platform::LoginItemError> registerItem() override;
    std::expected<void, Platform::LoginItemError> unregisterItem() override;

private:
    QString m_folder;
    QString m_executablePath;
    QString m_entryFileName;
};

} // namespace Vorazar
