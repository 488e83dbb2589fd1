#pragma once

#include <optional>

namespace Vorazar {

// When a composited panel may begin its next frame: at the first refresh after the server has
// taken its last flushed paint (a round trip sent behind the flush has come back). A compositing
// manager shows the newest paint at its own next repaint; a frame begun only once the screen
// shows the last one would start every frame a refresh behind. A paint the server has not taken
// by the longest wait (a stalled server) lets the next frame go all the same. Times in seconds on
// any one clock.
class X11FramePacing {
public:
    static constexpr double longestWait = 0.1;

    // The paint went out at the time; the server has not taken it yet.
    void flushed(double now)
    {
        m_flushedAt = now;
        m_taken = false;
    }
    // The server has handled everything up to the last flush.
    void taken() { m_taken = true; }
    bool isReady(double now) const { return !m_flushedAt || m_taken || now - *m_flushedAt >= longestWait; }

private:
    bool m_taken = false;
    std::optional<double> m_flushedAt;
};

} // namespace Vorazar
