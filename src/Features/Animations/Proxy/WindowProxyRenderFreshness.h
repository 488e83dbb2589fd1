#pragma once

#include <QSet>

#include <cstdint>

namespace Vorazar {

// Whether a proxy shows a fresh render of its window on every display it covers: a render was
// applied since the last invalidation and no display still waits for its colour-matched copy.
struct WindowProxyRenderFreshness {
    std::uint64_t sequence = 0;
    bool hasFrame = false;
    QSet<std::uint32_t> pendingDisplays;

    bool isFresh() const { return hasFrame && pendingDisplays.isEmpty(); }
    // A render was applied; the displays still wait for their copies. Answers the new sequence.
    std::uint64_t begin(const QSet<std::uint32_t> &displays);
    // Copies arrived on the displays; a copy of an older render changes nothing.
    void installed(const QSet<std::uint32_t> &displays, std::uint64_t sequence);
    // Forgets that a fresh render was shown.
    void invalidate();

    bool operator==(const WindowProxyRenderFreshness &) const = default;
};

} // namespace Vorazar
