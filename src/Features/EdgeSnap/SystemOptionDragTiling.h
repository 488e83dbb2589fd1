#pragma once

#include <QString>

#include <memory>

namespace Vorazar {

class UserDefaults;
class UserDefaultsDomains;

// Whether the desktop itself tiles windows dragged with Option held; Edge Snap then leaves
// Option drags alone.
namespace SystemOptionDragTiling {

inline const QString domain = QStringLiteral("com.apple.WindowManager");
inline const QString key = QStringLiteral("EnableTilingOptionAccelerator");
// The settings pane where the user switches that tiling off.
inline const QString settingsURL = QStringLiteral("x-apple.systempreferences:com.apple.Desktop-Settings.extension");

// From the system window manager's defaults: no defaults, a missing value or a value of another
// kind give true; a number or a string gives its boolean reading.
bool isEnabled(const UserDefaults *defaults);

} // namespace SystemOptionDragTiling

// Where the answer comes from on a desktop.
class SystemOptionDragTilingSource {
public:
    virtual ~SystemOptionDragTilingSource() = default;
    virtual bool isEnabled() const = 0;
};

// Reads the system window manager's domain (the simulated desktop provides one).
class DomainOptionDragTilingSource final : public SystemOptionDragTilingSource {
public:
    explicit DomainOptionDragTilingSource(const UserDefaultsDomains &domains)
        : m_domains(domains)
    {
    }
    bool isEnabled() const override;

private:
    const UserDefaultsDomains &m_domains;
};

// A desktop without system Option-drag tiling (X11): Option drags always belong to Edge Snap.
class NoOptionDragTilingSource final : public SystemOptionDragTilingSource {
public:
    bool isEnabled() const override { return false; }
};

} // namespace Vorazar
