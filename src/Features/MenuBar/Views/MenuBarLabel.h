#pragma once

#include "Features/MenuBar/MenuBarPresentation.h"

#include <QString>

#include <functional>

namespace Vorazar {

// What the menu-bar extra shows for a presentation: the text, the symbol and, in the development
// copy, the "Vorazar Dev — " prefix and the "DEV" badge beside the text.
struct MenuBarLabel {
    static inline const QString developmentPrefix = QStringLiteral("Vorazar Dev \u2014 ");
    static inline const QString developmentBadge = QStringLiteral("DEV");
    // Between the text and the badge, centred vertically.
    static constexpr int badgeSpacing = 3;
    // The badge's bold font size.
    static constexpr int badgePointSize = 9;

    QString text;
    QString symbolName;
    bool showsDevelopmentBadge = false;

    bool operator==(const MenuBarLabel &) const = default;

    static MenuBarLabel make(MenuBarPresentation presentation, bool isDevelopment,
                             const std::function<bool(const QString &)> &canLoadSymbol);
};

} // namespace Vorazar
