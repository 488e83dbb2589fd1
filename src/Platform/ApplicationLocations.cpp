/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "Platform/ApplicationLocations.h"

namespace Vorazar::Platform {

ApplicationLocations::~ApplicationLocations() = default;

} // namespace Vorazar::Platform
