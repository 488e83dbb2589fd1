// Accessibility frame writes of transitions: part of WindowManagerService. Another
// application's window moves by its "AXPosition" and "AXSize" attributes, written in the order
// that keeps the frame it shows between the writes on its display. cannotComplete (the
// application did not answer in time) is the one error worth a second attempt.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/WindowAnimationWriteSequence.h"
#include "Features/Animations/WindowFrameWriteOrderPolicy.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"

namespace Vorazar {

namespace AX = Platform::AXName;
using Platform::AXElement;
using Platform::AXError;
using WriteResult = WindowAnimationWriteSequence::WriteResult;

namespace {

// After a native placement the catalog is read again this much later, in nanoseconds.
constexpr std::uint64_t nativePlacementCatalogRefreshDelay = 350'000'000;

QString describeFrame(const std::optional<Rect> &frame)
{
    return frame ? IssueDemoEvent::describe(*frame) : QStringLiteral("unknown");
}

// The error codes of one failed write: the code for its own attribute, 0 for the other.
WindowAccessibilityWriteErrors writeErrors(const WindowAccessibilityAttribute &attribute, AXError error)
{
    const bool position = attribute.kind == WindowAccessibilityAttribute::Kind::position;
    return {position ? Platform::code(error) : 0, position ? 0 : Platform::code(error)};
}

bool changesOrigin(const Rect &from, const Rect &to)
{
    // A coordinate that is not a number never equals anything, so it counts as a change.
    return !(from.minX() == to.minX() && from.minY() == to.minY());
}

} // namespace

bool WindowManagerService::isAttributeSettable(const QString &name, AXElement element)
{
    if (m_interactionBackend.attributeSettable)
        return m_interactionBackend.attributeSettable(name, element);
    const Platform::AXSettableResult result = m_accessibility.isAttributeSettable(element, name);
    return result.error == AXError::success && result.settable;
}

bool WindowManagerService::canSetFrame(const Rect &start, const Rect &target, AXElement element)
{
    if (changesOrigin(start, target) && !isAttributeSettable(AX::position, element))
        return false;
    if (start.size == target.size)
        return true;
    return isAttributeSettable(AX::size, element);
}

bool WindowManagerService::isHeldInTile(AXElement element)
{
    return !m_interactionBackend.attributeSettable && m_accessibility.holdsInTile(element);
}

bool WindowManagerService::isEligibleForWindowProxy(AXElement element)
{
    if (m_interactionBackend.proxyEligible)
        return m_interactionBackend.proxyEligible(element);
    const AccessibilityElement window(m_accessibility, element);
    const Platform::AXBatchResult batch = window.readAttributeValues({AX::subrole, AX::sheets});
    if (batch.error == AXError::success && batch.values && batch.values->size() == 2) {
        const QString *subrole = std::get_if<QString>(&batch.values->at(0));
        if (!subrole || *subrole != AX::standardWindowSubrole)
            return false;
        const auto *sheets = std::get_if<Platform::AXElementList>(&batch.values->at(1));
        return !sheets || sheets->isEmpty();
    }
    if (window.stringAttribute(AX::subrole) != AX::standardWindowSubrole)
        return false;
    // Sheets that cannot be read do not keep a window from its proxy.
    const Platform::AXReadResult sheets = window.readAttribute(AX::sheets);
    if (sheets.error != AXError::success || !sheets.value)
        return true;
    const auto *list = std::get_if<Platform::AXElementList>(&*sheets.value);
    return !list || list->isEmpty();
}

std::optional<Rect> WindowManagerService::containingDisplayFrame(const Rect &frame,
                                                                 const std::optional<Rect> &previous) const
{
    std::optional<Platform::Screen> screen = m_screenGeometry.screenContainingCenterOf(frame);
    if (!screen && previous)
        screen = m_screenGeometry.screenContainingCenterOf(*previous);
    if (!screen)
        return std::nullopt;
    return m_screenGeometry.accessibilityRect(screen->frame);
}

QList<WindowAccessibilityAttribute>
WindowManagerService::frameWriteAttributes(const Rect &frame, const std::optional<Rect> &previous,
                                           std::optional<WindowFrameWriteOrder> writeOrder, bool positionSettable,
                                           bool recoverSize) const
{
    WindowFrameWriteOrder order = WindowFrameWriteOrder::positionFirst;
    if (writeOrder)
        order = *writeOrder;
    else if (const std::optional<Rect> display = containingDisplayFrame(frame, previous))
        order = WindowFrameWriteOrderPolicy::immediateOrder(previous, frame, *display);
    return WindowFrameWriteOrderPolicy::attributes(previous, frame, order, positionSettable, recoverSize);
}

bool WindowManagerService::setFrame(const Rect &frame, AXElement element, const std::optional<Rect> &previous,
                                    bool retryCannotComplete, std::optional<WindowFrameWriteOrder> writeOrder,
                                    std::optional<bool> positionSettable, bool recoverSize)
{
    // A window that cannot say whether its position is settable still gets the position written
    // when the position changes.
    const bool settable = positionSettable               ? *positionSettable
        : (previous && previous->origin == frame.origin) ? isAttributeSettable(AX::position, element)
                                                         : true;
    const QList<WindowAccessibilityAttribute> writes =
        frameWriteAttributes(frame, previous, writeOrder, settable, recoverSize);
    for (const WindowAccessibilityAttribute &attribute : writes) {
        const bool isPosition = attribute.kind == WindowAccessibilityAttribute::Kind::position;
        const QString &name = isPosition ? AX::position : AX::size;
        const Platform::AXValue value =
            isPosition ? Platform::AXValue(attribute.position) : Platform::AXValue(attribute.size);
        AXError error = m_accessibility.setAttributeValue(element, name, value);
        if (error == AXError::cannotComplete && retryCannotComplete)
            error = m_accessibility.setAttributeValue(element, name, value);
        if (error == AXError::success)
            continue;

        const WindowAccessibilityWriteErrors errors = writeErrors(attribute, error);
        logWindowing(LogLevel::error,
                     QStringLiteral("AX frame write failed position=%1 size=%2 retry=%3 previous=%4 target=%5")
                         .arg(errors.position)
                         .arg(errors.size)
                         .arg(retryCannotComplete ? QStringLiteral("true") : QStringLiteral("false"),
                              previous ? toString(*previous) : QStringLiteral("none"), toString(frame)));
        m_lastFrameWriteFailure = errors;
        diagnose(QStringLiteral("accessibility_frame_write_failed"),
                 {{QStringLiteral("position_error"), QString::number(errors.position)},
                  {QStringLiteral("size_error"), QString::number(errors.size)},
                  {QStringLiteral("retry"), retryCannotComplete ? QStringLiteral("true") : QStringLiteral("false")},
                  {QStringLiteral("previous_frame"), describeFrame(previous)},
                  {QStringLiteral("target_frame"), IssueDemoEvent::describe(frame)}});
        return false;
    }
    return true;
}

namespace {

// The writes of one frame not answered in time: each is tried once more, and the frame's other
// writes still go, so a window manager that carries out what it holds puts the whole frame.
struct UnansweredWrites {
    QList<WindowAccessibilityAttribute::Kind> retried;
    bool left = false;
};

// One write of a running transition: the executor's answer, kept for the report when it failed.
QCoro::Task<WriteResult> writeAnimationAttribute(std::function<bool()> isStillCurrent,
                                                 std::shared_ptr<WindowAccessibilityExecutor> executor,
                                                 WindowAccessibilityTarget target,
                                                 WindowAccessibilityAttribute attribute, Rect frame,
                                                 bool retryCannotComplete, std::stop_token token,
                                                 std::function<void(WindowAccessibilityWriteErrors, Rect)> failed,
                                                 std::shared_ptr<UnansweredWrites> unanswered)
{
    auto writing = executor->write(attribute, target, token);
    const AXError error = co_await writing;
    if (!isStillCurrent())
        co_return WriteResult::failed;
    if (error == AXError::success)
        co_return WriteResult::succeeded;
    failed(writeErrors(attribute, error), frame);
    if (!retryCannotComplete || error != AXError::cannotComplete)
        co_return WriteResult::failed;
    if (!unanswered->retried.contains(attribute.kind)) {
        unanswered->retried << attribute.kind;
        co_return WriteResult::retryable;
    }
    unanswered->left = true;
    co_return WriteResult::succeeded;
}

} // namespace

QCoro::Task<bool> WindowManagerService::setAnimationFrame(Rect frame, AXElement element, std::optional<Rect> previous,
                                                          QUuid animationIdentifier, bool retryCannotComplete,
                                                          std::optional<bool> positionSettable, bool recoverSize,
                                                          std::stop_token token)
{
    const WeakHandle handle = weakHandle();
    const std::shared_ptr<WindowAccessibilityExecutor> executor = m_compositorAccessibility;
    const WindowAccessibilityTarget target = animationTarget(element);
    Scheduler *const scheduler = &m_scheduler;
    // Still the current run of a service that exists, with the master switch on, on the
    // displays it moves on: nothing is written onto a display that went away.
    const std::function<bool()> isStillCurrent = [handle, animationIdentifier] {
        const WindowManagerService *self = handle.get();
        return self && self->m_frameAnimation->isCurrentOn(animationIdentifier, self->m_screenGeometry)
            && self->masterEnabled();
    };
    const std::function<bool()> isCurrent = [isStillCurrent, token] {
        return !token.stop_requested() && isStillCurrent();
    };

    bool settable = true;
    if (positionSettable) {
        settable = *positionSettable;
    } else if (previous && previous->origin == frame.origin) {
        auto asking = executor->isPositionSettable(target, token);
        settable = co_await asking;
    }
    if (!isCurrent())
        co_return false;

    WindowManagerService *self = handle.get();
    const QList<WindowAccessibilityAttribute> writes =
        self->frameWriteAttributes(frame, previous, std::nullopt, settable, recoverSize);
    if (writes.isEmpty())
        co_return isCurrent();
    self->noteAsked(animationIdentifier, frame);

    const std::function<void(WindowAccessibilityWriteErrors, Rect)> failed =
        [handle, animationIdentifier](WindowAccessibilityWriteErrors errors, Rect target) {
            WindowManagerService *self = handle.get();
            if (!self)
                return;
            self->m_lastFrameWriteFailure = errors;
            // Not answered: the window manager may still carry it out.
            const std::int32_t unanswered = Platform::code(AXError::cannotComplete);
            if (errors.position == unanswered || errors.size == unanswered)
                self->m_unansweredWriteTransitionIDs.insert(animationIdentifier);
            self->diagnose(QStringLiteral("accessibility_frame_write_failed"),
                           {{QStringLiteral("position_error"), QString::number(errors.position)},
                            {QStringLiteral("size_error"), QString::number(errors.size)},
                            {QStringLiteral("target_frame"), IssueDemoEvent::describe(target)}});
        };
    const auto unanswered = std::make_shared<UnansweredWrites>();
    std::function<QCoro::Task<WriteResult>(WindowAccessibilityAttribute)> write =
        [isStillCurrent, executor, target, frame, retryCannotComplete, token, failed,
         unanswered](WindowAccessibilityAttribute attribute) {
            return writeAnimationAttribute(isStillCurrent, executor, target, attribute, frame, retryCannotComplete,
                                           token, failed, unanswered);
        };
    auto sequence = WindowAnimationWriteSequence::run<WindowAccessibilityAttribute>(*scheduler, writes, isCurrent,
                                                                                    std::move(write), token);
    const bool written = co_await sequence;
    co_return written && !unanswered->left && isCurrent();
}

void WindowManagerService::noteAsked(const QUuid &transition, const Rect &frame)
{
    // Bounded: a move whose asked frames were forgotten is left alone sooner, never moved more.
    if (m_askedFrames.size() >= 64 && !m_askedFrames.contains(transition))
        m_askedFrames.clear();
    QList<Rect> &asked = m_askedFrames[transition];
    if (asked.size() < 64 && !asked.contains(frame))
        asked << frame;
}

void WindowManagerService::finishNativePlacement(const WindowTransitionIdentifier &transition)
{
    m_lastNativePlacementTransitionID = transition.id;
    // The application moved the window itself; the catalog learns where once it has settled.
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->refreshCaptureCatalog(nativePlacementCatalogRefreshDelay);
    invalidateCachedCGWindowMetadata();
    invalidateCachedRunningApplications();
    invalidateSnapshotCache(std::nullopt);
}

WindowAccessibilityTarget WindowManagerService::animationTarget(AXElement element) const
{
    return m_compositorAccessibility->target(element, m_frameAnimation->windowID());
}

namespace {

// The writes, each cannotComplete answer asked once more, then the raise once every write was
// taken; a failed write is told through `failed` and ends the rest.
QCoro::Task<> writeThenRaise(std::shared_ptr<WindowAccessibilityExecutor> executor, WindowAccessibilityTarget target,
                             QList<WindowAccessibilityAttribute> writes,
                             std::function<void(WindowAccessibilityAttribute, AXError)> failed)
{
    for (const WindowAccessibilityAttribute &attribute : writes) {
        auto writing = executor->write(attribute, target);
        AXError error = co_await writing;
        if (error == AXError::cannotComplete) {
            auto again = executor->write(attribute, target);
            error = co_await again;
        }
        if (error != AXError::success) {
            failed(attribute, error);
            co_return;
        }
    }
    auto raising = executor->raise(target);
    co_await raising;
}

} // namespace

void WindowManagerService::raiseAfterMove(AXElement window)
{
    if (m_interactionBackend.raise) {
        m_interactionBackend.raise(window);
        return;
    }
    writeThenRaise(m_compositorAccessibility, m_compositorAccessibility->target(window), {}, {});
}

void WindowManagerService::writeAndRaise(Rect frame, AXElement window, Rect previous)
{
    // A window that cannot say whether its position is settable still gets the position written
    // when the position changes.
    const bool settable = previous.origin != frame.origin || isAttributeSettable(AX::position, window);
    const QList<WindowAccessibilityAttribute> writes =
        frameWriteAttributes(frame, previous, std::nullopt, settable, false);
    const auto failed = [handle = weakHandle(), frame, previous](WindowAccessibilityAttribute attribute,
                                                                 AXError error) {
        WindowManagerService *self = handle.get();
        if (!self)
            return;
        const WindowAccessibilityWriteErrors errors = writeErrors(attribute, error);
        self->diagnose(QStringLiteral("accessibility_frame_write_failed"),
                       {{QStringLiteral("position_error"), QString::number(errors.position)},
                        {QStringLiteral("size_error"), QString::number(errors.size)},
                        {QStringLiteral("retry"), QStringLiteral("true")},
                        {QStringLiteral("previous_frame"), describeFrame(previous)},
                        {QStringLiteral("target_frame"), IssueDemoEvent::describe(frame)}});
    };
    writeThenRaise(m_compositorAccessibility, m_compositorAccessibility->target(window), writes, failed);
}

} // namespace Vorazar
