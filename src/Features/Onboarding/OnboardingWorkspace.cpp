/*
 * Keeps a small model desktop of sample windows spread over one or more displays, and places them
 * by the layout and tiling calculators. The order of the window list is the stacking order, back
 * to front, so focusing a window means moving it to the end. A window carries its current layout
 * and, separately, the tiling arrangement its display was last given, which lets a changed tiling
 * limit bring windows back into the tiles. The display list is never empty, and a window's display
 * must be a valid index into it, since frames are computed by direct lookup.
 */
#include "Features/Onboarding/OnboardingWorkspace.h"

#include "Core/Windows/ScreenGeometry.h"
#include "Features/Animations/WindowAnimationDestinationPolicy.h"
#include "Features/Layouts/LayoutCalculator.h"
#include "Features/Layouts/WindowTilingCalculator.h"

#include <cmath>
#include <ostream>

namespace Vorazar {

namespace {

// How near a moved window must stay to its layout's frame on the new display to keep the layout.
constexpr double workspaceLayoutMatchTolerance = 2;
// What stays of a dragged window on its display: 80 points across, 38 of its top.
constexpr double workspaceMoveVisibleWidth = 80;
constexpr double workspaceMoveVisibleTitle = 38;

double sanitizedWorkspaceGap(double gap)
{
    return gap >= 0 ? gap : 0; // NaN fails the comparison
}

// An empty list becomes one zero-sized display, which is what lets the other methods call
// displays.first() without a check.
QList<Rect> normalizedWorkspaceDisplays(QList<Rect> displays)
{
    if (displays.isEmpty())
        displays.append(Rect{0, 0, 0, 0});
    return displays;
}

// Tells group layouts from single-window ones: a tile's frame depends on the other participants,
// so resize cannot recompute it window by window.
bool isTilingLayout(const std::optional<WindowAction> &layout)
{
    return layout && windowTilingArrangementFromAction(*layout).has_value();
}

// Origin and size are each compared with the tolerance included: a window 2 points off still
// matches, one 3 points off does not.
bool frameMatches(const Rect &a, const Rect &b)
{
    return std::abs(a.minX() - b.minX()) <= workspaceLayoutMatchTolerance
        && std::abs(a.minY() - b.minY()) <= workspaceLayoutMatchTolerance
        && std::abs(a.width() - b.width()) <= workspaceLayoutMatchTolerance
        && std::abs(a.height() - b.height()) <= workspaceLayoutMatchTolerance;
}

} // namespace

// The displays are normalized first because the lists that follow are checked against their count.
// Frames of a different count are replaced by the displays themselves. The windows are added in
// the order of the apps, so the last app starts in front.
OnboardingWorkspace::OnboardingWorkspace(QList<Rect> newDisplays, QList<std::optional<std::uint32_t>> newDisplayIDs,
                                         QList<Rect> newDisplayFrames, double newGap,
                                         const QList<OnboardingSampleApp> &apps)
    : displays(normalizedWorkspaceDisplays(std::move(newDisplays)))
{
    displayFrames = newDisplayFrames.size() == displays.size() ? std::move(newDisplayFrames) : displays;
    displayIDs = normalizedDisplayIDs(newDisplayIDs, displays.size());
    gap = sanitizedWorkspaceGap(newGap);
    for (OnboardingSampleApp app : apps)
        windows.append(Window{app, scatteredFrame(app, displays.first()), std::nullopt, std::nullopt, 0});
}

// The fractions are relative to the desktop and its origin is added: x = 0.1 on a display 1000
// wide starting at 1000 gives 1100, so the window lands on that display.
Rect OnboardingWorkspace::scatteredFrame(OnboardingSampleApp app, const Rect &desktop)
{
    const OnboardingScatterFractions f = scatterFractions(app);
    return Rect(desktop.minX() + desktop.width() * f.x, desktop.minY() + desktop.height() * f.y,
                desktop.width() * f.width, desktop.height() * f.height)
        .integral();
}

qsizetype OnboardingWorkspace::indexOf(OnboardingSampleApp app) const
{
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (windows[i].app == app)
            return i;
    }
    return -1;
}

bool OnboardingWorkspace::isValidDisplay(std::optional<qsizetype> display) const
{
    return display && *display >= 0 && *display < displays.size();
}

std::optional<OnboardingWorkspace::Window> OnboardingWorkspace::window(OnboardingSampleApp app) const
{
    const qsizetype index = indexOf(app);
    if (index < 0)
        return std::nullopt;
    return windows[index];
}

std::optional<OnboardingSampleApp> OnboardingWorkspace::frontApp() const
{
    if (windows.isEmpty())
        return std::nullopt;
    return windows.last().app;
}

