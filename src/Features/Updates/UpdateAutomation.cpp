/*
 * Translates the update choice between its three forms: the enum, its text, and the pair of flags
 * for checking and installing. The flag functions and updateAutomation are inverses, so a choice
 * split into its flags and joined again stays the same.
 */
#include "Features/Updates/UpdateAutomation.h"

#include "Shared/EnumLookup.h"

#include <array>

namespace Vorazar {

QString rawValue(UpdateAutomation automation)
{
    switch (automation) {
    case UpdateAutomation::manual:
        return QStringLiteral("manual");
    case UpdateAutomation::notify:
        return QStringLiteral("notify");
    case UpdateAutomation::install:
        return QStringLiteral("install");
    }
    return {};
}

// Matches against the texts of rawValue, so the two cannot drift apart. A new case must be added
// to this array by hand, or its text will not be recognised.
std::optional<UpdateAutomation> updateAutomationFromRawValue(QStringView text)
{
    return caseWithRawValue(std::array{UpdateAutomation::manual, UpdateAutomation::notify, UpdateAutomation::install},
                            text, [](UpdateAutomation automation) { return rawValue(automation); });
}

bool checksAutomatically(UpdateAutomation automation) { return automation != UpdateAutomation::manual; }

bool installsAutomatically(UpdateAutomation automation) { return automation == UpdateAutomation::install; }

QString detail(UpdateAutomation automation)
{
    switch (automation) {
    case UpdateAutomation::manual:
        return QStringLiteral("Check for updates when you choose Check for Updates.");
    case UpdateAutomation::notify:
        return QStringLiteral("Check once a day and ask before installing an update.");
    case UpdateAutomation::install:
        return QStringLiteral(
            "Check once a day, download updates in the background, and relaunch Vorazar to install them.");
    }
    return {};
}

// Four flag pairs map to three choices: without checks the install flag is ignored, so (false,
// true) gives manual.
UpdateAutomation updateAutomation(bool checks, bool installs)
{
    if (!checks)
        return UpdateAutomation::manual;
    return installs ? UpdateAutomation::install : UpdateAutomation::notify;
}

} // namespace Vorazar
