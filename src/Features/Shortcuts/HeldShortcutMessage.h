#pragma once

#include <QString>

namespace Vorazar {

// What the terminal and the log say of a shortcut another program holds (the window manager,
// mostly): the combination and what it would do here.
QString heldShortcutMessage(const QString &combination, const QString &commandTitle);

} // namespace Vorazar
