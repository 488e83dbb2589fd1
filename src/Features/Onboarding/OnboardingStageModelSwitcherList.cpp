#include "Features/Onboarding/OnboardingStageModel.h"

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
    if (listed != order) {
        auto shortcuts = defaultCommandShortcuts();
        for (const auto &[command, shortcut] : m_preferences.commandShortcuts.value())
            shortcuts[command] = shortcut;
        switcherList.switcherShortcuts = std::move(shortcuts);

        QList<WindowDescriptor> windows;
        WindowListOverlayModel::Thumbnails thumbnails;
        for (const auto app : session->order) {
            if (m_artwork) {
                windows.append(m_artwork->descriptor(app));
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

    if (switcherList.selectionIndex.value() != session->selection)
        switcherList.selectOffset(session->selection - switcherList.selectionIndex.value());
}

} // namespace Vorazar
