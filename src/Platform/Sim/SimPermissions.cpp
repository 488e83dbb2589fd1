/*
 * Answers permission checks and prompts from switches, counting reads and prompts. Accessibility
 * is read from and granted on the desktop, while screen capture has its own switch here.
 */
#include "Platform/Sim/SimPermissions.h"

#include "Platform/Sim/SimDesktop.h"

namespace Vorazar {

bool SimPermissions::isAccessibilityTrusted()
{
    ++m_readCount;
    return m_desktop.isAccessibilityTrusted();
}

bool SimPermissions::isScreenCaptureAllowed()
{
    ++m_readCount;
    return m_screenCaptureAllowed;
}

bool SimPermissions::requestAccessibility()
{
    ++m_accessibilityPrompts;
    // Without a grant the prompt returns the current state, so access given earlier still reads as
    // true.
    if (m_grantsOnPrompt)
        m_desktop.setAccessibilityTrusted(true);
    return m_desktop.isAccessibilityTrusted();
}

bool SimPermissions::requestScreenCapture()
{
    ++m_screenCapturePrompts;
    if (m_grantsOnPrompt)
        m_screenCaptureAllowed = true;
    return m_screenCaptureAllowed;
}

bool SimPermissions::openPrivacySettings(const QString &anchor)
{
    m_openedAnchors.append(anchor);
    return m_hasPrivacySettings;
}

} // namespace Vorazar
