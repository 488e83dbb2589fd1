/*
 * Answers application-file questions from tables and holds a chooser's callback until a test
 * answers it. choose() stores the callback, and answer() hands it the choice and closes the
 * chooser. Icons are scaled to the asked size on each request, without keeping their proportions.
 */
#include "Platform/Sim/SimApplicationFiles.h"

#include <QFileInfo>

namespace Vorazar {

void SimApplicationFiles::choose(QWidget *parent, std::function<void(Platform::ApplicationFileChoice)> done)
{
    ++m_chooserCount;
    m_pending = std::move(done);
    m_parent = parent;
    // A QPointer is null both when no parent was given and when the parent has been destroyed;
    // this flag tells the two apart.
    m_hasParent = parent != nullptr;
}

bool SimApplicationFiles::answer(Platform::ApplicationFileChoice choice)
{
    // Emptied before the callback runs, so the callback may open a new chooser. If the parent is
    // gone, the callback is dropped uncalled.
    auto done = std::exchange(m_pending, {});
    if (!done || (m_hasParent && !m_parent))
        return false;
    done(std::move(choice));
    return true;
}

Platform::ApplicationFileReading SimApplicationFiles::read(const QUrl &file) const
{
    if (const auto found = m_files.constFind(file); found != m_files.cend())
        return *found;
    return {QFileInfo(file.path()).completeBaseName(), std::nullopt};
}

QImage SimApplicationFiles::installedIcon(const QString &bundleIdentifier, int size) const
{
    const QImage icon = m_icons.value(bundleIdentifier);
    return icon.isNull() ? icon : icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

Platform::ApplicationFiles::InstalledIcons SimApplicationFiles::installedIcons() const
{
    ++m_installedIconReadings;
    // Captures a copy of the table, so icons installed later do not show up in a lookup made
    // earlier.
    return [icons = m_icons](const QString &bundleIdentifier, int size) -> QImage {
        const auto icon = icons.constFind(bundleIdentifier);
        return icon == icons.constEnd() ? QImage()
                                        : icon->scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
}

QImage SimApplicationFiles::genericIcon(int size) const
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(genericIconColor());
    return image;
}

} // namespace Vorazar
