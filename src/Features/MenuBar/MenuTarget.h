#pragma once

#include "Features/Layouts/WindowAction.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// The window a menu-bar action would arrange, as the menu shows it.
struct MenuTarget {
    std::int32_t processIdentifier = 0;
    // The application's localized name; "Frontmost app" when it has none.
    QString appName;
    // None while the window is not known yet or has no title.
    std::optional<QString> windowTitle;
    std::optional<QImage> icon;
    // The layout the window is in now, or was just asked for; none when it matches no layout.
    std::optional<WindowAction> activeAction;

    // A copy with another active action.
    MenuTarget withActiveAction(std::optional<WindowAction> action) const;

    // The icon takes no part: a rescan that draws a new image for the same window must not
    // republish the target.
    bool operator==(const MenuTarget &other) const
    {
        return processIdentifier == other.processIdentifier && appName == other.appName
            && windowTitle == other.windowTitle && activeAction == other.activeAction;
    }
};

// The name shown for an application without one.
inline const QString menuTargetFallbackAppName = QStringLiteral("Frontmost app");

QString toString(const MenuTarget &target);
void PrintTo(const MenuTarget &target, std::ostream *os);

} // namespace Vorazar
