// The menu target scan: part of WindowManagerService. What the menu-bar extra shows of the window
// a layout button would arrange: its title, the layout it occupies and how many windows a tiling
// of its display would take. Reads only; nothing here changes a window.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Accessibility/ManageableWindowGeometry.h"
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/Inventory/ManageableWindowRule.h"
#include "Core/Windows/Inventory/WindowStackingOrder.h"
#include "Core/Windows/Tiling/WindowTilingAccessibilityFilter.h"
#include "Core/Windows/Tiling/WindowTilingSelection.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/Layouts/WindowTilingCalculator.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"

#include <limits>

namespace Vorazar {

namespace AX = Platform::AXName;
using Platform::AXElement;

namespace {

// What the executor needs, copied on the main thread before the hop.
struct MenuScanInput {
    std::optional<std::int32_t> processIdentifier;
    MenuScanDisplaySet displays;
    QSet<std::uint32_t> onScreenWindowIDs;
    QList<std::int32_t> candidateProcesses; // front to back
    std::shared_ptr<const WindowManagerService::WindowMetadataBuckets> buckets;
    int limit = WindowTilingCalculator::minimumWindowLimit;
};

// What the executor hands back to the main thread.
struct MenuScanReads {
    std::optional<QString> title;
    std::optional<Rect> frame;
    int tileableCount = 0;
    std::optional<Rect> visibleFrame;
};

// One window that may take part in a tiling.
struct MenuScanRecord {
    AXElement element;
    Rect frame;
    std::optional<std::uint32_t> windowID;
};

// The manageable, unminimized windows of the candidate processes that are large enough, each with
// the window-server number it matched, front to back.
QList<MenuScanRecord> tilingRecords(Platform::Accessibility &accessibility, const MenuScanInput &input)
{
    QList<MenuScanRecord> records;
    for (const std::int32_t pid : input.candidateProcesses) {
        const AccessibilityElement application(accessibility, accessibility.applicationElement(pid));
        // An application whose windows cannot be listed is left out.
        const auto elements = application.elementsAttribute(AX::windows);
        if (!elements)
            continue;

        QList<MenuScanRecord> kept;
        QList<WindowMetadataMatchRequest> requests;
        for (const AXElement element : *elements) {
            // An unreadable window comes back as the empty record, which is no window.
            const AXWindowListingAttributes listing = application.other(element).windowListingAttributes();
            if (!ManageableWindowRule::isWindow(listing.role, listing.subrole, listing.title))
                continue;
            if (!listing.frame || !ManageableWindowGeometry::isLargeEnough(*listing.frame) || listing.isMinimized)
                continue;
            kept << MenuScanRecord{element, *listing.frame, std::nullopt};
            requests << WindowMetadataMatchRequest{pid, listing.title, *listing.frame, std::nullopt};
        }
        if (kept.isEmpty())
            continue;
        const QList<std::optional<std::uint32_t>> assigned =
            WindowMetadataMatcher::assignments(requests, input.buckets->candidatesByPID.value(pid));
        for (qsizetype i = 0; i < kept.size(); ++i) {
            kept[i].windowID = assigned.value(i);
            records << kept[i];
        }
    }

    QList<std::optional<std::uint32_t>> ids;
    ids.reserve(records.size());
    for (const MenuScanRecord &record : std::as_const(records))
        ids << record.windowID;
    QList<MenuScanRecord> ordered;
    ordered.reserve(records.size());
    for (const qsizetype index : WindowStackingOrder::indicesSortedByRank(ids, input.buckets->windowOrder))
        ordered << records[index];
    return ordered;
}

// How many windows a tiling on the display would arrange: the frontmost qualifying ones up to the
// limit, less those that are full screen or cannot be moved and resized.
int tileableCount(Platform::Accessibility &accessibility, const MenuScanInput &input, const Rect &displayFrame)
{
    const QList<MenuScanRecord> records = tilingRecords(accessibility, input);
    QList<Rect> frames;
    QList<bool> onCurrentSpace;
    frames.reserve(records.size());
    onCurrentSpace.reserve(records.size());
    for (const MenuScanRecord &record : records) {
        frames << record.frame;
        // Without a window number nothing says the window is on this Space.
        onCurrentSpace << (record.windowID && input.onScreenWindowIDs.contains(*record.windowID));
    }

    // The limit is applied first, so that the costlier queries below are asked of few windows.
    int count = 0;
    for (const qsizetype index :
         WindowTilingSelection::indices(displayFrame, frames, onCurrentSpace, std::nullopt, input.limit)) {
        if (WindowTilingAccessibilityFilter::accepts(accessibility, records[index].element))
            ++count;
    }
    return count;
}

// The executor's part: the target window's title and frame, the display it is on and the count.
MenuScanReads readMenuTarget(Platform::Accessibility &accessibility, const MenuScanInput &input)
{
    MenuScanReads reads;
    std::optional<Point> center;
    if (input.processIdentifier) {
        const auto window = WindowManagerService::preferredWindow(
            accessibility, accessibility.applicationElement(*input.processIdentifier));
        if (window) {
            const AccessibilityElement element(accessibility, *window);
            if (auto title = element.stringAttribute(AX::title); title && !title->isEmpty())
                reads.title = std::move(title);
            reads.frame = element.frame();
            if (reads.frame)
                center = reads.frame->center();
        }
    }

    // Without a centre, the display under the pointer.
    const std::optional<MenuScanDisplay> display = input.displays.display(center);
    if (!display)
        return reads;
    reads.visibleFrame = display->accessibilityVisibleFrame;
    reads.tileableCount = tileableCount(accessibility, input, display->accessibilityFrame);
    return reads;
}

} // namespace

QCoro::Task<MenuTargetScanResult>
WindowManagerService::scanMenuTargetState(std::optional<std::int32_t> processIdentifier, double snapGap,
                                          std::stop_token token)
{
    if (!m_interactionBackend.accessibilityGranted())
        co_return MenuTargetScanResult{};

    MenuScanInput input;
    input.processIdentifier = processIdentifier;
    // An unknown pointer lies on no screen, so the main display stands in for it.
    constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
    const std::optional<Point> pointer = m_pointerLocation ? m_pointerLocation() : std::nullopt;
    input.displays = menuScanDisplays(pointer.value_or(Point{unknown, unknown}));
    const std::int32_t ownProcess = m_workspace.currentProcessIdentifier();

    const QList<CGWindowListEntry> windows = cachedCGWindowMetadata();
    QList<std::int32_t> owners;
    QList<bool> onScreen;
    owners.reserve(windows.size());
    onScreen.reserve(windows.size());
    for (const CGWindowListEntry &entry : windows) {
        owners << entry.processIdentifier;
        onScreen << entry.isOnScreen;
        if (entry.isOnScreen)
            input.onScreenWindowIDs.insert(entry.id);
    }
    QSet<std::int32_t> regular;
    for (const Platform::RunningApplication &application : regularRunningApplications())
        regular.insert(application.processIdentifier);
    input.candidateProcesses =
        WindowStackingOrder::uniqueOnScreenProcessIdentifiers(owners, onScreen, ownProcess, regular);
    input.buckets = cachedWindowMetadataBuckets();
    input.limit = WindowTilingCalculator::windowLimit(m_preferences.maximumTiledWindows.value());

    // A stopped token is answered on the hop with nothing, and no window is read. The body works
    // on the executor's own client and the copies above only.
    auto body = [input = std::move(input)](Platform::Accessibility &accessibility) {
        return readMenuTarget(accessibility, input);
    };
    // Held by the task, so that the executor outlives the hop even if the service does not.
    const std::shared_ptr<WindowAccessibilityExecutor> executor = m_menuScanAccessibility;
    auto task = executor->execute(std::move(body), std::move(token));
    const std::optional<MenuScanReads> reads = co_await task;
    if (!reads)
        co_return MenuTargetScanResult{};

    // Back on the main thread. Only values from here on: the service may be gone.
    MenuTargetScanResult result;
    result.windowTitle = reads->title;
    result.tileableCount = reads->tileableCount;
    if (reads->frame && reads->visibleFrame) {
        result.detectedAction = WindowLayoutDestination::matchingLayout(*reads->frame, *reads->visibleFrame, snapGap,
                                                                        menuScanLayoutTolerance);
    }
    co_return result;
}

} // namespace Vorazar
