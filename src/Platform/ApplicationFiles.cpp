/*
 * Supplies the out-of-line destructor and the default icon look-up, which calls installedIcon
 * through the captured object.
 */
#include "Platform/ApplicationFiles.h"

namespace Vorazar::Platform {

ApplicationFiles::~ApplicationFiles() = default;

ApplicationFiles::InstalledIcons ApplicationFiles::installedIcons() const
{
    return [this](const QString &bundleIdentifier, int size) { return installedIcon(bundleIdentifier, size); };
}

} // namespace Vorazar::Platform
