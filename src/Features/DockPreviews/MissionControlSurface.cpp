#include "Features/DockPreviews/MissionControlSurface.h"

#include "Core/Windows/ScreenGeometry.h"

#include <ostream>

namespace Vorazar {

void PrintTo(const MissionControlWindowEntry &entry, std::ostream *os)
{
    *os << "#" << entry.id << " pid " << entry.processIdentifier << " layer " << entry.layer << " "
        << toString(entry.frame).toStdString() << " "
        << entry.bundleIdentifier.value_or(QStringLiteral("-")).toStdString() << " alpha " << entry.alpha;
}

} // namespace Vorazar

namespace Vorazar::MissionControlSurface {

namespace {

const QString windowManagerBundleIdentifier = QStringLiteral("com.apple.WindowManager");

bool hasPositiveSize(const Rect &rect) { return rect.width() > 0 && rect.height() > 0; }

bool isThumbnail(const MissionControlWindowEntry &entry)
{
    return entry.layer == 0 && !isSystemProcess(entry.bundleIdentifier) && entry.alpha > 0
        && entry.frame.width() >= thumbnailMinimumWidth && entry.frame.height() >= thumbnailMinimumHeight;
}

bool canStandIn(const MissionControlWindowEntry &entry, const WindowDescriptor &descriptor)
{
    return !descriptor.windowID || *descriptor.windowID == entry.id;
}

bool equalIgnoringCase(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

bool isSystemProcess(const std::optional<QString> &bundleIdentifier)
{
    return bundleIdentifier && systemBundleIdentifiers.contains(*bundleIdentifier);
}

bool isExposeSurface(int layer, const std::optional<QString> &bundleIdentifier)
{
    if (!bundleIdentifier)
        return false;
    if (dockExposeBundleIdentifiers.contains(*bundleIdentifier))
        return layer == dockExposeOverlayLayer;
    return *bundleIdentifier == windowManagerBundleIdentifier && layer == windowManagerOverlayLayer;
}

bool isDockItem(const QString &role, const QString &subrole)
{
    return role == QLatin1String("AXDockItem") || subrole.contains(QLatin1String("DockItem"), Qt::CaseInsensitive);
}

bool isCloseControl(const QString &role, const QString &subrole)
{
    return role == QLatin1String("AXButton") && subrole == QLatin1String("AXCloseButton");
}

bool coversDisplay(const Rect &frame, int /*layer*/, const QList<Rect> &displayFrames)
{
    if (!hasPositiveSize(frame))
        return false;
    for (const Rect &display : displayFrames) {
        if (!hasPositiveSize(display))
            continue;
        const Rect overlap = display.intersection(frame);
        if (!overlap.isNull()
            && overlap.width() * overlap.height() >= display.width() * displayCoverageThreshold * display.height())
            return true;
    }
    return false;
}

bool exposeSurfacePresent(const QList<MissionControlWindowEntry> &entries, const QList<Rect> &displayFrames)
{
    for (const auto &entry : entries) {
        if (isExposeSurface(entry.layer, entry.bundleIdentifier)
            && coversDisplay(entry.frame, entry.layer, displayFrames))
            return true;
    }
    return false;
}

bool applicationExposeSurfacePresent(const QList<MissionControlWindowEntry> &entries, const QList<Rect> &displayFrames)
{
    QList<MissionControlWindowEntry> kept;
    for (const auto &entry : entries) {
        if (entry.bundleIdentifier == windowManagerBundleIdentifier && entry.alpha > 0)
            kept << entry;
    }
    for (const auto &entry : kept) {
        if (entry.layer == windowManagerSuppressingLayer)
            return false;
    }
    for (const auto &entry : kept) {
        if (entry.layer == windowManagerOverlayLayer && coversDisplay(entry.frame, entry.layer, displayFrames))
            return true;
    }
    return false;
}

std::optional<MissionControlWindowEntry> windowUnderPointer(Point point,
                                                            const QList<MissionControlWindowEntry> &entries)
{
    for (const auto &entry : entries) {
        if (isThumbnail(entry) && entry.frame.contains(point))
            return entry;
    }
    return std::nullopt;
}

std::optional<WindowDescriptor> matchingDescriptor(const QStringList &titles,
                                                   const QList<WindowDescriptor> &descriptors)
{
    for (const QString &rawTitle : titles) {
        const QString title = rawTitle.trimmed();
        if (title.isEmpty())
            continue;
        for (const auto &descriptor : descriptors) {
            if (equalIgnoringCase(descriptor.title, title))
                return descriptor;
        }
        for (const auto &descriptor : descriptors) {
            if (!descriptor.title.isEmpty()
                && (descriptor.title.contains(title, Qt::CaseInsensitive)
                    || title.contains(descriptor.title, Qt::CaseInsensitive)))
                return descriptor;
        }
        for (const auto &descriptor : descriptors) {
            if (equalIgnoringCase(descriptor.appName, title))
                return descriptor;
        }
    }
    return std::nullopt;
}

bool shouldResolveWindow(bool foundSystemOwner, const std::optional<QString> &frontmostBundleIdentifier,
                         bool containsDockItem)
{
    if (containsDockItem)
        return false;
    return foundSystemOwner || isSystemProcess(frontmostBundleIdentifier);
}

QList<Rect> displayFrames(const ScreenGeometry &geometry)
{
    const double primaryHeight = geometry.primaryHeight();
    QList<Rect> frames;
    for (const ScreenGeometry::Snapshot &snapshot : geometry.snapshots())
        frames << ScreenGeometry::accessibilityRect(snapshot.frame, primaryHeight);
    return frames;
}

std::optional<WindowDescriptor> resolvedDescriptor(const MissionControlWindowEntry &entry,
                                                   const QList<WindowDescriptor> &descriptors)
{
    for (const auto &descriptor : descriptors) {
        if (descriptor.windowID == entry.id)
            return descriptor;
    }
    const QString title = entry.title.trimmed();
    if (!title.isEmpty()) {
        QList<WindowDescriptor> sameTitle;
        for (const auto &descriptor : descriptors) {
            if (equalIgnoringCase(descriptor.title, title))
                sameTitle << descriptor;
        }
        if (sameTitle.size() == 1)
            return canStandIn(entry, sameTitle.front()) ? std::optional(sameTitle.front()) : std::nullopt;
        if (sameTitle.size() > 1)
            return std::nullopt;
    }
    if (descriptors.size() == 1 && canStandIn(entry, descriptors.front()))
        return descriptors.front();
    return std::nullopt;
}

} // namespace Vorazar::MissionControlSurface
