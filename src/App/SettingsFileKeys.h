#pragma once

#include <QStringList>

namespace Vorazar {

// Every key a service of the application reads from its settings file: a line of the file that
// holds a second "key=" of one of them took in the line after it (SettingsUserDefaults::Environment).
const QStringList &settingsFileKeys();

} // namespace Vorazar
