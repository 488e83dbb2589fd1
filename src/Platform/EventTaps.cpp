/*
 * Defines the interface's destructor out of line, giving its vtable one home.
 */
#include "Platform/EventTaps.h"

namespace Vorazar::Platform {

EventTaps::~EventTaps() = default;

} // namespace Vorazar::Platform
