#pragma once

#include "Platform/VirtualDisplays.h"
#include "Shared/Lifetime.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace Vorazar {

class Scheduler;
class SimDesktop;

// The virtual-display facility on the Sim desktop. Every class, method and setter exists until a
// test marks it missing; each lookup is logged by name in order. A display made through it joins
// the desktop's display list (to the right of every display, announcing what its descriptor
// says) `onlineDelay` seconds after it is made, and leaves it `offlineDelay` seconds after its
// last reference goes; none: never. Creation, mode and configuration failures are scripted.
// Panels are windows of this process (the desktop's current process, added as an accessory
// application when missing) whose stills show the picture last given; a picture given while the
// panel is minimised shows once it is restored (or never, with keepsPictureAfterRestore).
class SimVirtualDisplays final : public Platform::VirtualDisplays {
public:
    SimVirtualDisplays(SimDesktop &desktop, Scheduler &scheduler);
    ~SimVirtualDisplays() override;

    bool hasClass(const QString &className) const override;
    bool isObjectSubclass(const QString &className) const override;
    bool hasInstanceMethod(const QString &className, const QString &selector) const override;
    bool hasClassMethod(const QString &className, const QString &selector) const override;
    bool respondsToSelector(const ObjectRef &object, const QString &selector) const override;
    ObjectRef makeObject(const QString &className) override;
    ObjectRef allocate(const QString &className) override;
    ObjectRef initializeMode(const ObjectRef &allocated, std::uint32_t width, std::uint32_t height,
                             double refreshRate) override;
    ObjectRef initializeDisplay(const ObjectRef &allocated, const ObjectRef &descriptor) override;
    bool applySettings(const ObjectRef &display, const ObjectRef &settings) override;
    void setValue(const ObjectRef &object, const QString &key, const QVariant &value) override;
    QVariant value(const ObjectRef &object, const QString &key) const override;
    ConfigurationError beginConfiguration(std::optional<Configuration> &configuration) override;
    ConfigurationError configureOrigin(Configuration configuration, std::uint32_t displayID, std::int32_t x,
                                       std::int32_t y) override;
    ConfigurationError cancelConfiguration(Configuration configuration) override;
    ConfigurationError completeConfiguration(Configuration configuration, std::uint32_t option) override;
    std::unique_ptr<Panel> makePanel(Rect contentRect, const QString &title) override;

    // The availability table: a class ("CGVirtualDisplay"), an instance method or a setter the
    // objects answer ("CGVirtualDisplayDescriptor.setSerialNum:"), a class method
    // ("CGVirtualDisplayMode+alloc").
    void setMissing(const QString &name, bool missing = true);
    void setNotObjectSubclass(const QString &className) { m_notObjectSubclasses.insert(className); }
    // "class CGVirtualDisplay", "method CGVirtualDisplay.applySettings:", "responds
    // CGVirtualDisplayDescriptor.setName:", "classMethod CGVirtualDisplayMode+alloc", in order.
    const QStringList &lookups() const { return m_lookups; }

    // Creation failures: the allocation of a class, the mode's or the display's initialiser
    // returning nothing, a display number of 0.
    void setAllocationFails(const QString &className) { m_failingAllocations.insert(className); }
    void setModeInitializerFails(bool fails) { m_modeInitFails = fails; }
    void setDisplayInitializerFails(bool fails) { m_displayInitFails = fails; }
    void setReportsZeroDisplayID(bool zero) { m_zeroDisplayID = zero; }
    void setApplySettingsFails(bool fails) { m_applyFails = fails; }
    // Configuration errors, returned by the next call of each step.
    void setBeginError(ConfigurationError error) { m_beginError = error; }
    void setOriginError(ConfigurationError error) { m_originError = error; }
    void setCompleteError(ConfigurationError error) { m_completeError = error; }
    int beganConfigurations() const { return m_began; }
    int cancelledConfigurations() const { return m_cancelled; }

    // The online/offline script.
    void setOnlineDelay(std::optional<double> seconds) { m_onlineDelay = seconds; }
    void setOfflineDelay(std::optional<double> seconds) { m_offlineDelay = seconds; }
    // After a restore the panel keeps showing the picture it had when it was minimised.
    void setKeepsPictureAfterRestore(bool keeps) { m_keepsPicture = keeps; }
    bool keepsPictureAfterRestore() const { return m_keepsPicture; }

    // Displays made and not yet removed from the desktop (online or not).
    int liveDisplayCount() const;
    // Displays made so far.
    int madeDisplayCount() const { return int(m_nextDisplayID - firstDisplayID); }
    // Displays whose objects are alive.
    int connectedDisplayCount() const;
    // The last panel's window number; none before any.
    std::optional<std::uint32_t> lastPanelWindow() const { return m_lastPanel; }
    SimDesktop &desktop() const { return m_desktop; }

    struct DisplayState;
    class SimObject;

private:
    void bringOnline(std::uint32_t id);
    void takeOffline(std::uint32_t id);
    void released(std::uint32_t id);
    bool missing(const QString &name) const { return m_missing.contains(name); }

    SimDesktop &m_desktop;
    Scheduler &m_scheduler;
    QSet<QString> m_missing;
    QSet<QString> m_notObjectSubclasses;
    mutable QStringList m_lookups;
    QSet<QString> m_failingAllocations;
    bool m_modeInitFails = false;
    bool m_displayInitFails = false;
    bool m_zeroDisplayID = false;
    bool m_applyFails = false;
    ConfigurationError m_beginError = 0;
    ConfigurationError m_originError = 0;
    ConfigurationError m_completeError = 0;
    int m_began = 0;
    int m_cancelled = 0;
    Configuration m_nextConfiguration = 1;
    QHash<Configuration, QHash<std::uint32_t, Point>> m_openConfigurations;
    std::optional<double> m_onlineDelay = 0.1;
    std::optional<double> m_offlineDelay = 0.1;
    bool m_keepsPicture = false;
    static constexpr std::uint32_t firstDisplayID = 0x7f000001;
    std::uint32_t m_nextDisplayID = firstDisplayID;
    QHash<std::uint32_t, std::shared_ptr<DisplayState>> m_displays;
    std::optional<std::uint32_t> m_lastPanel;
    Lifetime m_lifetime;
};

} // namespace Vorazar
