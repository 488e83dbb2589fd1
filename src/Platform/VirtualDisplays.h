#pragma once

#include "Shared/Geometry.h"

#include <QImage>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>

namespace Vorazar::Platform {

// The platform's facility for virtual monitors, reached the way the system offers it: classes,
// their methods and properties looked up by name at run time, objects that live while they are
// referenced, and the display-configuration transaction that moves a display. Only the
// development copy's capture experiment uses it; a platform without it has none (X11: RandR has
// no virtual outputs without driver support, and a monitor region beyond the screen would resize
// the user's screen). Main thread only.
class VirtualDisplays {
public:
    // One object of the facility (a descriptor, settings, a mode, a display). Dropping the last
    // reference releases it; releasing a display removes the monitor.
    class Object {
    public:
        virtual ~Object() = default;
    };
    using ObjectRef = std::shared_ptr<Object>;

    // A window of this process that never takes the focus or activates the application. What it
    // shows is the picture last given; its frame is in the Cocoa space.
    class Panel {
    public:
        virtual ~Panel() = default;
        virtual void setPicture(const QImage &picture) = 0;
        // Shown in front without activating the application.
        virtual void orderFrontRegardless() = 0;
        virtual void miniaturize() = 0;
        virtual void deminiaturize() = 0;
        virtual bool isMiniaturized() const = 0;
        virtual Rect frame() const = 0;
        virtual std::uint32_t windowNumber() const = 0;
        virtual void close() = 0;
    };

    // Display-configuration results: 0 is success, anything else the platform's error.
    using ConfigurationError = std::int32_t;
    // An open configuration transaction.
    using Configuration = std::uint64_t;
    // The change lasts until the session ends and is not saved.
    static constexpr std::uint32_t configureForSession = 1;

    virtual ~VirtualDisplays() = default;

    // Run-time lookups by name.
    virtual bool hasClass(const QString &className) const = 0;
    // Whether the class derives from the platform's root object class (alloc/init and key-value
    // coding work on it).
    virtual bool isObjectSubclass(const QString &className) const = 0;
    virtual bool hasInstanceMethod(const QString &className, const QString &selector) const = 0;
    virtual bool hasClassMethod(const QString &className, const QString &selector) const = 0;
    virtual bool respondsToSelector(const ObjectRef &object, const QString &selector) const = 0;

    // alloc followed by init; null when the class has none.
    virtual ObjectRef makeObject(const QString &className) = 0;
    // The class method alloc's implementation; null when it returns nothing.
    virtual ObjectRef allocate(const QString &className) = 0;
    // The instance initialisers' implementations on an allocated object; null when they return
    // nothing.
    virtual ObjectRef initializeMode(const ObjectRef &allocated, std::uint32_t width, std::uint32_t height,
                                     double refreshRate) = 0;
    virtual ObjectRef initializeDisplay(const ObjectRef &allocated, const ObjectRef &descriptor) = 0;
    // applySettings:'s implementation.
    virtual bool applySettings(const ObjectRef &display, const ObjectRef &settings) = 0;

    // Key-value coding: setValue:forKey: and valueForKey: (an invalid value: none).
    virtual void setValue(const ObjectRef &object, const QString &key, const QVariant &value) = 0;
    virtual QVariant value(const ObjectRef &object, const QString &key) const = 0;

    // The display-configuration transaction.
    virtual ConfigurationError beginConfiguration(std::optional<Configuration> &configuration) = 0;
    virtual ConfigurationError configureOrigin(Configuration configuration, std::uint32_t displayID, std::int32_t x,
                                               std::int32_t y) = 0;
    virtual ConfigurationError cancelConfiguration(Configuration configuration) = 0;
    virtual ConfigurationError completeConfiguration(Configuration configuration, std::uint32_t option) = 0;

    // A panel with the content rectangle (Cocoa space) and title, not yet shown.
    virtual std::unique_ptr<Panel> makePanel(Rect contentRect, const QString &title) = 0;
};

} // namespace Vorazar::Platform
