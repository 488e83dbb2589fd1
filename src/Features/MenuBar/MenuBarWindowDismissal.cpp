/*
 * Hides the recorded window, provided QPointer still holds one.
 */
#include "Features/MenuBar/MenuBarWindowDismissal.h"

namespace Vorazar {

void MenuBarWindowDismissal::dismiss()
{
    if (m_window)
        m_window->hide();
}

} // namespace Vorazar