// Front first, the reverse of the stored order: windows A, B, C give C, B, A. Tiling relies on
// this to hand the first tile to the front window.
QList<OnboardingSampleApp> OnboardingWorkspace::stackingOrder() const
{
    QList<OnboardingSampleApp> order;
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        order.append(it->app);
    return order;
}

// An app without a window gets 0, the same value as the rearmost window.
double OnboardingWorkspace::zIndex(OnboardingSampleApp app) const
{
    return double(std::max<qsizetype>(indexOf(app), 0));
}

Rect OnboardingWorkspace::bounds() const { return displays.first(); }

Rect OnboardingWorkspace::bounds(OnboardingSampleApp app) const
{
    const qsizetype index = indexOf(app);
    if (index < 0 || !isValidDisplay(windows[index].display))
        return displays.first();
    return displays[windows[index].display];
}

// Uses the display frames, which describe how the displays lie relative to each other, not the
// desktops that windows are placed in. They are flipped to Cocoa's upward y axis for the policy,
// and the result holds indexes into the display list.
QList<qsizetype> OnboardingWorkspace::displayCycleOrder() const
{
    QList<Rect> flipped;
    flipped.reserve(displayFrames.size());
    for (const Rect &frame : displayFrames)
        flipped.append(ScreenGeometry::cocoaRect(frame, 0));
    return WindowAnimationDestinationPolicy::displayCycleOrder(flipped);
}

// The others keep their relative order: focusing A in A, B, C gives B, C, A. Indexes and
// references into the list taken before this call may no longer point to the same window.
void OnboardingWorkspace::focus(OnboardingSampleApp app)
{
    const qsizetype index = indexOf(app);
    if (index < 0)
        return;
    windows.append(windows.takeAt(index));
}

// Every window returns to the first display without a layout, but the stacking order stays as it
// is.
void OnboardingWorkspace::scatter()
{
    for (Window &w : windows) {
        w.frame = scatteredFrame(w.app, displays.first());
        w.layout.reset();
        w.tilingArrangement.reset();
        w.display = 0;
    }
}

// Works in a fixed order: assign each window a display in the new list, install the new geometry,
// recompute single and free windows, then tile each display again. The assignment needs the old
// identifiers, and the later steps read the new members, so neither can be moved across the
// installation.
void OnboardingWorkspace::resize(QList<Rect> newDisplays, QList<std::optional<std::uint32_t>> newDisplayIDs,
                                 QList<Rect> newDisplayFrames, double newGap)
{
    newDisplays = normalizedWorkspaceDisplays(std::move(newDisplays));
    if (newDisplayFrames.size() != newDisplays.size())
        newDisplayFrames = newDisplays;
    newDisplayIDs = normalizedDisplayIDs(newDisplayIDs, newDisplays.size());
    const double sanitizedGap = sanitizedWorkspaceGap(newGap);

    const bool geometryChanged =
        !(newDisplays == displays && newDisplayIDs == displayIDs && newDisplayFrames == displayFrames);
    if (!geometryChanged && sanitizedGap == gap)
        return;

    // Identifiers let a window follow its display when the list is reordered: with 7, 9 becoming
    // 9, 7, a window at index 1 goes to index 0. If no new display has an identifier, or the old
    // one had none, the index is kept while it is in range. A display that is gone sends its
    // windows to the first one.
    bool allNewAbsent = true;
    for (const auto &id : newDisplayIDs)
        allNewAbsent = allNewAbsent && !id.has_value();
    for (Window &w : windows) {
        const qsizetype t = w.display;
        const std::optional<std::uint32_t> oldID =
            t >= 0 && t < displayIDs.size() ? displayIDs[t] : std::optional<std::uint32_t>{};
        if (allNewAbsent || !oldID) {
            w.display = t >= 0 && t < newDisplays.size() ? t : 0;
        } else {
            const qsizetype found = newDisplayIDs.indexOf(oldID);
            w.display = found >= 0 ? found : 0;
        }
    }

    displays = std::move(newDisplays);
    displayIDs = std::move(newDisplayIDs);
    displayFrames = std::move(newDisplayFrames);
    gap = sanitizedGap;

    // Tiled windows wait for the group pass below. A layout is recomputed on the assigned display,
    // and if that yields no frame the window is scattered and loses its layout. A free window
    // keeps its frame when only the gap changed, but is scattered when the displays changed.
    for (Window &w : windows) {
        if (isTilingLayout(w.layout))
            continue;
        if (w.layout) {
            if (const auto frame = LayoutCalculator::frame(*w.layout, displays[w.display], gap)) {
                w.frame = *frame;
                continue;
            }
        } else if (!geometryChanged) {
            continue;
        }
        w.frame = scatteredFrame(w.app, displays[w.display]);
        w.layout.reset();
    }

    // Windows that came from different displays can now share one, possibly with different
    // arrangements; the frontmost participant's arrangement is applied to all of them.
    for (qsizetype n = 0; n < displays.size(); ++n) {
        QList<OnboardingSampleApp> participants;
        for (OnboardingSampleApp app : stackingOrder()) {
            const auto w = window(app);
            if (w->display == n && isTilingLayout(w->layout) && !participants.contains(app))
                participants.append(app);
        }
        if (participants.isEmpty())
            continue;
        const auto arrangement = windowTilingArrangementFromAction(*window(participants.first())->layout);
        if (tile(*arrangement, participants, n))
            continue;
        // When the group cannot be tiled, the remembered arrangement is cleared on the whole
        // display, so a later limit change does not revive it, and the participants go back to
        // free positions.
        for (Window &w : windows) {
            if (w.display == n)
                w.tilingArrangement.reset();
        }
        for (OnboardingSampleApp app : participants) {
            Window &w = windows[indexOf(app)];
            w.frame = scatteredFrame(app, displays[n]);
            w.layout.reset();
        }
    }
}

