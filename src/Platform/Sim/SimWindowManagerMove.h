#pragma once

#include "Platform/Accessibility.h"
#include "Shared/Geometry.h"

#include <optional>

namespace Vorazar {

class SimWindow;

// The window manager's own move of a window dragged by its title bar, as openbox runs it: while
// button 1 is held, every motion puts the window at the pointer with the size the move started
// with, so a size written meanwhile is undone at the next motion. Ending the move puts the
// window back where the move started; a move handed back starts afresh from the window's frame
// then. Points are in the accessibility space. A window manager that cannot hand its move back
// (icewm, xfwm4, i3) goes on moving when asked to end it, and a move asked of it meanwhile runs
// inside its own: counted as a nested move, which leaves the real one stuck.
class SimWindowManagerMove {
public:
    // Whether it ends its move when asked (openbox, the default) or goes on with it.
    void setHandsBack(bool handsBack) { m_handsBack = handsBack; }

    // Button 1 goes down on the window's title bar at the pointer: the move starts.
    void press(SimWindow &window, Point pointer);
    // The pointer moves with button 1 held.
    void motion(Point pointer);
    // Button 1 goes up; the move ends where it is.
    void release();

    bool isButtonDown() const { return m_buttonDown; }
    SimWindow *movingWindow() const { return m_move ? m_move->window : nullptr; }
    int cancelCount() const { return m_cancels; }
    int resumeCount() const { return m_resumes; }
    int nestedMoveCount() const { return m_nestedMoves; }

    // What the accessibility client asks of it; a resumed move counts the motion from `pointer`.
    Platform::InteractiveMoveEnd cancel(SimWindow &window);
    void resume(SimWindow &window, Point pointer);

private:
    struct Move {
        SimWindow *window = nullptr;
        Rect start;
        Point grabOffset; // pointer minus the window's origin at the start
    };
    void begin(SimWindow &window, Point pointer);

    std::optional<Move> m_move;
    bool m_buttonDown = false;
    Point m_pointer;
    int m_cancels = 0;
    int m_resumes = 0;
    int m_nestedMoves = 0;
    bool m_handsBack = true;
};

} // namespace Vorazar
