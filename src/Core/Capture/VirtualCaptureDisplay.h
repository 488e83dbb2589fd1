#pragma once

#include "Core/Capture/VirtualDisplayProbeFailure.h"
#include "Platform/VirtualDisplays.h"
#include "Shared/Geometry.h"

#include <QList>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>

namespace Vorazar {

// One temporary virtual monitor of the development copy's capture experiment: made through the
// platform's virtual-display classes looked up by name, given its one mode, moved beyond every
// real display in one configuration transaction, and removed again. It announces vendor 0x5152,
// model 0x5052 and serial 0x51525031, the numbers the screen geometry leaves out of every screen
// list. The monitor exists while `display` is held; releasing the instance removes it too.
class VirtualCaptureDisplay {
public:
    using Made = std::expected<std::unique_ptr<VirtualCaptureDisplay>, VirtualDisplayProbeFailure>;

    static constexpr std::uint32_t pixelsWide = 1280;
    static constexpr std::uint32_t pixelsHigh = 800;
    static constexpr double refreshRate = 60.0;
    static constexpr double beyondGap = 1024;

    // Refused outside the development copy before anything is looked up; `unavailable` without
    // the platform facility or with any class, setter or method of it missing; `creationFailed`
    // when the mode or the display cannot be made or the display has no number. On success the
    // display exists, without its mode applied.
    static Made make(Platform::VirtualDisplays *platform, bool isDevelopment);
    ~VirtualCaptureDisplay();
    VirtualCaptureDisplay(const VirtualCaptureDisplay &) = delete;
    VirtualCaptureDisplay &operator=(const VirtualCaptureDisplay &) = delete;

    std::uint32_t displayID() const { return m_displayID; }
    bool isConnected() const { return m_display != nullptr; }

    // Applies the one mode; `configurationFailed` when refused or after disconnect().
    std::expected<void, VirtualDisplayProbeFailure> activate();
    // Moves the display's origin to (max x of the frames + 1024, rounded up, 0), frames in global
    // display coordinates. Bad input fails before a configuration is begun; a refused origin
    // cancels it, so the arrangement stays as it was.
    std::expected<void, VirtualDisplayProbeFailure> placeBeyond(const QList<Rect> &frames);
    // The x origin placeBeyond() would choose; nothing for no frames, a maximum that is not
    // finite, or an origin outside the signed 32-bit range.
    static std::optional<std::int32_t> originBeyond(const QList<Rect> &frames);
    // Releases the display, which removes it.
    void disconnect();

private:
    using ApplySettings =
        std::function<bool(const Platform::VirtualDisplays::ObjectRef &, const Platform::VirtualDisplays::ObjectRef &)>;

    VirtualCaptureDisplay(Platform::VirtualDisplays &platform, std::uint32_t displayID,
                          Platform::VirtualDisplays::ObjectRef display, Platform::VirtualDisplays::ObjectRef settings,
                          ApplySettings applySettings);

    Platform::VirtualDisplays &m_platform;
    std::uint32_t m_displayID = 0;
    Platform::VirtualDisplays::ObjectRef m_display;
    Platform::VirtualDisplays::ObjectRef m_settings;
    ApplySettings m_applySettings;
};

} // namespace Vorazar
