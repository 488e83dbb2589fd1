#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

class QWidget;

namespace Vorazar::Platform {

// Why the application-file chooser ended without files.
struct ApplicationFileChooserError {
    // The user closed the chooser without choosing.
    static constexpr int userCancelledCode = 3072;

    int code = 0;
    QString description;

    bool isUserCancelled() const { return code == userCancelledCode; }
    bool operator==(const ApplicationFileChooserError &) const = default;
};

using ApplicationFileChoice = std::expected<QList<QUrl>, ApplicationFileChooserError>;

// One chosen file read as an application.
struct ApplicationFileReading {
    // What the user knows the file as (the application's name, else the file's).
    QString displayName;
    // How running applications name it; none when the file is no application or names none.
    std::optional<QString> bundleIdentifier;

    bool operator==(const ApplicationFileReading &) const = default;
};

// Application files on disk: the chooser that picks them, how one reads as an application, and
// the icons of installed applications. Main thread only.
class ApplicationFiles {
public:
    virtual ~ApplicationFiles();

    // Shows the chooser for application files, several at once, over `parent`. `done` is called
    // once, later, with the chosen files or the chooser's error; not after `parent` is gone.
    virtual void choose(QWidget *parent, std::function<void(ApplicationFileChoice)> done) = 0;
    virtual ApplicationFileReading read(const QUrl &file) const = 0;
    // The icon of the installed application with this identifier, `size` pixels square; null
    // when no installed application has it.
    virtual QImage installedIcon(const QString &bundleIdentifier, int size) const = 0;
    // The platform's icon of an application in general, `size` pixels square.
    virtual QImage genericIcon(int size) const = 0;

    // installedIcon's answers from one reading of what is installed, for many look-ups; it
    // keeps what it read and may outlive this object. By default each look-up asks installedIcon.
    using InstalledIcons = std::function<QImage(const QString &bundleIdentifier, int size)>;
    virtual InstalledIcons installedIcons() const;
};

} // namespace Vorazar::Platform
