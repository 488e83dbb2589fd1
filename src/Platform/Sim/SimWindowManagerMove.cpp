/*
 * Moves a window along with the pointer, one move at a time. The button flag and m_move are
 * separate state: cancel() can drop the move while the button stays down, and that is what lets
 * resume() begin a new one. Motion between the two only records the pointer.
 */
#include "Platform/Sim/SimWindowManagerMove.h"

#include "Platform/Sim/SimWindow.h"

namespace Vorazar {

void SimWindowManagerMove::press(SimWindow &window, Point pointer)
{
    m_buttonDown = true;
    m_pointer = pointer;
    begin(window, pointer);
}

void SimWindowManagerMove::begin(SimWindow &window, Point pointer)
{
    const Rect frame = window.frame();
    // Pressing at (150, 110) on a window at (100, 100) stores the offset (50, 10); motion to (200,
    // 130) then puts the origin at (150, 120).
    m_move = Move{&window, frame, {pointer.x - frame.origin.x, pointer.y - frame.origin.y}};
}

void SimWindowManagerMove::motion(Point pointer)
{
    m_pointer = pointer;
    // The move holds a bare pointer and reads it here, so the window object must outlive the move
    // even once closed.
    if (!m_buttonDown || !m_move || m_move->window->isClosed())
        return;
    const Point origin{pointer.x - m_move->grabOffset.x, pointer.y - m_move->grabOffset.y};
    m_move->window->setFrame(Rect{origin, m_move->start.size});
}

void SimWindowManagerMove::release()
{
    m_buttonDown = false;
    m_move.reset();
}

Platform::InteractiveMoveEnd SimWindowManagerMove::cancel(SimWindow &window)
{
    if (!m_buttonDown || !m_move || m_move->window != &window)
        return Platform::InteractiveMoveEnd::none;
    ++m_cancels;
    if (!m_handsBack)
        return Platform::InteractiveMoveEnd::kept;
    window.setFrame(m_move->start);
    m_move.reset();
    return Platform::InteractiveMoveEnd::ended;
}

void SimWindowManagerMove::resume(SimWindow &window, Point pointer)
{
    if (!m_buttonDown || window.isClosed())
        return;
    ++m_resumes;
    if (m_move) {
        ++m_nestedMoves;
        return;
    }
    begin(window, pointer);
}

} // namespace Vorazar
