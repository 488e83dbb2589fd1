/*
 * Answers questions about the Dock and Mission Control by walking accessibility elements from the
 * hit element up through their parents and checking the findings against the window server's list
 * and the running applications. A Dock lookup goes from walk to window ownership to application
 * match; a Mission Control lookup asks the overlay first, then the window list, then the walk.
 * Points arrive in Cocoa space and are converted with the primary display's height before they are
 * compared with window frames. The caches are all stamped from one clock, so a repeated question
 * within a lifetime reuses the last answer.
 */
#include "Features/DockPreviews/DockHitTester.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Accessibility/AccessibilityReaders.h"
#include "Core/Accessibility/AccessibilityValue.h"
#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/DockPreviews/MissionControlSurface.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

namespace AX = Platform::AXName;
using Platform::AXElement;
using Platform::AXValue;

namespace {

const QString dockBundleIdentifier = QStringLiteral("com.apple.dock");
const QString descriptionAttribute = QStringLiteral("AXDescription");
const QString urlAttribute = QStringLiteral("AXURL");
// dockWalkAttributes reads the results by position, 0 for the role through 5 for the parent, so a
// change of order here must be made there too.
const QStringList dockWalkAttributeNames{AX::role,     AX::subrole, AX::title, descriptionAttribute,
                                         urlAttribute, AX::parent};

// An empty string counts as no URL, as does text that QUrl rejects, so the matcher gets either a
// valid URL or none.
std::optional<QUrl> dockWalkURL(const AXValue &value)
{
    const auto text = AccessibilityValue::string(value);
    if (!text || text->isEmpty())
        return std::nullopt;
    QUrl url(*text);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

// A missing text and a blank one both come out empty, so callers need a single isEmpty test.
QString dockTrimmed(const std::optional<QString> &text) { return text ? text->trimmed() : QString(); }

} // namespace

// Each function captures the service pointer by value, which keeps it usable after this call
// returns. The screen geometry is asked for anew at each call instead of being stored here.
DockHitTester::Environment DockHitTester::Environment::live(WindowManagerService &windowManager)
{
    WindowManagerService *service = &windowManager;
    Environment environment;
    environment.elementAt = [service](Point point) { return service->elementAtCocoaPoint(point); };
    environment.primaryHeight = [service] { return service->screenGeometry().primaryHeight(); };
    environment.displayFrames = [service] { return MissionControlSurface::displayFrames(service->screenGeometry()); };
    environment.windowsForProcess = [service](std::int32_t pid) { return service->windows(pid, true, false); };
    return environment;
}

// System holds references, so the accessibility, workspace, window server and scheduler objects
// must outlive the tester.
DockHitTester::DockHitTester(Environment environment, System system,
                             DockApplicationMatcher::BundleIdentifierReader bundleIdentifierAt)
    : m_environment(std::move(environment))
    , m_system(system)
    , m_bundleIdentifierAt(std::move(bundleIdentifierAt))
{
}

double DockHitTester::now() const { return m_system.scheduler.uptime(); }

// --- Dock items --------------------------------------------------------------------------------

std::optional<DockApplicationHit> DockHitTester::dockApplication(Point point)
{
    const auto hit = m_environment.elementAt(point);
    if (!hit)
        return std::nullopt;
    std::optional<AXElement> element = hit;
    std::optional<WalkAttributes> item;
    // The break leaves element on the Dock item itself, because the step to the parent comes after
    // the test; the ownership check and the frame read below depend on that. With a limit of 10,
    // an item nine parents above the hit element is still found and one ten above is not.
    for (int examined = 0; element && examined < dockItemWalkLimit; ++examined) {
        auto attributes = dockWalkAttributes(*element);
        if (!attributes)
            return std::nullopt; // an unreadable element ends the walk
        if (MissionControlSurface::isDockItem(attributes->role, attributes->subrole)) {
            item = std::move(attributes);
            break;
        }
        element = attributes->parent;
    }
    if (!item)
        return std::nullopt;
    // One height serves both conversions, the point into accessibility space and the item's frame
    // back into Cocoa space, so the two agree.
    const double primaryHeight = m_environment.primaryHeight();
    if (!ownsDockWindowAt(*element, ScreenGeometry::accessibilityPoint(point, primaryHeight)))
        return std::nullopt;
    // The title takes precedence; the description stands in when the title is missing or only
    // spaces. Both may be empty, which leaves the matcher just the URL to go by.
    QString title = dockTrimmed(item->title);
    if (title.isEmpty())
        title = dockTrimmed(item->description);
    const auto application = runningApplication(title, item->url);
    if (!application)
        return std::nullopt;
    const auto frame = AccessibilityElement(m_system.accessibility, *element).frame();
    // Without a readable frame the item becomes a 2 by 2 square centred on the point: (100, 50)
    // gives origin (99, 49).
    const Rect itemFrame =
        frame ? ScreenGeometry::cocoaRect(*frame, primaryHeight) : Rect{point.x - 1, point.y - 1, 2, 2};
    return DockApplicationHit{*application, itemFrame};
}

std::optional<DockHitTester::WalkAttributes> DockHitTester::dockWalkAttributes(AXElement element)
{
    const AccessibilityElement reader(m_system.accessibility, element);
    // The batch reader is handed two ways to read, all names in one call or a single name at a
    // time. A missing role or subrole becomes an empty string, while the other fields stay
    // optional so that callers can tell absence.
    const auto values = AccessibilityAttributeBatchReader::read(
        dockWalkAttributeNames, [&] { return reader.readAttributeValues(dockWalkAttributeNames); },
        [&](const QString &name) { return reader.readAttribute(name); });
    if (!values)
        return std::nullopt;
    return WalkAttributes{
        .role = AccessibilityValue::string(values->at(0)).value_or(QString()),
        .subrole = AccessibilityValue::string(values->at(1)).value_or(QString()),
        .title = AccessibilityValue::string(values->at(2)),
        .description = AccessibilityValue::string(values->at(3)),
        .url = dockWalkURL(values->at(4)),
        .parent = AccessibilityValue::element(values->at(5)),
    };
}

// An element that merely calls itself a Dock item counts only when its process also shows a
// window on the Dock's layer under the point.
bool DockHitTester::ownsDockWindowAt(AXElement item, Point accessibilityPoint)
{
    const auto owner = m_system.accessibility.processIdentifier(item);
    if (!owner)
        return false;
    // Process and frame must match on the same window: a window of this process elsewhere, or
    // another process's window under the point, proves nothing.
    for (const auto &[pid, frame] : cachedDockWindows().windows)
        if (pid == *owner && frame.contains(accessibilityPoint))
            return true;
    return false;
}

const DockHitTester::DockWindowCache &DockHitTester::cachedDockWindows()
{
    const double time = now();
    // The list is rebuilt once the clock reaches refreshAfter: filled at uptime 10.00, it serves
    // until just before 10.15. The returned reference points into the member, so it must not be
    // kept across a later call that may refresh the cache.
    if (!m_dockWindowCache || !(time < m_dockWindowCache->refreshAfter)) {
        DockWindowCache cache{.refreshAfter = time + windowListLifetime};
        for (const CGWindowListEntry &entry :
             CGWindowListEntry::copy(m_system.windowServer, Platform::WindowListOption::onScreenOnly, 0))
            if (entry.isOnScreen && entry.layer == dockLayer)
                cache.windows.append({entry.processIdentifier, entry.frame});
        m_dockWindowCache = std::move(cache);
    }
    return *m_dockWindowCache;
}

std::optional<Platform::RunningApplication> DockHitTester::runningApplication(const QString &title,
                                                                              const std::optional<QUrl> &itemURL)
{
    const RunningApplicationCandidates &cache = cachedRunningApplications();
    const auto winner = DockApplicationMatcher::bestMatch(title, itemURL, cache.candidates, m_bundleIdentifierAt);
    if (!winner)
        return std::nullopt;
    // The match carries only part of the application's data. Its process identifier leads back to
    // the full record in the same cache, so candidate and record come from one snapshot.
    const auto it = cache.applicationsByPID.constFind(winner->processIdentifier);
    if (it == cache.applicationsByPID.constEnd())
        return std::nullopt;
    return *it;
}

const DockHitTester::RunningApplicationCandidates &DockHitTester::cachedRunningApplications()
{
    const double time = now();
    if (m_runningApplicationCandidatesCache && time < m_runningApplicationCandidatesCache->refreshAfter)
        return *m_runningApplicationCandidatesCache;
    RunningApplicationCandidates cache{.refreshAfter = time + runningApplicationsLifetime};
    for (const Platform::RunningApplication &application : m_system.workspace.runningApplications()) {
        // Only running applications with the regular activation policy can match a Dock item.
        if (application.activationPolicy != Platform::ActivationPolicy::regular || application.isTerminated)
            continue;
        // Stored before the name test, so an application without a localized name is in the table
        // though it is never offered as a candidate.
        cache.applicationsByPID.insert(application.processIdentifier, application);
        if (application.localizedName)
            cache.candidates.append({application.processIdentifier, *application.localizedName,
                                     application.bundleIdentifier, application.bundleURL});
    }
    m_runningApplicationCandidatesCache = std::move(cache);
    return *m_runningApplicationCandidatesCache;
}

// --- Context menu ------------------------------------------------------------------------------

bool DockHitTester::isShowingContextMenu()
{
    const double time = now();
    if (m_contextMenuCache && time < m_contextMenuCache->refreshAfter)
        return m_contextMenuCache->isShowing;
    const bool showing = resolveShowingContextMenu();
    // The lifetime counts from before the query, so a slow accessibility call uses up part of the
    // 0.06 seconds. A negative answer is cached as well.
    m_contextMenuCache = ContextMenuCache{time + contextMenuLifetime, showing};
    return showing;
}

bool DockHitTester::resolveShowingContextMenu()
{
    QList<AXElement> docks;
    if (const auto dock = cachedDockApplicationElement()) {
        docks.append(*dock);
    } else {
        // No Dock process: the desktop's panel is the Dock, and its menu is the Dock's menu.
        QList<std::int32_t> owners;
        // A process may own several windows on the Dock's layer; listing each positive pid once
        // avoids asking it repeatedly.
        for (const auto &[pid, frame] : cachedDockWindows().windows)
            if (pid > 0 && !owners.contains(pid))
                owners.append(pid);
        for (const std::int32_t pid : std::as_const(owners))
            docks.append(m_system.accessibility.applicationElement(pid));
    }
    for (const AXElement dock : std::as_const(docks)) {
        const AccessibilityElement application(m_system.accessibility, dock);
        const auto focused = application.elementAttribute(AX::focusedUIElement);
        // A missing role compares unequal to the menu role, so an element whose role can't be read
        // counts as no menu and the loop moves on to the next process.
        if (focused && application.other(*focused).stringAttribute(AX::role) == AX::menuRole)
            return true;
    }
    return false;
}

std::optional<AXElement> DockHitTester::cachedDockApplicationElement()
{
    const double time = now();
    if (m_dockApplicationCache && time < m_dockApplicationCache->refreshAfter)
        return m_dockApplicationCache->element;
    for (const Platform::RunningApplication &application : m_system.workspace.runningApplications()) {
        if (application.bundleIdentifier != dockBundleIdentifier || application.isTerminated)
            continue;
        // The element is kept for 5 seconds without checking the process again, so that is also
        // the longest an element of an ended Dock process can be handed out.
        m_dockApplicationCache = DockApplicationCache{
            time + dockApplicationLifetime, m_system.accessibility.applicationElement(application.processIdentifier)};
        return m_dockApplicationCache->element;
    }
    // Absence isn't cached: while no Dock process is found, each call scans the applications
    // again, so a Dock that starts is picked up at the next call.
    m_dockApplicationCache.reset();
    return std::nullopt;
}

// --- Mission Control ---------------------------------------------------------------------------

std::optional<WindowDescriptor> DockHitTester::missionControlWindowDescriptor(Point point)
{
    // The overlay's hit is final even when it carries no window: the point is on the overlay, so
    // what lies beneath must not answer. Only the lack of a hit lets the search go on.
    if (missionControlOverlayHitTest) {
        if (auto hit = missionControlOverlayHitTest(point))
            return std::move(hit->window);
    }
    // This doubles as the test for Mission Control itself: without its surface there are no
    // entries, and an ordinary window under the point must not be reported.
    const auto entries = missionControlWindows();
    if (!entries)
        return std::nullopt;
    const Point accessibilityPoint = ScreenGeometry::accessibilityPoint(point, m_environment.primaryHeight());
    if (const auto entry = MissionControlSurface::windowUnderPointer(accessibilityPoint, *entries))
        return windowDescriptor(*entry);
    // No listed window answered for the point, so the accessibility elements there are asked
    // instead.
    const auto context = windowHitTestContext(point);
    if (!context)
        return std::nullopt;
    std::optional<QString> frontmostBundleIdentifier;
    if (const auto front = m_system.workspace.frontmostApplication())
        if (const auto application = m_system.workspace.application(*front))
            frontmostBundleIdentifier = application->bundleIdentifier;
    // The walk's findings are weighed together with the frontmost application; its identifier
    // stays none when there is no such application or it has none.
    if (!MissionControlSurface::shouldResolveWindow(context->foundSystemOwner, frontmostBundleIdentifier,
                                                    context->containsDockItem))
        return std::nullopt;
    return windowDescriptor(*context);
}

std::optional<QList<MissionControlWindowEntry>> DockHitTester::missionControlWindows()
{
    using namespace Platform::WindowListOption;
    const auto windows = CGWindowListEntry::copy(m_system.windowServer, onScreenOnly | excludeDesktopElements, 0);
    if (windows.isEmpty())
        return std::nullopt;
    const QList<Rect> displayFrames = m_environment.displayFrames();
    if (displayFrames.isEmpty())
        return std::nullopt;
    // Several windows can share a process, so each pid is looked up once per call. An unknown
    // application is stored as an empty optional, which keeps it from being looked up again.
    QHash<std::int32_t, std::optional<QString>> bundleIdentifiers;
    QList<MissionControlWindowEntry> entries;
    for (const CGWindowListEntry &window : windows) {
        auto known = bundleIdentifiers.constFind(window.processIdentifier);
        if (known == bundleIdentifiers.constEnd()) {
            const auto application = m_system.workspace.application(window.processIdentifier);
            known = bundleIdentifiers.insert(window.processIdentifier,
                                             application ? application->bundleIdentifier : std::nullopt);
        }
        entries << MissionControlWindowEntry{
            window.id, window.processIdentifier, window.title, window.frame, int(window.layer), *known, window.alpha};
    }
    if (!MissionControlSurface::exposeSurfacePresent(entries, displayFrames))
        return std::nullopt;
    return entries;
}

std::optional<WindowDescriptor> DockHitTester::windowDescriptor(const MissionControlWindowEntry &entry)
{
    // A descriptor from the window service wins; the one built below serves windows that can't be
    // matched to any of them.
    if (auto descriptor =
            MissionControlSurface::resolvedDescriptor(entry, cachedWindowDescriptors(entry.processIdentifier)))
        return descriptor;
    const auto application = m_system.workspace.application(entry.processIdentifier);
    if (!application || application->isTerminated)
        return std::nullopt;
    WindowDescriptor descriptor;
    // Window 42 becomes "mission-control-42", so the same window gets the same id on each call.
    descriptor.id = QStringLiteral("mission-control-%1").arg(entry.id);
    descriptor.processIdentifier = entry.processIdentifier;
    descriptor.appName = application->localizedName.value_or(QStringLiteral("Application"));
    descriptor.bundleIdentifier = application->bundleIdentifier;
    descriptor.title = entry.title;
    descriptor.icon = application->icon;
    descriptor.frame = entry.frame;
    descriptor.windowID = entry.id;
    return descriptor;
}

// Gathers evidence over up to 12 elements instead of stopping at the first match. Running out of
// parents or reaching the limit still gives a context, while one unreadable element discards
// everything gathered so far.
std::optional<DockHitTester::WindowHitTestContext> DockHitTester::windowHitTestContext(Point point)
{
    std::optional<AXElement> element = m_environment.elementAt(point);
    if (!element)
        return std::nullopt;
    WindowHitTestContext context;
    for (int examined = 0; element && examined < windowContextWalkLimit; ++examined) {
        const auto attributes = dockWalkAttributes(*element);
        if (!attributes)
            return std::nullopt;
        if (MissionControlSurface::isDockItem(attributes->role, attributes->subrole))
            context.containsDockItem = true;
        // Titles keep the order in which the walk met them, nearest element first and title before
        // description; the set is there to drop repeats.
        for (const auto &text : {attributes->title, attributes->description}) {
            const QString trimmed = dockTrimmed(text);
            if (!trimmed.isEmpty() && !context.candidateTitles.contains(trimmed)) {
                context.candidateTitles.insert(trimmed);
                context.normalizedCandidateTitles << trimmed;
            }
        }
        // Each non-system owner overwrites the one before, so the outermost wins. A system owner
        // sets the flag and leaves the pid alone: pid 300 followed by a system process 400 leaves
        // 300 with foundSystemOwner true.
        if (const auto pid = m_system.accessibility.processIdentifier(*element)) {
            if (isSystemProcess(*pid))
                context.foundSystemOwner = true;
            else
                context.processIdentifier = pid;
        }
        element = attributes->parent;
    }
    return context;
}

bool DockHitTester::isSystemProcess(std::int32_t processIdentifier)
{
    const double time = now();
    const bool valid = m_systemBundleCache && time < m_systemBundleCache->refreshAfter;
    if (valid) {
        if (const auto it = m_systemBundleCache->values.constFind(processIdentifier);
            it != m_systemBundleCache->values.constEnd())
            return *it;
    }
    // An unknown process counts as not a system one, and that answer isn't cached, so the next
    // call asks the workspace again.
    const auto application = m_system.workspace.application(processIdentifier);
    if (!application)
        return false;
    const bool system = MissionControlSurface::isSystemProcess(application->bundleIdentifier);
    // The whole table shares one expiry, set by its first entry: a pid added 1.4 seconds in is
    // dropped 0.1 seconds later. An expired table is replaced by one holding just this pid.
    if (valid)
        m_systemBundleCache->values.insert(processIdentifier, system);
    else
        m_systemBundleCache = SystemBundleCache{time + systemProcessLifetime, {{processIdentifier, system}}};
    return system;
}

std::optional<WindowDescriptor> DockHitTester::windowDescriptor(const WindowHitTestContext &context)
{
    // The pid is missing when the walk met only system owners or could read no owner.
    if (!context.processIdentifier)
        return std::nullopt;
    const QList<WindowDescriptor> windows = cachedWindowDescriptors(*context.processIdentifier);
    if (windows.isEmpty())
        return std::nullopt;
    if (auto match = MissionControlSurface::matchingDescriptor(context.normalizedCandidateTitles, windows))
        return match;
    // When no title fits, the first window in the service's order answers for the application.
    return windows.first();
}

QList<WindowDescriptor> DockHitTester::cachedWindowDescriptors(std::int32_t processIdentifier)
{
    const double time = now();
    if (const auto it = m_windowDescriptorCache.constFind(processIdentifier);
        it != m_windowDescriptorCache.constEnd() && time < it->refreshAfter)
        return it->descriptors;
    QList<WindowDescriptor> descriptors = m_environment.windowsForProcess(processIdentifier);
    // Pruning runs before the insert and drops expired entries only: with 17 stored, a miss
    // removes those whose time has come, and the table may stay above 16 if the rest are fresh.
    // Without it, entries of processes no longer asked about would pile up.
    if (m_windowDescriptorCache.size() > windowListPruneThreshold)
        m_windowDescriptorCache.removeIf([time](const auto &entry) { return !(entry.value().refreshAfter > time); });
    m_windowDescriptorCache.insert(processIdentifier, {time + windowListLifetime, descriptors});
    return descriptors;
}

// --- Close control -----------------------------------------------------------------------------

bool DockHitTester::pressMissionControlCloseControl(Point point)
{
    std::optional<AXElement> element = m_environment.elementAt(point);
    if (!element)
        return false;
    // Each level is tested before moving up, so the control nearest the hit element is pressed. If
    // that press fails the answer is false, and no control further up is tried in its place.
    for (int examined = 0; examined < closeControlWalkLimit; ++examined) {
        if (const auto control = closeControl(*element))
            return m_system.accessibility.performAction(*control, AX::pressAction) == Platform::AXError::success;
        element = AccessibilityElement(m_system.accessibility, *element).parent();
        if (!element)
            return false;
    }
    return false;
}

std::optional<AXElement> DockHitTester::closeControl(AXElement element)
{
    const AccessibilityElement reader(m_system.accessibility, element);
    QString role;
    QString subrole;
    Platform::AXElementList children;
    // One call fetches all four values, which are then used by position; if it fails, the else
    // branch reads them separately. In both branches a close button attribute wins over the role
    // test, so the children aren't looked at.
    if (const auto values = reader.copyAttributeValues({AX::closeButton, AX::role, AX::subrole, AX::children})) {
        if (const auto button = AccessibilityValue::element(values->at(0)))
            return button;
        role = AccessibilityValue::string(values->at(1)).value_or(QString());
        subrole = AccessibilityValue::string(values->at(2)).value_or(QString());
        children = AccessibilityValue::elements(values->at(3)).value_or(Platform::AXElementList{});
    } else {
        if (const auto button = reader.elementAttribute(AX::closeButton))
            return button;
        const AXRoleAndSubrole kind = reader.roleAndSubrole();
        role = kind.role.value_or(QString());
        subrole = kind.subrole.value_or(QString());
        children = reader.elementsAttribute(AX::children).value_or(Platform::AXElementList{});
    }
    // The element comes before its children, since the hit may land on the control itself.
    if (MissionControlSurface::isCloseControl(role, subrole))
        return element;
    // Only direct children are looked at. A control beside the hit element is found one step
    // later, when the walk reaches their shared parent.
    for (const AXElement child : children) {
        const AXRoleAndSubrole kind = reader.other(child).roleAndSubrole();
        if (MissionControlSurface::isCloseControl(kind.role.value_or(QString()), kind.subrole.value_or(QString())))
            return child;
    }
    return std::nullopt;
}

} // namespace Vorazar
