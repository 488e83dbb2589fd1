#pragma once

#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Features/Shortcuts/Recording/ShortcutCaptureFixture.h"
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"
#include "Shared/VirtualScheduler.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSet>

namespace Vorazar {

// A settings host whose remote switches a test turns off; it reports every recorder state.
class LayoutsPageTestHost : public SettingsPageHost {
public:
    QSet<ProductFeature> switchedOff;
    bool capturing = false;
    Signal<> changed;

    SettingsOperationalStatus operationalStatus() const override { return SettingsOperationalStatus::running; }
    bool isFeatureAvailable(ProductFeature feature) const override { return !switchedOff.contains(feature); }
    bool capturesShortcut() const override { return capturing; }
    void setShortcutCaptureActive(bool active) override { capturing = active; }
    void presentConfiguration(PracticeConfigurationFeature) override {}
    Signal<> &settingsPageHostChanged() override { return changed; }
};

// The store, the simulated key path, the host and the scheduler the layouts pages are built with.
class LayoutsSettingsFixture : public ShortcutCaptureFixture {
protected:
    ShortcutRecorderContext recorders(std::optional<PracticeSettingsContext> practice = std::nullopt)
    {
        return {host,
                registry,
                environment(),
                scheduler,
                notifications,
                QStringLiteral("LayoutsTestDidResignActive"),
                std::move(practice)};
    }

    // One turn of the loop: queued work and the scheduler's due work.
    void turn(double seconds = 0.05)
    {
        QCoreApplication::processEvents();
        scheduler.advance(seconds);
        QCoreApplication::processEvents();
    }

    LayoutsPageTestHost host;
    VirtualScheduler scheduler;
    SettingsEnvironment settings{InterfaceTypography(QApplication::font()), {}};
};

} // namespace Vorazar
