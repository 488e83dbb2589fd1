#include "Features/Shortcuts/HeldShortcutMessage.h"

namespace Vorazar {

QString heldShortcutMessage(const QString &combination, const QString &commandTitle)
{
    return QStringLiteral("The shortcut %1 for \"%2\" is held by another program, usually the window manager's own "
                          "binding for the same keys; it does nothing here until that binding is freed.")
        .arg(combination, commandTitle);
}

} // namespace Vorazar
