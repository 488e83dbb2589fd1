#pragma once

#include <Qt>

namespace Vorazar::KeyPress {

// No Shift, Control, Alt or Meta held; the keypad flag and the others do not count.
bool isPlain(Qt::KeyboardModifiers modifiers);

} // namespace Vorazar::KeyPress
