/*
 * Tells unmodified key presses from modified ones by masking four modifier flags.
 */
#include "Features/Settings/Views/KeyPress.h"

namespace Vorazar::KeyPress {

bool isPlain(Qt::KeyboardModifiers modifiers)
{
    return !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace Vorazar::KeyPress
