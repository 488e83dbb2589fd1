#pragma once

#include "Platform/ApplicationFiles.h"

#include <QStringList>

namespace Vorazar {

// Applications as the freedesktop desktop entries (.desktop files) describe them. An entry's
// identifier is its StartupWMClass, else its Exec program's name, lower-cased (what a window's
// WM_CLASS gives a running application); its name is its Name. Exec is only read, never run.
class XdgApplicationFiles final : public Platform::ApplicationFiles {
public:
    // `applicationFolders`: where installed entries lie, most important first.
    explicit XdgApplicationFiles(QStringList applicationFolders);
    // This session's folders ($XDG_DATA_HOME/applications, then $XDG_DATA_DIRS').
    static QStringList sessionApplicationFolders();

    // A file dialog for desktop entries, several at once. Cancelling answers the user-cancelled
    // error; a chosen file that cannot be read answers a read error.
    void choose(QWidget *parent, std::function<void(Platform::ApplicationFileChoice)> done) override;
    // A file that is no readable entry, or names neither a window class nor a program, has no
    // identifier.
    Platform::ApplicationFileReading read(const QUrl &file) const override;
    // The Icon of the first installed entry with that identifier, from the icon theme (or the
    // path it names).
    QImage installedIcon(const QString &bundleIdentifier, int size) const override;
    // The same from one walk of the folders: each identifier's Icon, the first entry's.
    InstalledIcons installedIcons() const override;
    // The theme's "application-x-executable", else a drawing of our own.
    QImage genericIcon(int size) const override;

    // Error code of a chosen file that cannot be read.
    static constexpr int unreadableFileCode = 257;

private:
    QStringList m_folders;
};

} // namespace Vorazar
