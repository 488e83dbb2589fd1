#pragma once

#include "Platform/Permissions.h"

#include <QStringList>

namespace Vorazar {

class SimDesktop;

// Permissions of a simulated desktop. Accessibility trust is the desktop's own switch, so the
// accessibility client and this object always agree. A prompt grants access only when the test
// said the user will grant it; otherwise it leaves the switches as they are.
class SimPermissions final : public Platform::Permissions {
public:
    explicit SimPermissions(SimDesktop &desktop)
        : m_desktop(desktop)
    {
    }

    // --- Platform::Permissions ---
    bool isAccessibilityTrusted() override;
    bool isScreenCaptureAllowed() override;
    bool requestAccessibility() override;
    bool requestScreenCapture() override;
    bool userGrantsPermissions() const override { return m_userGrants; }
    bool openPrivacySettings(const QString &anchor) override;

    // --- switches and counters ---
    void setScreenCaptureAllowed(bool allowed) { m_screenCaptureAllowed = allowed; }
    // What the user answers to the next prompts.
    void setGrantsOnPrompt(bool grants) { m_grantsOnPrompt = grants; }
    // Off: the desktop has no settings to open (as on X11); the request is still counted.
    void setHasPrivacySettings(bool has) { m_hasPrivacySettings = has; }
    // False: a desktop like X11's, where nobody is asked and nothing can be granted.
    void setUserGrantsPermissions(bool grants) { m_userGrants = grants; }

    int readCount() const { return m_readCount; }
    int accessibilityPromptCount() const { return m_accessibilityPrompts; }
    int screenCapturePromptCount() const { return m_screenCapturePrompts; }
    const QStringList &openedSettingsAnchors() const { return m_openedAnchors; }

private:
    SimDesktop &m_desktop;
    bool m_screenCaptureAllowed = true;
    bool m_grantsOnPrompt = false;
    bool m_hasPrivacySettings = true;
    bool m_userGrants = true;
    int m_readCount = 0;
    int m_accessibilityPrompts = 0;
    int m_screenCapturePrompts = 0;
    QStringList m_openedAnchors;
};

} // namespace Vorazar
