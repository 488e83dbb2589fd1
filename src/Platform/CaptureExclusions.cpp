/*
 * Keeps a set of window numbers behind one mutex, held for the whole of each method. Inserting a
 * number twice stores it once.
 */
#include "Platform/CaptureExclusions.h"

namespace Vorazar::Platform {

void CaptureExclusions::insert(std::uint32_t windowID)
{
    std::lock_guard lock(m_mutex);
    m_windows.insert(windowID);
}

void CaptureExclusions::remove(std::uint32_t windowID)
{
    std::lock_guard lock(m_mutex);
    m_windows.remove(windowID);
}

bool CaptureExclusions::contains(std::uint32_t windowID) const
{
    std::lock_guard lock(m_mutex);
    return m_windows.contains(windowID);
}

QSet<std::uint32_t> CaptureExclusions::snapshot() const
{
    std::lock_guard lock(m_mutex);
    // The caller gets its own set to walk without the lock; later changes do not reach it.
    return m_windows;
}

} // namespace Vorazar::Platform
