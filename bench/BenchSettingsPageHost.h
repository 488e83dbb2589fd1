#pragma once

#include "Features/Settings/Views/SettingsPageHost.h"

namespace Vorazar {

// A settings page host that runs, has every feature and records no shortcut.
class BenchSettingsPageHost final : public SettingsPageHost {
public:
    SettingsOperationalStatus operationalStatus() const override { return SettingsOperationalStatus::running; }
    bool isFeatureAvailable(ProductFeature) const override { return true; }
    bool capturesShortcut() const override { return false; }
    void setShortcutCaptureActive(bool) override {}
    void presentConfiguration(PracticeConfigurationFeature) override {}
    Signal<> &settingsPageHostChanged() override { return m_changed; }

private:
    Signal<> m_changed;
};

} // namespace Vorazar
