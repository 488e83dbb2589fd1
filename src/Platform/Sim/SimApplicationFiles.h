#pragma once

#include "Platform/ApplicationFiles.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace Vorazar {

// Application files of the simulated desktop: a table of files a test registers and a chooser
// that stays open until the test answers it.
class SimApplicationFiles final : public Platform::ApplicationFiles {
public:
    void choose(QWidget *parent, std::function<void(Platform::ApplicationFileChoice)> done) override;
    Platform::ApplicationFileReading read(const QUrl &file) const override;
    QImage installedIcon(const QString &bundleIdentifier, int size) const override;
    QImage genericIcon(int size) const override;
    // The icons installed now; counted.
    InstalledIcons installedIcons() const override;
    int installedIconReadings() const { return m_installedIconReadings; }

    // A file that reads as this; other files read as no application, under their file name.
    void addFile(const QUrl &file, Platform::ApplicationFileReading reading)
    {
        m_files.insert(file, std::move(reading));
    }
    // An installed application with this icon.
    void install(const QString &bundleIdentifier, QImage icon) { m_icons.insert(bundleIdentifier, std::move(icon)); }

    // The chooser is open (asked for and not answered yet).
    bool isChoosing() const { return bool(m_pending); }
    int chooserCount() const { return m_chooserCount; }
    // Closes the open chooser with this answer; false when none is open or its parent is gone.
    bool answer(Platform::ApplicationFileChoice choice);
    bool cancel()
    {
        return answer(std::unexpected(Platform::ApplicationFileChooserError{3072, QStringLiteral("cancelled")}));
    }

    // The colour every generic icon is filled with, so tests can tell it.
    static QColor genericIconColor() { return QColor(0x80, 0x80, 0x90); }

private:
    QHash<QUrl, Platform::ApplicationFileReading> m_files;
    QHash<QString, QImage> m_icons;
    std::function<void(Platform::ApplicationFileChoice)> m_pending;
    QPointer<QWidget> m_parent;
    bool m_hasParent = false;
    int m_chooserCount = 0;
    mutable int m_installedIconReadings = 0;
};

} // namespace Vorazar
