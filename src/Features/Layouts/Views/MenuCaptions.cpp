/*
 * Builds the menu's short texts from an action, a window count and a shortcut text, without
 * keeping any state.
 */
#include "Features/Layouts/Views/MenuCaptions.h"

namespace Vorazar::MenuCaptions {

QString tilingCountCaption(bool tilingAvailable, int tileableWindowCount)
{
    // Unavailability is tested first, so it is reported even when there are too few windows.
    if (!tilingAvailable)
        return QStringLiteral("Temporarily unavailable");
    if (tileableWindowCount < 2)
        return QStringLiteral("Needs two windows");
    return QString::number(tileableWindowCount) + QStringLiteral(" on this display");
}

QString captionTitle(WindowAction action, int tileableWindowCount)
{
    // A tiling with 3 windows ends in "3 windows"; with 1 or 0 it falls through to the plain
    // title.
    if (isWindowTiling(action) && tileableWindowCount > 1)
        return shortTitle(action) + QStringLiteral(" · ") + QString::number(tileableWindowCount)
            + QStringLiteral(" windows");
    return title(action);
}

QString tooltip(WindowAction action, const QString &shortcutText)
{
    if (shortcutText.isEmpty())
        return title(action);
    return title(action) + QStringLiteral(" · ") + shortcutText;
}

} // namespace Vorazar::MenuCaptions