// Selects windows by their remembered arrangement, not by their layout, so those the old limit
// left out are candidates again. With four marked windows, raising the limit from 2 to 3 tiles the
// front three. A limit of zero or less leaves no participants, so the windows stay where they are.
void OnboardingWorkspace::updateTilingLimit(int limit)
{
    if (limit == tilingLimit)
        return;
    tilingLimit = limit;
    for (qsizetype n = 0; n < displays.size(); ++n) {
        QList<OnboardingSampleApp> participants;
        for (OnboardingSampleApp app : stackingOrder()) {
            const auto w = window(app);
            if (w->display == n && w->tilingArrangement && !participants.contains(app))
                participants.append(app);
        }
        if (participants.isEmpty())
            continue;
        const WindowTilingArrangement arrangement = *window(participants.first())->tilingArrangement;
        if (!tile(arrangement, participants.mid(0, std::max(limit, 0)), n))
            continue;
        // Marked windows beyond the limit take over the arrangement too, so the display keeps one
        // common arrangement for the next change.
        for (Window &w : windows) {
            if (w.display == n && w.tilingArrangement)
                w.tilingArrangement = arrangement;
        }
    }
}

// Either tiles the whole group or changes nothing: both refusals come before the first write.
// Participants must be in the window list, and their order decides which tile each one gets.
bool OnboardingWorkspace::tile(WindowTilingArrangement arrangement, const QList<OnboardingSampleApp> &participants,
                               qsizetype display)
{
    if (participants.isEmpty())
        return false;
    const QList<Rect> tiles =
        WindowTilingCalculator::frames(arrangement, int(participants.size()), displays[display], gap);
    if (tiles.size() != participants.size())
        return false;
    // Windows that drop out of the tiling lose the layout but keep their frame and remembered
    // arrangement, which updateTilingLimit needs to bring them back.
    for (Window &w : windows) {
        if (w.display == display && !participants.contains(w.app) && isTilingLayout(w.layout))
            w.layout.reset();
    }
    for (qsizetype i = 0; i < participants.size(); ++i) {
        Window &w = windows[indexOf(participants[i])];
        w.frame = tiles[i];
        w.layout = action(arrangement);
        w.tilingArrangement = arrangement;
    }
    return true;
}

// Tiles the display of the front window, taking windows from front to back up to the limit.
bool OnboardingWorkspace::tile(WindowTilingArrangement arrangement)
{
    if (windows.isEmpty())
        return false;
    const qsizetype display = windows.last().display;
    QList<OnboardingSampleApp> participants;
    for (OnboardingSampleApp app : stackingOrder()) {
        if (window(app)->display == display && !participants.contains(app))
            participants.append(app);
    }
    participants = participants.mid(0, std::max(tilingLimit, 0));
    if (!tile(arrangement, participants, display))
        return false;
    // Windows beyond the limit are marked as well, though they were not moved; a higher limit
    // finds them by this mark.
    for (Window &w : windows) {
        if (w.display == display)
            w.tilingArrangement = arrangement;
    }
    return true;
}

