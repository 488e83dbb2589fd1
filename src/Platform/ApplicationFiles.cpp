#include "Platform/ApplicationFiles.h"

namespace Vorazar::Platform {

ApplicationFiles::~ApplicationFiles() = default;

} // namespace Vorazar::Platform
