/*
 * Anchors the vtables of both interfaces with out-of-line destructors.
 */
#include "Platform/LocalKeyMonitor.h"

namespace Vorazar::Platform {

LocalKeyMonitor::~LocalKeyMonitor() = default;
AlertSound::~AlertSound() = default;

} // namespace Vorazar::Platform