// Tiling actions ignore both the app and the display given and work on the front window's display.
// Display moves ignore the display given. Any other action needs a window and a frame from the
// calculator, and fails without changing anything.
bool OnboardingWorkspace::apply(WindowAction action, std::optional<OnboardingSampleApp> app,
                                std::optional<qsizetype> display)
{
    if (const auto arrangement = windowTilingArrangementFromAction(action))
        return tile(*arrangement);
    if (action == WindowAction::nextDisplay)
        return moveToDisplay(+1, app);
    if (action == WindowAction::previousDisplay)
        return moveToDisplay(-1, app);

    const std::optional<OnboardingSampleApp> target = app ? app : frontApp();
    const qsizetype index = target ? indexOf(*target) : -1;
    if (index < 0)
        return false;
    const qsizetype targetDisplay = isValidDisplay(display) ? *display : windows[index].display;
    const auto frame = LayoutCalculator::frame(action, displays[targetDisplay], gap);
    if (!frame)
        return false;
    Window &w = windows[index];
    w.frame = *frame;
    w.layout = action;
    w.tilingArrangement.reset();
    w.display = targetDisplay;
    // Focus comes last because it reorders the list that the reference above points into. Without
    // an app the target was already in front.
    if (app)
        focus(*app);
    return true;
}

// Limits the drag so that part of the window stays reachable. On a desktop from 0 to 1000 in both
// directions, a window 300 wide may have x from -220 to 920 and y from 0 to 962. The limits use
// the restored size when one is given. A move ends any layout or tiling but does not bring the
// window to the front.
void OnboardingWorkspace::move(OnboardingSampleApp app, Point origin, std::optional<Size> restoring,
                               std::optional<qsizetype> display)
{
    const qsizetype index = indexOf(app);
    if (index < 0)
        return;
    Window &w = windows[index];
    const Size size = restoring ? *restoring : w.frame.size;
    const qsizetype targetDisplay = isValidDisplay(display) ? *display : w.display;
    const Rect &desktop = displays[targetDisplay];
    // The upper bound last: it wins when the bounds cross.
    double x = std::max(origin.x, desktop.minX() - size.width + workspaceMoveVisibleWidth);
    x = std::min(x, desktop.maxX() - workspaceMoveVisibleWidth);
    double y = std::max(origin.y, desktop.minY());
    y = std::min(y, desktop.maxY() - workspaceMoveVisibleTitle);
    w.frame = Rect(Point{x, y}, size);
    w.layout.reset();
    w.tilingArrangement.reset();
    w.display = targetDisplay;
}

bool OnboardingWorkspace::moveToDisplay(int offset, std::optional<OnboardingSampleApp> app)
{
    if (displays.size() < 2)
        return false;
    const std::optional<OnboardingSampleApp> target = app ? app : frontApp();
    const qsizetype index = target ? indexOf(*target) : -1;
    if (index < 0)
        return false;
    const QList<qsizetype> order = displayCycleOrder();
    const qsizetype position = order.indexOf(windows[index].display);
    if (position < 0)
        return false;
    const qsizetype count = order.size();
    // Wraps in both directions: the remainder can be negative in C++, so the count is added before
    // the second one. From position 0 of 3, offset -1 gives 2.
    const qsizetype targetDisplay = order[((position + offset % count) + count) % count];

    Window &w = windows[index];
    const Rect moved =
        WindowAnimationDestinationPolicy::displayMoveTarget(w.frame, displays[w.display], displays[targetDisplay], gap);
    // The layout survives only if the moved frame nearly equals what that layout yields on the new
    // display; otherwise the window would claim a layout it does not show.
    if (w.layout) {
        const auto layoutFrame = LayoutCalculator::frame(*w.layout, displays[targetDisplay], gap);
        if (!layoutFrame || !frameMatches(*layoutFrame, moved))
            w.layout.reset();
    }
    w.frame = moved;
    w.display = targetDisplay;
    w.tilingArrangement.reset();
    if (app)
        focus(*app);
    return true;
}

// Identifiers that do not match the displays in number cannot be paired with them, so all are
// dropped; resize then goes by index.
QList<std::optional<std::uint32_t>>
OnboardingWorkspace::normalizedDisplayIDs(const QList<std::optional<std::uint32_t>> &ids, qsizetype count)
{
    if (ids.size() == count)
        return ids;
    return QList<std::optional<std::uint32_t>>(count);
}

void PrintTo(const OnboardingWorkspace::Window &window, std::ostream *os)
{
    *os << rawValue(window.app).toStdString() << " " << toString(window.frame).toStdString() << " layout "
        << (window.layout ? rawValue(*window.layout).toStdString() : "none") << " tiling "
        << (window.tilingArrangement ? rawValue(*window.tilingArrangement).toStdString() : "none") << " display "
        << window.display;
}

} // namespace Vorazar
