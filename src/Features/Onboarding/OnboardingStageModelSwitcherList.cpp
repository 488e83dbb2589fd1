/*
 * Mirrors the practice switcher's session into the list model that presents it. Without a session
 * the list is emptied; with one, windows and thumbnails are rebuilt only when the order of apps
 * differs, and the selection is then brought into line. The session is the source and is never
 * changed here, so the sync can be repeated freely.
 */
#include "Features/Onboarding/OnboardingStageModel.h"

#include "Features/Onboarding/OnboardingKeyboardMonitor.h"
#include "Preferences/PreferencesStore.h"

namespace Vorazar {

void OnboardingStageModel::syncSwitcherList()
{
    const auto &session = switcher.value();
    if (!session) {
        if (!switcherList.windows.value().isEmpty())
            switcherList.resetPresentation();
        return;
    }

    QStringList listed;
    for (const auto &window : switcherList.windows.value())
        listed.append(window.id);
    QStringList order;
    for (const auto app : session->order)
        order.append(rawValue(app));
    // Comparing identifiers in order keeps a mere selection change cheap: when the selection goes
    // from 0 to 1 in an unchanged list, the artwork is not asked again and only the offset below
    // is applied.
    if (listed != order) {
        // The practice switcher opens with the user's switch commands and takes Escape, the
        // arrows and the launch modifier's release; its footer and cards offer no other key.
        CommandShortcuts shortcuts;
        for (const ShortcutCommand command : {ShortcutCommand::switchWindows, ShortcutCommand::switchWindowsReverse}) {
            if (const auto found = m_preferences.commandShortcuts.value().find(command);
                found != m_preferences.commandShortcuts.value().end())
                shortcuts.emplace(command, found->second);
        }
        shortcuts.emplace(ShortcutCommand::switcherCancel,
                          ShortcutDefinition{OnboardingKeyboardMonitor::escapeKeyCode, 0});
        switcherList.switcherShortcuts = std::move(shortcuts);

        QList<WindowDescriptor> windows;
        WindowListOverlayModel::Thumbnails thumbnails;
        for (const auto app : session->order) {
            if (m_artwork) {
                windows.append(m_artwork->descriptor(app));
                // An app whose thumbnail does not render stays in the list and simply has no entry
                // in the map.
                if (const auto image = m_artwork->thumbnail(app))
                    thumbnails.insert(rawValue(app), *image);
            } else {
                WindowDescriptor names; // without artwork the cards carry the names only
                names.id = rawValue(app);
                names.appName = title(app);
                windows.append(std::move(names));
            }
        }
        switcherList.windows = std::move(windows);
        switcherList.thumbnails = std::move(thumbnails);
    }

    // The list model takes a relative step, so the difference is passed: session at 2 and list at
    // 0 gives +2. It is read after any rebuild, because it must refer to the list now shown.
    if (switcherList.selectionIndex.value() != session->selection)
        switcherList.selectOffset(session->selection - switcherList.selectionIndex.value());
}

} // namespace Vorazar
