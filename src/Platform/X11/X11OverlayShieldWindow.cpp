/*
 * Creates an input-only window that catches pointer events over a rectangle, and tracks when the
 * server has taken its latest change. Setters store their value first and touch the server only
 * once the window exists, so they may be called in any order before realize(), which applies what
 * they stored. Window requests go out on the stack's Qt connection, while the stack decides where
 * the shield sits among the other overlays. With nothing to paint, a change counts as presented as
 * soon as its round trip is acknowledged.
 */
#include "Platform/X11/X11OverlayShieldWindow.h"

#include "Platform/CaptureExclusions.h"
#include "Platform/X11/X11OverlayStack.h"

#include <xcb/shape.h>

#include <algorithm>

namespace Vorazar {

X11OverlayShieldWindow::X11OverlayShieldWindow(X11OverlayStack &stack, Platform::CaptureExclusions *exclusions)
    : m_stack(stack)
    , m_exclusions(exclusions)
    , m_ack(stack.qtConnection())
{
}

// A shield that was never realized has nothing to undo. Otherwise the stack and the exclusions
// forget the id before the window is destroyed, so neither keeps an id that names no window.
X11OverlayShieldWindow::~X11OverlayShieldWindow()
{
    if (m_window == XCB_WINDOW_NONE)
        return;
    m_ack.reset();
    m_stack.remove(m_window);
    if (m_exclusions)
        m_exclusions->remove(m_window);
    xcb_destroy_window(m_stack.qtConnection(), m_window);
    xcb_flush(m_stack.qtConnection());
}

void X11OverlayShieldWindow::realize()
{
    // Both orderFront() and orderOnceInvisibly() come through here, so a second call must keep the
    // existing window.
    if (m_window != XCB_WINDOW_NONE)
        return;
    xcb_connection_t *c = m_stack.qtConnection();
    m_window = xcb_generate_id(c);
    const std::uint32_t swallowed =
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    // Selected here, so the press starts its implicit grab on the shield and the release and
    // motion that follow come here too; nothing goes on to the root. Value order follows the
    // mask bits: override-redirect, event mask, do-not-propagate.
    const std::uint32_t values[] = {1, swallowed, swallowed};
    // An InputOnly window must have depth 0 and border 0, or the server refuses it. X also refuses
    // a zero width or height, hence the floor of 1.
    xcb_create_window(c, 0, m_window, m_stack.root(), std::int16_t(m_root.minX()), std::int16_t(m_root.minY()),
                      std::uint16_t(std::max(1.0, m_root.width())), std::uint16_t(std::max(1.0, m_root.height())), 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_DONT_PROPAGATE, values);
    m_stack.setLevel(m_window, m_level);
    applyInputShape();
    if (m_excluded && m_exclusions)
        m_exclusions->insert(m_window);
}

void X11OverlayShieldWindow::setLevel(int level)
{
    m_level = level;
    if (m_window != XCB_WINDOW_NONE)
        m_stack.setLevel(m_window, level);
}

void X11OverlayShieldWindow::setFrame(Rect cocoaFrame)
{
    m_root = m_stack.rootRect(cocoaFrame);
    if (m_window != XCB_WINDOW_NONE)
        applyGeometry();
}

void X11OverlayShieldWindow::setIgnoresMouseEvents(bool ignores)
{
    m_ignoresMouse = ignores;
    if (m_window != XCB_WINDOW_NONE)
        applyInputShape();
}

void X11OverlayShieldWindow::setExcludedFromCapture(bool excluded)
{
    m_excluded = excluded;
    if (!m_exclusions || m_window == XCB_WINDOW_NONE)
        return;
    if (excluded)
        m_exclusions->insert(m_window);
    else
        m_exclusions->remove(m_window);
}

void X11OverlayShieldWindow::orderFront()
{
    realize();
    xcb_map_window(m_stack.qtConnection(), m_window);
    m_visible = true;
    m_stack.orderFront(m_window, m_level);
    // Sent after the map and the raise, so its answer follows them. It carries the last marked
    // sequence, which covers a change marked while the shield was hidden.
    m_ack.send(m_marked);
}

void X11OverlayShieldWindow::orderOut()
{
    m_visible = false;
    m_ack.reset();
    if (m_window == XCB_WINDOW_NONE)
        return;
    xcb_unmap_window(m_stack.qtConnection(), m_window);
    xcb_flush(m_stack.qtConnection());
    m_stack.orderOut(m_window);
}

void X11OverlayShieldWindow::orderOnceInvisibly()
{
    // Nothing of an input-only window ever shows; it only has to exist.
    realize();
    xcb_flush(m_stack.qtConnection());
}

void X11OverlayShieldWindow::markContentChanged(std::uint64_t sequence)
{
    m_marked = sequence;
    if (m_visible)
        m_ack.send(sequence);
}

bool X11OverlayShieldWindow::hasPresentation(std::uint64_t sequence) const
{
    // An answer to an older change does not count: with 5 and then 6 marked, an acknowledged 5
    // presents neither.
    return m_visible && m_marked == sequence && m_ack.acknowledged() == std::optional<std::uint64_t>(sequence);
}

void X11OverlayShieldWindow::applyGeometry()
{
    // X takes signed positions in unsigned slots. A monitor left of the origin gives, say, -1920,
    // which goes through int32 because converting a negative double straight to unsigned is
    // undefined.
    const std::uint32_t values[] = {
        std::uint32_t(std::int32_t(m_root.minX())), std::uint32_t(std::int32_t(m_root.minY())),
        std::uint32_t(std::max(1.0, m_root.width())), std::uint32_t(std::max(1.0, m_root.height()))};
    xcb_configure_window(m_stack.qtConnection(), m_window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(m_stack.qtConnection());
}

// Setting zero rectangles leaves an empty input region, so clicks fall through. Setting no mask
// restores the default region, which follows later size changes. m_inputShaped records which of
// the two the server has.
void X11OverlayShieldWindow::applyInputShape()
{
    // Only touched once it has to be: the default input region is the whole window.
    if (m_ignoresMouse == m_inputShaped)
        return;
    xcb_connection_t *c = m_stack.qtConnection();
    if (m_ignoresMouse)
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, m_window, 0, 0, 0,
                             nullptr);
    else
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, m_window, 0, 0, XCB_PIXMAP_NONE);
    m_inputShaped = m_ignoresMouse;
    xcb_flush(c);
}

} // namespace Vorazar
