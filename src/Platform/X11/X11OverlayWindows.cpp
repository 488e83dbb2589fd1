/*
 * Every window made here shares one overlay stack, and starting, stopping and the compositing and
 * backdrop queries all go to it. Display links come from the scheduler and the displays instead,
 * so they do not depend on the stack.
 */
#include "Platform/X11/X11OverlayWindows.h"

#include "Platform/DisplayLink.h"
#include "Platform/X11/X11OverlayPanelWindow.h"
#include "Platform/X11/X11OverlayShieldWindow.h"
#include "Platform/X11/X11OverlayStack.h"

namespace Vorazar {

X11OverlayWindows::X11OverlayWindows(Scheduler &scheduler, const Platform::Displays &displays,
                                     Platform::CaptureExclusions *exclusions, QString displayName)
    : m_scheduler(scheduler)
    , m_displays(displays)
    , m_exclusions(exclusions)
    , m_stack(std::make_unique<X11OverlayStack>(std::move(displayName)))
{
}

X11OverlayWindows::~X11OverlayWindows() { stop(); }

bool X11OverlayWindows::start() { return m_stack->start(); }

void X11OverlayWindows::stop() { m_stack->stop(); }

std::unique_ptr<Platform::OverlayWindow> X11OverlayWindows::makeWindow(Platform::OverlayWindowKind kind)
{
    if (kind == Platform::OverlayWindowKind::shield)
        return std::make_unique<X11OverlayShieldWindow>(*m_stack, m_exclusions);
    // The period is looked up for the frame passed at each call, so a panel that moves to another
    // monitor gets that one's rate. The link made for it lasts only for the call.
    return std::make_unique<X11OverlayPanelWindow>(*m_stack, m_exclusions, [this](Rect frame) {
        return Platform::DisplayLink::forFrame(m_scheduler, m_displays, frame)->period();
    });
}

std::unique_ptr<Platform::DisplayLink> X11OverlayWindows::displayLink(Rect cocoaFrame)
{
    return Platform::DisplayLink::forFrame(m_scheduler, m_displays, cocoaFrame);
}

bool X11OverlayWindows::isCompositing() const
{
    return m_stack->isStarted() && m_stack->hasComposite() && m_stack->isCompositing();
}

bool X11OverlayWindows::reproducesBackdrop()
{
    // The started check comes first, so the source, which may have to be read, is not asked for
    // before start().
    return m_stack->isStarted() && reproducesDisplay(m_stack->backdropSource());
}

void X11OverlayWindows::setEnvironment(std::function<QString(const char *)> environment)
{
    m_stack->setEnvironment(std::move(environment));
}

} // namespace Vorazar
