#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace Vorazar::Platform {

enum class ActivationPolicy {
    regular, // an ordinary application with windows and a Dock icon
    accessory, // no Dock icon; may show windows
    prohibited, // a background process
};

QString toString(ActivationPolicy policy);

// One running application as read at the moment of the call.
struct RunningApplication {
    std::int32_t processIdentifier = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    // Where the application lives; none when the platform cannot say.
    std::optional<QUrl> bundleURL;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    bool isActive = false;
    bool isHidden = false;
    bool isTerminated = false;
    QImage icon; // null when the application has none

    bool operator==(const RunningApplication &) const = default;
};

// Running applications and the workspace's notifications. Signals are delivered on the
// main thread.
class Workspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Workspace() override = default;

    // This process.
    virtual std::int32_t currentProcessIdentifier() const = 0;
    // Every running application, in the workspace's order.
    virtual QList<RunningApplication> runningApplications() const = 0;
    // Absent when no running application has this identifier.
    virtual std::optional<RunningApplication> application(std::int32_t processIdentifier) const = 0;
    virtual std::optional<std::int32_t> frontmostApplication() const = 0;

    // Each returns whether the request was accepted, not whether it has happened yet.
    virtual bool activate(std::int32_t processIdentifier) = 0;
    virtual bool hide(std::int32_t processIdentifier) = 0;
    virtual bool unhide(std::int32_t processIdentifier) = 0;
    // Asks the application to quit the way a user would (its windows may refuse).
    virtual bool terminate(std::int32_t processIdentifier) = 0;

signals:
    void applicationActivated(std::int32_t processIdentifier);
    void applicationLaunched(std::int32_t processIdentifier);
    void applicationTerminated(std::int32_t processIdentifier);
    void activeSpaceChanged();
    void screensChanged();
    void didWake();
    // The displays woke (no X server announces it; the Sim desktop does).
    void screensDidWake();
};

} // namespace Vorazar::Platform
