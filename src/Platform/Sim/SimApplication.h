#pragma once

#include "Platform/Sim/SimElement.h"
#include "Platform/Sim/SimWindow.h"
#include "Platform/Workspace.h"

#include <QImage>

namespace Vorazar {

struct SimApplicationConfig {
    // Default: the bundle identifier's last part, capitalised ("com.example.editor": "Editor").
    QString name;
    // Default: the next free number.
    std::optional<std::int32_t> processIdentifier;
    Platform::ActivationPolicy activationPolicy = Platform::ActivationPolicy::regular;
    bool hidden = false;
    // The value of "AXEnhancedUserInterface" that frame-write sessions find.
    bool enhancedUserInterface = false;
    QImage icon;
    // Where the application lives; none: the running application has no location.
    std::optional<QUrl> bundleURL;
    // Asked to quit, it declines (an unsaved document, say).
    bool refusesTermination = false;
};

// A running application with its windows. Its element is the application element.
class SimApplication : public SimElement {
public:
    SimApplication(SimDesktop &desktop, std::optional<QString> bundleIdentifier, SimApplicationConfig config,
                   std::int32_t processIdentifier);
    ~SimApplication() override;

    std::int32_t processIdentifier() const { return m_pid; }
    std::optional<QString> bundleIdentifier() const { return m_bundleIdentifier; }
    QString name() const { return m_state.name; }
    SimApplicationConfig &state() { return m_state; }
    const SimApplicationConfig &state() const { return m_state; }

    // A new window goes in front of every other window of the desktop.
    SimWindow &addWindow(SimWindowConfig config = {});
    // Open top-level windows, in the order they were added.
    QList<SimWindow *> windows() const;

    // The window that "AXFocusedWindow" and "AXMainWindow" name: the one set here, else the
    // frontmost open, unminimized, accessible window of this application.
    SimWindow *focusedWindow() const;
    void setFocusedWindow(SimWindow *window) { m_focusedWindow = window; }
    // The element "AXFocusedUIElement" names; default: the focused window.
    SimElement *focusedElement() const;
    void setFocusedElement(SimElement *element) { m_focusedElement = element; }

    bool isActive() const;
    void activate();
    bool isHidden() const { return m_state.hidden; }
    void setHidden(bool hidden);
    bool isTerminated() const { return m_terminated; }
    void terminate();

    // Every value written to "AXEnhancedUserInterface", in order.
    const QList<bool> &enhancedUserInterfaceWrites() const { return m_enhancedUserInterfaceWrites; }

    Platform::RunningApplication runningApplication() const;

    bool isAlive() const override { return !m_terminated; }
    Platform::AXError writeAttribute(const QString &name, const Platform::AXValue &value) override;
    Platform::AXSettableResult attributeSettable(const QString &name) const override;
    QList<SimElement *> accessibilityChildren() const override;

protected:
    std::optional<Platform::AXReadResult> builtInAttribute(const QString &name) const override;

private:
    QList<SimElement *> accessibleWindows() const;

    std::int32_t m_pid = 0;
    std::optional<QString> m_bundleIdentifier;
    SimApplicationConfig m_state;
    std::vector<std::unique_ptr<SimWindow>> m_windows;
    SimWindow *m_focusedWindow = nullptr;
    SimElement *m_focusedElement = nullptr;
    QList<bool> m_enhancedUserInterfaceWrites;
    bool m_terminated = false;
};

} // namespace Vorazar
