/*
 * Carries an overlay's settings and content to its native window, keeping the last value of each
 * setting here so that reads need not ask the window. Content changes raise one counter. The new
 * number goes to the window at once, or is held back until the content announces its next frame,
 * and hasPresentation() asks about the newest number either way.
 */
#include "Core/Overlays/OverlayPanel.h"

#include "Platform/OverlayWindows.h"

#include <QWidget>

#include <utility>

namespace Vorazar {

OverlayPanel::OverlayPanel(Platform::OverlayWindows &windows, Platform::OverlayWindowKind kind, Rect contentRect,
                           std::uint32_t styleMask, int backing, bool defer)
    : m_windows(windows)
    , m_native(windows.makeWindow(kind))
    , m_styleMask(styleMask)
    , m_backing(backing)
    , m_deferred(defer)
    , m_frame(contentRect)
{
    m_native->setFrame(m_frame);
    m_native->setLevel(m_level);
    m_native->setIgnoresMouseEvents(m_ignoresMouseEvents);
    if (!defer)
        m_native->realize();
}

// The content pointer is null if the widget was already destroyed elsewhere, and deleting null
// does nothing.
OverlayPanel::~OverlayPanel()
{
    // The content goes first: on a native window it is a child of the window.
    delete m_content.data();
}

Platform::OverlayWindowKind OverlayPanel::kind() const { return m_native->kind(); }

std::uint32_t OverlayPanel::windowNumber() const { return m_native->windowNumber(); }

void OverlayPanel::setFrame(Rect cocoaFrame, bool display)
{
    m_frame = cocoaFrame;
    m_native->setFrame(cocoaFrame);
    // Without `display` no number is raised, so after a plain move hasPresentation() still asks
    // about the same change.
    if (display)
        markContentChanged();
}

void OverlayPanel::setLevel(int level)
{
    m_level = level;
    m_native->setLevel(level);
}

void OverlayPanel::setIgnoresMouseEvents(bool ignores)
{
    m_ignoresMouseEvents = ignores;
    m_native->setIgnoresMouseEvents(ignores);
}

void OverlayPanel::setAlphaValue(double alpha)
{
    m_alpha = alpha;
    m_native->setAlpha(alpha);
}

void OverlayPanel::setSharingType(OverlaySharingType type)
{
    m_sharingType = type;
    m_native->setExcludedFromCapture(type == OverlaySharingType::none);
}

QWidget *OverlayPanel::contentWidget() const { return m_content.data(); }

void OverlayPanel::setContentWidget(QWidget *content)
{
    // Setting the same widget again must stop here, or it would be deleted below as the old one.
    if (content == m_content)
        return;
    QWidget *old = m_content.data();
    m_content = content;
    m_native->setContent(content);
    delete old;
    // The old content's frame will not come: the new content's first paint carries everything.
    m_awaitsContentFrame = false;
    // Comes after the flag is cleared, or the new number would be held back for a frame.
    markContentChanged();
}

void OverlayPanel::orderFrontRegardless() { m_native->orderFront(); }

void OverlayPanel::orderOut() { m_native->orderOut(); }

bool OverlayPanel::isVisible() const { return m_native->isVisible(); }

void OverlayPanel::orderOnceInvisibly() { m_native->orderOnceInvisibly(); }

std::uint64_t OverlayPanel::markContentChanged()
{
    ++m_contentSequence;
    // While a frame is awaited the change is only counted; paintingContentFrame() passes its
    // number on.
    if (!m_awaitsContentFrame)
        m_native->markContentChanged(m_contentSequence);
    return m_contentSequence;
}

std::uint64_t OverlayPanel::markContentChangedForNextFrame()
{
    m_awaitsContentFrame = true;
    return ++m_contentSequence;
}

// With the newest number at 4, markContentChangedForNextFrame() makes it 5 and a
// markContentChanged() before the frame makes it 6; this call then sends 6 alone, which covers
// both. Clearing the flag makes a second call do nothing until another change waits for a frame.
void OverlayPanel::paintingContentFrame()
{
    if (!std::exchange(m_awaitsContentFrame, false))
        return;
    m_native->markContentChanged(m_contentSequence);
}

bool OverlayPanel::isReadyForFrame() const { return m_native->isReadyForFrame(); }

bool OverlayPanel::hasPresentation() const { return m_native->hasPresentation(m_contentSequence); }

bool OverlayPanel::presentationIsConfirmed() const { return m_native->presentationIsConfirmed(); }

std::string OverlayPanel::presentationState() const { return m_native->presentationState(); }

double OverlayPanel::presentationPollSeconds() const { return m_native->presentationPollSeconds(); }

} // namespace Vorazar
