#pragma once

#include <QString>

#include <optional>

namespace Vorazar {

class NotificationCenter;
struct Notification;

// What the user is told of the settings file, posted on the application's notification centre
// as ApplicationNotifications::settingsFileNotice.
struct SettingsFileNotice {
    enum class Kind {
        notSaved, // once, until a write succeeds: the file could not be read or written, or a change is lost at quit
        saved, // the first write that succeeds after that
        keptAside, // the file was put aside before it was replaced
        // A setting of ours stands only inside another line, not on a line of its own: not read
        // from it; the line is kept with the ignored lines
        notRead,
    };
    Kind kind = Kind::notSaved;
    QString title;
    QString text;

    bool operator==(const SettingsFileNotice &) const = default;

    void post(NotificationCenter &notifications) const;
    // The notice a notification carries; none for another notification.
    static std::optional<SettingsFileNotice> from(const Notification &notification);
};

} // namespace Vorazar
