#pragma once

#include "Features/Settings/SettingsOperationalStatus.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <iosfwd>

namespace Vorazar {

// The four looks of the menu-bar item.
enum class MenuBarPresentation {
    recording,
    needsAccessibility,
    paused,
    ready,
};

namespace MenuBarPresentations {
// A running recording wins over every status; otherwise the status of the same meaning.
MenuBarPresentation resolve(bool isRecording, SettingsOperationalStatus status);
} // namespace MenuBarPresentations

QString label(MenuBarPresentation presentation);
// The symbol names to try, best first.
QStringList symbolCandidates(MenuBarPresentation presentation);
// The first candidate the platform can draw (see SymbolAvailability).
QString symbolName(MenuBarPresentation presentation, const std::function<bool(const QString &)> &canLoad);

QString toString(MenuBarPresentation presentation);
void PrintTo(MenuBarPresentation presentation, std::ostream *os);

namespace SymbolAvailability {
// The first name canLoad accepts; the last name when it accepts none; "questionmark" for an
// empty list.
QString firstAvailable(const QStringList &names, const std::function<bool(const QString &)> &canLoad);
} // namespace SymbolAvailability

} // namespace Vorazar
