/*
 * Creates a virtual display through classes and selectors looked up by name at run time, then
 * configures it and places it to the right of other displays. make() probes for what it needs,
 * fills a descriptor and settings, and returns an object holding the display. The settings take
 * effect only in activate(), while placeBeyond() moves the display by its number in a
 * configuration transaction. Failures come back as VirtualDisplayProbeFailure values, and
 * disconnect() gives up the display reference.
 */
#include "Core/Capture/VirtualCaptureDisplay.h"

#include "Platform/Displays.h"

#include <QSizeF>

#include <cmath>
#include <limits>

namespace Vorazar {

namespace {

using Platform::VirtualDisplays;

const QString virtualDescriptorClass = QStringLiteral("CGVirtualDisplayDescriptor");
const QString virtualSettingsClass = QStringLiteral("CGVirtualDisplaySettings");
const QString virtualDisplayClass = QStringLiteral("CGVirtualDisplay");
const QString virtualModeClass = QStringLiteral("CGVirtualDisplayMode");

// "name" -> "setName:".
QString virtualDisplaySetterName(const QString &key)
{
    return QStringLiteral("set") + key.left(1).toUpper() + key.mid(1) + QLatin1Char(':');
}

// The descriptor's properties in the order they are checked and set.
QList<std::pair<QString, QVariant>> virtualDescriptorProperties()
{
    // One list serves both the setter check and the assignment in make(), so a property added here
    // is checked before it is set.
    return {
        {QStringLiteral("name"), QStringLiteral("Vorazar Preview Capture")},
        {QStringLiteral("maxPixelsWide"), int(VirtualCaptureDisplay::pixelsWide)},
        {QStringLiteral("maxPixelsHigh"), int(VirtualCaptureDisplay::pixelsHigh)},
        {QStringLiteral("sizeInMillimeters"), QSizeF(320, 200)},
        {QStringLiteral("vendorID"), Platform::captureDisplayIdentity.vendorNumber},
        {QStringLiteral("productID"), Platform::captureDisplayIdentity.modelNumber},
        {QStringLiteral("serialNum"), Platform::captureDisplayIdentity.serialNumber},
        // The display's callbacks come on the main queue.
        {QStringLiteral("queue"), QStringLiteral("main")},
    };
}

} // namespace

VirtualCaptureDisplay::VirtualCaptureDisplay(VirtualDisplays &platform, std::uint32_t displayID,
                                             VirtualDisplays::ObjectRef display, VirtualDisplays::ObjectRef settings,
                                             ApplySettings applySettings)
    : m_platform(platform)
    , m_displayID(displayID)
    , m_display(std::move(display))
    , m_settings(std::move(settings))
    , m_applySettings(std::move(applySettings))
{
}

VirtualCaptureDisplay::~VirtualCaptureDisplay() = default;

// The kind of failure tells how far creation came: developmentOnly before the platform is touched,
// unavailable when a class, object or selector is missing, creationFailed once the descriptor has
// been filled and a later step fails.
VirtualCaptureDisplay::Made VirtualCaptureDisplay::make(VirtualDisplays *platform, bool isDevelopment)
{
    using enum VirtualDisplayProbeFailure;
    if (!isDevelopment)
        return std::unexpected(developmentOnly);
    if (!platform)
        return std::unexpected(unavailable);
    VirtualDisplays &p = *platform;
    for (const QString &name : {virtualDescriptorClass, virtualSettingsClass, virtualDisplayClass, virtualModeClass})
        if (!p.hasClass(name))
            return std::unexpected(unavailable);
    if (!p.isObjectSubclass(virtualDescriptorClass) || !p.isObjectSubclass(virtualSettingsClass))
        return std::unexpected(unavailable);

    const VirtualDisplays::ObjectRef descriptor = p.makeObject(virtualDescriptorClass);
    const VirtualDisplays::ObjectRef settings = p.makeObject(virtualSettingsClass);
    if (!descriptor || !settings)
        return std::unexpected(unavailable);
    const auto properties = virtualDescriptorProperties();
    // Every setter is checked before the first value is set, so a missing one ends the attempt
    // with the descriptor untouched.
    for (const auto &[key, value] : properties)
        if (!p.respondsToSelector(descriptor, virtualDisplaySetterName(key)))
            return std::unexpected(unavailable);
    if (!p.respondsToSelector(settings, QStringLiteral("setModes:"))
        || !p.respondsToSelector(settings, QStringLiteral("setHiDPI:")))
        return std::unexpected(unavailable);
    // These are checked on the classes, since no mode or display object exists yet.
    const std::pair<QString, QString> methods[] = {
        {virtualDisplayClass, QStringLiteral("initWithDescriptor:")},
        {virtualModeClass, QStringLiteral("initWithWidth:height:refreshRate:")},
        {virtualDisplayClass, QStringLiteral("applySettings:")},
        {virtualDisplayClass, QStringLiteral("displayID")},
    };
    for (const auto &[className, selector] : methods)
        if (!p.hasInstanceMethod(className, selector))
            return std::unexpected(unavailable);

    // Must come before initializeDisplay(), which builds the display from this descriptor.
    for (const auto &[key, value] : properties)
        p.setValue(descriptor, key, value);

    if (!p.hasClassMethod(virtualModeClass, QStringLiteral("alloc")))
        return std::unexpected(creationFailed);
    const VirtualDisplays::ObjectRef allocatedMode = p.allocate(virtualModeClass);
    // A failed allocation gives a null mode, so one check covers both steps.
    const VirtualDisplays::ObjectRef mode =
        allocatedMode ? p.initializeMode(allocatedMode, pixelsWide, pixelsHigh, refreshRate) : nullptr;
    if (!mode)
        return std::unexpected(creationFailed);
    // The property takes a list, here with a single mode, so the display is offered one size and
    // refresh rate.
    p.setValue(settings, QStringLiteral("modes"), QVariant::fromValue(QList<QVariant>{QVariant::fromValue(mode)}));
    // Not HiDPI: the display's size in points equals its pixels.
    p.setValue(settings, QStringLiteral("hiDPI"), 0);

    if (!p.hasClassMethod(virtualDisplayClass, QStringLiteral("alloc")))
        return std::unexpected(creationFailed);
    const VirtualDisplays::ObjectRef allocatedDisplay = p.allocate(virtualDisplayClass);
    VirtualDisplays::ObjectRef display = allocatedDisplay ? p.initializeDisplay(allocatedDisplay, descriptor) : nullptr;
    if (!display)
        return std::unexpected(creationFailed);
    // From here the display exists; a failure releases it with `display`.
    const QVariant number = p.value(display, QStringLiteral("displayID"));
    bool isNumber = false;
    const qulonglong displayID = number.toULongLong(&isNumber);
    // The test is on the low 32 bits, the part that is kept: 4294967296 converts to a number but
    // would be cut to 0, so it is refused as well.
    if (!number.isValid() || !isNumber || std::uint32_t(displayID) == 0)
        return std::unexpected(creationFailed);

    // Keeps the raw platform pointer, so the platform must outlive the returned display.
    ApplySettings apply = [platform](const VirtualDisplays::ObjectRef &target, const VirtualDisplays::ObjectRef &with) {
        return platform->applySettings(target, with);
    };
    // The settings travel along unapplied; activate() hands them to the display later.
    return std::unique_ptr<VirtualCaptureDisplay>(
        new VirtualCaptureDisplay(p, std::uint32_t(displayID), std::move(display), settings, std::move(apply)));
}

std::expected<void, VirtualDisplayProbeFailure> VirtualCaptureDisplay::activate()
{
    // The display is missing after disconnect(), so activating then fails without calling the
    // platform.
    if (!m_display || !m_applySettings(m_display, m_settings))
        return std::unexpected(VirtualDisplayProbeFailure::configurationFailed);
    return {};
}

std::optional<std::int32_t> VirtualCaptureDisplay::originBeyond(const QList<Rect> &frames)
{
    if (frames.isEmpty())
        return std::nullopt;
    // Starting at minus infinity lets frames that lie wholly at negative coordinates count: right
    // edges of -500 and -200 give -200.
    double maximum = -std::numeric_limits<double>::infinity();
    // With this argument order a NaN edge is skipped, because the comparison is false and the
    // running maximum stays.
    for (const Rect &frame : frames)
        maximum = std::max(maximum, frame.maxX());
    // Refuses an infinite edge, and also the case where no frame had a usable one.
    if (!std::isfinite(maximum))
        return std::nullopt;
    // Rounding up keeps at least the full gap: an edge at 1440.5 with a gap of 10 would give 1451,
    // not 1450.
    const double x = std::ceil(maximum + beyondGap);
    // Frames far to the left cannot come from a real arrangement: refused as well.
    if (!(x < double(std::numeric_limits<std::int32_t>::max())) || x < double(std::numeric_limits<std::int32_t>::min()))
        return std::nullopt;
    // The range check above is what makes this conversion defined; a double outside the 32-bit
    // range must not reach it.
    return std::int32_t(x);
}

std::expected<void, VirtualDisplayProbeFailure> VirtualCaptureDisplay::placeBeyond(const QList<Rect> &frames)
{
    using enum VirtualDisplayProbeFailure;
    // Worked out before the transaction is opened, so unusable frames leave nothing to cancel.
    const auto x = originBeyond(frames);
    if (!x)
        return std::unexpected(configurationFailed);
    std::optional<VirtualDisplays::Configuration> configuration;
    // Both the status and the filled handle are required, since the handle is dereferenced below.
    if (m_platform.beginConfiguration(configuration) != 0 || !configuration)
        return std::unexpected(configurationFailed);
    // The top edge goes to 0 and only x depends on the frames. On failure the open transaction is
    // cancelled, so no half-made change is left pending.
    if (m_platform.configureOrigin(*configuration, m_displayID, *x, 0) != 0) {
        m_platform.cancelConfiguration(*configuration);
        return std::unexpected(configurationFailed);
    }
    if (m_platform.completeConfiguration(*configuration, VirtualDisplays::configureForSession) != 0)
        return std::unexpected(configurationFailed);
    return {};
}

// Drops only the reference held here; the settings and the display number stay, and a second call
// changes nothing.
void VirtualCaptureDisplay::disconnect() { m_display.reset(); }

} // namespace Vorazar
