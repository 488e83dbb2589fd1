#pragma once

#include "Platform/Permissions.h"

namespace Vorazar {

// X11 lets any client move other clients' windows and read their pixels: there is no such
// permission to ask for, so both count as granted and there is no settings pane to open.
class X11Permissions final : public Platform::Permissions {
public:
    bool isAccessibilityTrusted() override { return true; }
    bool isScreenCaptureAllowed() override { return true; }
    bool requestAccessibility() override { return true; }
    bool requestScreenCapture() override { return true; }
    bool openPrivacySettings(const QString &) override { return false; }
};

} // namespace Vorazar
