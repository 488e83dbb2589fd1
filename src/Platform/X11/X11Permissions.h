#pragma once

#include "Platform/Permissions.h"

namespace Vorazar {

// X11 lets any client move other clients' windows and read their pixels: there is no such
// permission to ask for and no settings pane to open. Accessibility counts as granted; screen
// capture as the server's Composite extension (0.2 or later) allows, probed once by the caller.
// Any thread may read it.
class X11Permissions final : public Platform::Permissions {
public:
    explicit X11Permissions(bool screenCaptureAvailable = true)
        : m_screenCapture(screenCaptureAvailable)
    {
    }

    bool isAccessibilityTrusted() override { return true; }
    bool isScreenCaptureAllowed() override { return m_screenCapture; }
    bool userGrantsPermissions() const override { return false; }
    bool requestAccessibility() override { return true; }
    bool requestScreenCapture() override { return m_screenCapture; }
    bool openPrivacySettings(const QString &) override { return false; }

private:
    const bool m_screenCapture;
};

} // namespace Vorazar
