#pragma once

#include <QList>
#include <QSet>

#include <cstdint>
#include <mutex>

namespace Vorazar::Platform {

// Windows that no listing and no still shows: our own overlay panels. Any thread may read or
// change it.
class CaptureExclusions {
public:
    void insert(std::uint32_t windowID);
    void remove(std::uint32_t windowID);
    bool contains(std::uint32_t windowID) const;
    QSet<std::uint32_t> snapshot() const;

private:
    mutable std::mutex m_mutex;
    QSet<std::uint32_t> m_windows;
};

} // namespace Vorazar::Platform
