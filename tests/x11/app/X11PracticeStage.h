#pragma once

#include <QKeyEvent>
#include <QList>
#include <QWidget>

#include <xcb/xcb.h>

namespace Vorazar {

// The keys the practice desktop's X11 tests type.
inline constexpr xcb_keysym_t practiceSuperSym = 0xffeb;
inline constexpr xcb_keysym_t practiceTabSym = 0xff09;
inline constexpr xcb_keysym_t practiceControlSym = 0xffe3;
inline constexpr xcb_keysym_t practiceAltSym = 0xffe9;
inline constexpr xcb_keysym_t practiceLeftSym = 0xff51;
inline constexpr xcb_keysym_t practiceEscapeSym = 0xff1b;
inline constexpr xcb_keysym_t practiceReturnSym = 0xff0d;

// Stands for the practice stage: a focused window that counts the keys it is given and keeps
// Tab as a key.
class PracticeStageWindow final : public QWidget {
public:
    QList<int> pressed;
    QList<int> released;

protected:
    void keyPressEvent(QKeyEvent *event) override { pressed.append(event->key()); }
    void keyReleaseEvent(QKeyEvent *event) override { released.append(event->key()); }
    bool focusNextPrevChild(bool) override { return false; }
};

} // namespace Vorazar
