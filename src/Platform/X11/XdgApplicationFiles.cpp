/*
 * Finds applications through the .desktop files in a list of folders: it lets the user pick some,
 * reads a picked file's name and identifier, and supplies icons. The folder order matters, because
 * the file dialog opens in the first folder that exists and icon lookups take the first entry with
 * a matching identifier. installedIcon() scans the folders on each call, whereas installedIcons()
 * scans once and returns a function that answers from the result. Both turn an entry's icon into
 * an image through xdgIconImage(), as genericIcon() does for its themed icon.
 */
#include "Platform/X11/XdgApplicationFiles.h"

#include "Platform/X11/XdgDefaultApplications.h"
#include "Shared/DesktopEntry.h"

#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPointer>

namespace Vorazar {

namespace {

// A null image means that nothing could be rendered; genericIcon() relies on this to fall back to
// its own drawing.
QImage xdgIconImage(const QIcon &icon, int size)
{
    if (icon.isNull())
        return {};
    const QImage image = icon.pixmap(size, size).toImage();
    if (image.isNull())
        return {};
    // A copy at exactly the asked size; the theme may hand out a smaller one.
    return image.size() == QSize(size, size) ? image.copy()
                                             : image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

XdgApplicationFiles::XdgApplicationFiles(QStringList applicationFolders)
    : m_folders(std::move(applicationFolders))
{
}

QStringList XdgApplicationFiles::sessionApplicationFolders()
{
    return XdgDefaultApplications::sessionFolders().applicationFolders;
}

void XdgApplicationFiles::choose(QWidget *parent, std::function<void(Platform::ApplicationFileChoice)> done)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Choose Apps"));
    // The dialog deletes itself once closed, so nothing here keeps a pointer to it beyond the
    // handler below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QStringLiteral("Desktop entries (*.desktop)"));
    // If no folder exists, no directory is set and the dialog picks its own starting place.
    for (const QString &folder : m_folders) {
        if (QFileInfo(folder).isDir()) {
            dialog->setDirectory(folder);
            break;
        }
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        if (result != QDialog::Accepted) {
            done(std::unexpected(
                Platform::ApplicationFileChooserError{Platform::ApplicationFileChooserError::userCancelledCode,
                                                      QStringLiteral("The choice was cancelled.")}));
            return;
        }
        const QList<QUrl> files = dialog->selectedUrls();
        for (const QUrl &file : files) {
            // One unreadable file rejects the whole selection, and the error names the first one
            // found. A URL that is not a local file has an empty path and is rejected here as
            // well.
            if (!QFileInfo(file.toLocalFile()).isReadable()) {
                done(std::unexpected(Platform::ApplicationFileChooserError{
                    unreadableFileCode, QStringLiteral("%1 cannot be read.").arg(file.toLocalFile())}));
                return;
            }
        }
        done(files);
    });
    // Returns without waiting for the user; the outcome arrives through done when the dialog
    // finishes.
    dialog->open();
}

Platform::ApplicationFileReading XdgApplicationFiles::read(const QUrl &file) const
{
    const QString path = file.toLocalFile();
    // The file name is the fallback title, with only the last suffix removed:
    // "org.example.app.desktop" gives "org.example.app". It stands, without an identifier, when
    // the entry cannot be read.
    Platform::ApplicationFileReading reading{QFileInfo(path).completeBaseName(), std::nullopt};
    const auto entry = DesktopEntry::read(path);
    if (!entry)
        return reading;
    // Trimming only serves the test for a blank name; the name itself is taken over unchanged.
    if (!entry->name.trimmed().isEmpty())
        reading.displayName = entry->name;
    reading.bundleIdentifier = entry->applicationIdentifier();
    return reading;
}

QImage XdgApplicationFiles::installedIcon(const QString &bundleIdentifier, int size) const
{
    const QString wanted = bundleIdentifier.trimmed().toLower();
    if (wanted.isEmpty())
        return {};
    for (const QString &folder : m_folders) {
        QDirIterator entries(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const auto entry = DesktopEntry::read(entries.next());
            // An entry without an identifier never equals the wanted one, so it is passed over
            // like an unreadable file.
            if (!entry || entry->applicationIdentifier() != wanted)
                continue;
            // The first match settles the answer even without an icon; later folders are not
            // searched for a better one.
            if (entry->icon.isEmpty())
                return {};
            // An absolute path is loaded as an image file, anything else is looked up by name in
            // the icon theme.
            return xdgIconImage(
                QFileInfo(entry->icon).isAbsolute() ? QIcon(entry->icon) : QIcon::fromTheme(entry->icon), size);
        }
    }
    return {};
}

Platform::ApplicationFiles::InstalledIcons XdgApplicationFiles::installedIcons() const
{
    QHash<QString, QString> icons;
    for (const QString &folder : m_folders) {
        QDirIterator entries(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const auto entry = DesktopEntry::read(entries.next());
            if (!entry)
                continue;
            const QString id = entry->applicationIdentifier().value_or(QString());
            // The first entry for an identifier wins, even with an empty icon, which keeps the
            // answers in line with installedIcon().
            if (!id.isEmpty() && !icons.contains(id))
                icons.insert(id, entry->icon);
        }
    }
    // The function owns the table and captures nothing of this object, so it may outlive it.
    // Applications installed later are not in the table, but theme names are resolved at each
    // call.
    return [icons = std::move(icons)](const QString &bundleIdentifier, int size) -> QImage {
        const auto icon = icons.constFind(bundleIdentifier.trimmed().toLower());
        if (icon == icons.constEnd() || icon->isEmpty())
            return {};
        return xdgIconImage(QFileInfo(*icon).isAbsolute() ? QIcon(*icon) : QIcon::fromTheme(*icon), size);
    };
}

QImage XdgApplicationFiles::genericIcon(int size) const
{
    QImage themed = xdgIconImage(QIcon::fromTheme(QStringLiteral("application-x-executable")), size);
    if (!themed.isNull())
        return themed;
    // Without a theme: a plain window frame with a title bar.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the area around the frame has to be cleared
    // first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // All measures scale with the size: at 100 the frame starts at (10, 16) and is 80 wide and 68
    // high. The outline is a sixteenth of the size, but at least one pixel, which takes effect
    // below 16.
    const QRectF frame(size * 0.1, size * 0.16, size * 0.8, size * 0.68);
    painter.setPen(QPen(QColor(0x5a, 0x5f, 0x6b), qMax(1.0, size / 16.0)));
    painter.setBrush(QColor(0xe8, 0xea, 0xee));
    painter.drawRoundedRect(frame, size * 0.08, size * 0.08);
    // Painted after the frame so that it covers the top 22 percent of the light body, in the
    // colour of the outline.
    painter.fillRect(QRectF(frame.left(), frame.top(), frame.width(), frame.height() * 0.22), QColor(0x5a, 0x5f, 0x6b));
    return image;
}

} // namespace Vorazar
