#pragma once

#include "Platform/Accessibility.h"
#include "Platform/Sim/SimFault.h"

namespace Vorazar {

class SimDesktop;
class SimElement;

// The accessibility client over the Sim's element tree. Every call is logged on the desktop
// (SimDesktop::accessibilityLog) with the error it answered. Any thread may call it: each call
// runs whole under the desktop's lock (SimDesktop::serve).
class SimAccessibility final : public Platform::Accessibility {
public:
    explicit SimAccessibility(SimDesktop &desktop)
        : m_desktop(desktop)
    {
    }

    bool isProcessTrusted() override;
    Platform::AXElement systemWideElement() override;
    Platform::AXElement applicationElement(std::int32_t processIdentifier) override;
    std::optional<std::int32_t> processIdentifier(Platform::AXElement element) override;
    Platform::AXReadResult copyAttributeValue(Platform::AXElement element, const QString &attribute) override;
    Platform::AXBatchResult copyMultipleAttributeValues(Platform::AXElement element,
                                                        const QStringList &attributes) override;
    Platform::AXError setAttributeValue(Platform::AXElement element, const QString &attribute,
                                        const Platform::AXValue &value) override;
    Platform::AXSettableResult isAttributeSettable(Platform::AXElement element, const QString &attribute) override;
    Platform::AXError performAction(Platform::AXElement element, const QString &action) override;
    Platform::AXElementResult copyElementAtPosition(Platform::AXElement element, Point point) override;
    Platform::AXError setMessagingTimeout(Platform::AXElement element, float seconds) override;
    std::optional<Platform::AXWindowNumberResult> windowNumber(Platform::AXElement element) override;
    // A stepping window's stepped size (SimWindow::steppedSize).
    std::optional<Size> roundedWindowSize(Platform::AXElement element, Size size) override;
    // Held for the window's heldInTile, unless the window manager stopped (holdsFrameWrites):
    // then, as on X11, the ask is unanswered. A window not held stands for one not maximized
    // vertically, which X11 answers free without asking.
    Platform::TileHold holdsInTile(Platform::AXElement window) override;
    // The desktop's window-manager move (SimWindowManagerMove).
    Platform::InteractiveMoveEnd cancelInteractiveMove(Platform::AXElement window) override;
    void resumeInteractiveMove(Platform::AXElement window, Point pointer) override;

private:
    // The live element behind a handle, or the error every call on it answers.
    Platform::AXError resolve(Platform::AXElement handle, SimElement *&element) const;
    std::optional<SimFault> takeFault(SimElement &element, SimCall call, const QString &name,
                                      bool exactAttribute = false) const;
    void log(SimCall call, Platform::AXElement element, QStringList names, Platform::AXError error);

    SimDesktop &m_desktop;
};

} // namespace Vorazar
