/*
 * Decides which restore items the settings window offers, when they can be chosen, how the
 * confirmation is worded and which extra steps follow. Everything is computed from the arguments;
 * nothing is restored here. Wherever resetAll is passed it takes precedence, and the section then
 * has no influence on the result.
 */
#include "Features/Settings/SettingsRestorePolicy.h"

#include "Features/Settings/FeatureCatalog.h"

namespace Vorazar::SettingsRestorePolicy {

std::optional<QString> pageItemTitle(SettingsSection section)
{
    if (section == SettingsSection::diagnostics)
        return std::nullopt;
    return QStringLiteral("Restore ") + title(section) + QStringLiteral(" Defaults\u2026");
}

QString allItemTitle() { return QStringLiteral("Restore All Settings\u2026"); }

bool isPageItemEnabled(bool isSearching, bool updateSessionInProgress, bool recordingShortcut)
{
    // Builds on the rule for the full restore, so a condition added there also blocks the page
    // item; searching blocks only the page item.
    return !isSearching && isAllItemEnabled(updateSessionInProgress, recordingShortcut);
}

bool isAllItemEnabled(bool updateSessionInProgress, bool recordingShortcut)
{
    return !updateSessionInProgress && !recordingShortcut;
}

QString confirmationTitle(bool resetAll, SettingsSection section)
{
    if (resetAll)
        return QStringLiteral("Restore all settings?");
    return QStringLiteral("Restore ") + title(section) + QStringLiteral(" defaults?");
}

QString confirmationMessage(bool resetAll, SettingsSection section, bool userGrantsPermissions)
{
    if (resetAll) {
        const QString restored = QStringLiteral("Restore feature options, spacing, motion, all keyboard shortcuts, "
                                                "startup, and update preferences. ");
        return restored
            + (userGrantsPermissions
                   ? QStringLiteral("System permissions, the welcome guide, and saved diagnostics are kept.")
                   : QStringLiteral("The welcome guide and saved diagnostics are kept."));
    }
    // Tested before the single-section cases below, so a section in this set gets the shared-gap
    // text even if it has a text of its own further down.
    if (FeatureCatalog::sectionsRestoringSharedTuning().contains(section)) {
        return QStringLiteral("Restore this page's options, including the shared window gap used by layouts, tiling, "
                              "Edge Snap, and Snap Island. Keyboard shortcuts are kept.");
    }
    if (section == SettingsSection::shortcuts)
        return QStringLiteral("Replace every keyboard binding with Vorazar's defaults.");
    if (section == SettingsSection::snapIsland) {
        return QStringLiteral("Restore Snap Island's options, layout selection, and order. The shared window gap and "
                              "keyboard shortcuts are kept.");
    }
    // The remaining pages share one text, which mentions system permissions only where the user
    // grants them.
    return userGrantsPermissions
        ? QStringLiteral("Restore this page's preferences. Other pages and system permissions are kept.")
        : QStringLiteral("Restore this page's preferences. Other pages are kept.");
}

Steps steps(bool resetAll, SettingsSection section, bool isDevelopment)
{
    // Values follow the field order of Steps: login item, then update defaults. General outside
    // development gives {true, false}, About gives {false, true}, and a full restore in the
    // development copy gives {false, true}.
    return {(resetAll || section == SettingsSection::general) && !isDevelopment,
            resetAll || section == SettingsSection::about};
}

} // namespace Vorazar::SettingsRestorePolicy
