#pragma once

#include "Core/Windows/WindowDescriptor.h"

#include <QList>
#include <QStringList>

namespace Vorazar::Testing {

// The descriptors' ids, in order, for readable comparisons.
inline QStringList appExposeDescriptorIDs(const QList<WindowDescriptor> &windows)
{
    QStringList ids;
    for (const auto &window : windows)
        ids << window.id;
    return ids;
}

} // namespace Vorazar::Testing
