/*
 * Builds the banner text of a change from the titles of whatever lost its binding, choosing the
 * sentence by the number of names and by whether a combination was assigned.
 */
#include "Features/Shortcuts/ShortcutChange.h"

#include <QStringList>

namespace Vorazar {

QString ShortcutChange::message(const Platform::KeyboardLayout *layout) const
{
    QStringList names;
    for (const WindowAction displacedAction : displaced)
        names.append(title(displacedAction));
    for (const ShortcutCommand displacedCommand : displacedCommands)
        names.append(title(displacedCommand));

    if (names.isEmpty())
        return preset ? title(*preset) + QStringLiteral(" applied.") : QString();
    if (!shortcut)
        return QStringLiteral("Applying the layout preset cleared the shortcut for %1.")
            .arg(names.join(QStringLiteral(", ")));
    const QString combination = shortcut->displayString(layout);
    if (names.size() == 1)
        return QStringLiteral("%1 was taken from %2.").arg(combination, names.first());
    // Only the first name is shown, with actions ahead of commands: three names give the first one
    // "and 2 more".
    return QStringLiteral("%1 was taken from %2 and %3 more.").arg(combination, names.first()).arg(names.size() - 1);
}

} // namespace Vorazar
