#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace Vorazar {

// The keys of a freedesktop desktop entry (an application's .desktop file) that we use: what
// the application is called, how it starts, which window class it announces and its icon.
// Only the [Desktop Entry] group is read; localized keys (Name[de]) are ignored.
struct DesktopEntry {
    QString name;
    QString exec;
    std::optional<QString> startupWMClass;
    QString icon;

    // Nothing when the text has no [Desktop Entry] group with a Name or an Exec.
    static std::optional<DesktopEntry> parse(const QByteArray &text);
    // Nothing when the file cannot be read or does not parse.
    static std::optional<DesktopEntry> read(const QString &path);

    // Exec split into its arguments: double quotes group, and inside them \" \` \$ \\ stand for
    // the character; field codes (%f, %U, ...) are dropped, %% is a percent sign.
    QStringList execArguments() const;
    // The file name of the program Exec starts; nothing without one.
    std::optional<QString> programName() const;
    // How running applications name it: StartupWMClass, else the program's name, lower-cased
    // (a window's WM_CLASS class, lower-cased, is its application identifier).
    std::optional<QString> applicationIdentifier() const;

    bool operator==(const DesktopEntry &) const = default;
};

} // namespace Vorazar
