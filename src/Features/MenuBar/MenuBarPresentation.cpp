/*
 * Turns the recording flag and the operational status into one presentation, and that presentation
 * into the label, symbol and debug text. The switches name each case without a default and let the
 * plain case break out to the final return, which also catches a value outside the enum. Symbol
 * choice runs in two steps: an ordered candidate list, then a search for the first name the
 * caller's predicate accepts.
 */
#include "Features/MenuBar/MenuBarPresentation.h"

#include <ostream>

namespace Vorazar {

MenuBarPresentation MenuBarPresentations::resolve(bool isRecording, SettingsOperationalStatus status)
{
    // Checked before the status, so a recording made while paused or before setup is finished
    // still shows as recording.
    if (isRecording)
        return MenuBarPresentation::recording;
    switch (status) {
    case SettingsOperationalStatus::paused:
        return MenuBarPresentation::paused;
    case SettingsOperationalStatus::setupRequired:
        return MenuBarPresentation::needsAccessibility;
    // Running has no look of its own that needs attention, so it leaves the switch and becomes
    // ready.
    case SettingsOperationalStatus::running:
        break;
    }
    return MenuBarPresentation::ready;
}

QString label(MenuBarPresentation presentation)
{
    switch (presentation) {
    case MenuBarPresentation::recording:
        return QStringLiteral("Vorazar is recording diagnostics");
    case MenuBarPresentation::needsAccessibility:
        return QStringLiteral("Vorazar needs Accessibility access");
    case MenuBarPresentation::paused:
        return QStringLiteral("Vorazar is paused");
    case MenuBarPresentation::ready:
        break;
    }
    return QStringLiteral("Vorazar");
}

// Order matters: the search goes from front to back, and the last name is also returned when no
// candidate is accepted, so it must be the one to fall back on.
QStringList symbolCandidates(MenuBarPresentation presentation)
{
    switch (presentation) {
    case MenuBarPresentation::recording:
        return {QStringLiteral("record.circle.fill"), QStringLiteral("circle.fill")};
    case MenuBarPresentation::needsAccessibility:
        return {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("exclamationmark.triangle")};
    case MenuBarPresentation::paused:
        return {QStringLiteral("pause.rectangle"), QStringLiteral("pause.fill")};
    case MenuBarPresentation::ready:
        break;
    }
    return {QStringLiteral("rectangle.3.group"), QStringLiteral("rectangle.split.3x1")};
}

QString symbolName(MenuBarPresentation presentation, const std::function<bool(const QString &)> &canLoad)
{
    return SymbolAvailability::firstAvailable(symbolCandidates(presentation), canLoad);
}

QString toString(MenuBarPresentation presentation)
{
    switch (presentation) {
    case MenuBarPresentation::recording:
        return QStringLiteral("recording");
    case MenuBarPresentation::needsAccessibility:
        return QStringLiteral("needsAccessibility");
    case MenuBarPresentation::paused:
        return QStringLiteral("paused");
    case MenuBarPresentation::ready:
        break;
    }
    return QStringLiteral("ready");
}

void PrintTo(MenuBarPresentation presentation, std::ostream *os) { *os << toString(presentation).toStdString(); }

// With the paused candidates, a predicate that rejects "pause.rectangle" leads to "pause.fill",
// whether or not that one is accepted. A returned name is therefore no proof that it can be
// loaded.
QString SymbolAvailability::firstAvailable(const QStringList &names,
                                           const std::function<bool(const QString &)> &canLoad)
{
    if (names.isEmpty())
        return QStringLiteral("questionmark");
    // An empty predicate cannot be called; the search is skipped and the last name is returned.
    if (canLoad) {
        for (const QString &name : names) {
            if (canLoad(name))
                return name;
        }
    }
    return names.last();
}

} // namespace Vorazar
