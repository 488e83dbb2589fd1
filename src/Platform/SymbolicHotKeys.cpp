/*
 * Anchors the interface's virtual destructor, and so its vtable, here.
 */
#include "Platform/SymbolicHotKeys.h"

namespace Vorazar::Platform {

SymbolicHotKeys::~SymbolicHotKeys() = default;

} // namespace Vorazar::Platform
