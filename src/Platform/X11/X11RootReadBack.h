#pragma once

// Internal to the X11 backend: brings in xcb.

#include "Shared/Geometry.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace Vorazar {

// What a read-back of a few screen points tells about a window's newest paint.
enum class ReadBackVerdict {
    undecided, // no point tells the new paint from what the screen showed before it
    shown, // every telling point shows the window's pixel on the screen
    notShown, // a telling point still shows something else
};

// One sampled point: the window's own pixel (ARGB), the root's before its paint and after (RGB).
struct ReadBackSample {
    std::uint32_t window = 0;
    std::uint32_t before = 0;
    std::optional<std::uint32_t> after;
};

// Whether two pixels show the same colour, a step of rounding apart at most per channel.
bool sameReadBackColour(std::uint32_t a, std::uint32_t b);
// A point tells when the window paints it opaquely in a colour the screen did not show there.
bool tellsReadBackPaint(const ReadBackSample &sample);
// Pure: the verdict over the samples; a telling sample without an `after` is not shown.
ReadBackVerdict readBackVerdict(const std::vector<ReadBackSample> &samples);
// Up to `count` distinct points to sample inside `area` (window coordinates): the centres of its
// rectangles, largest first, then points spread over each of them (at quarters across and down),
// so that a paint clipped short of its edges shows at one of them.
std::vector<Point> readBackPoints(const std::vector<Rect> &area, std::size_t count = 16);
// Pure: where a window's tell pixel goes among its opaque rectangles (window coordinates, any
// order): one in from the bottom right of the lowest, rightmost of them; none without one. A
// compositing manager may take a paint's damage in parts and read the window's pixels later, at
// its repaint: a tell drawn where the paint's first requests land could show in a repaint of
// those alone. A region's rectangles go out in band order, from the top: the far corner is where
// the paint ends.
std::optional<Point> tellPixel(const std::vector<Rect> &opaque);
// Pure: what a tell pixel says. `colour` (RGB) was drawn where the root showed `before` just ahead
// of the draw, and `after` is a later read of the root there (none yet): shown once the root shows
// the colour exactly, undecided for good when it showed that colour already.
ReadBackVerdict tellVerdict(std::uint32_t colour, std::uint32_t before, std::optional<std::uint32_t> after);

// Proves that a composited window's newest paint is on the screen by reading a few root pixels
// back: at the paint, the window's own pixels and the root's beneath them are read (in order
// behind the paint, so before a compositing manager can have shown it); later reads of the root
// at the points where the two differ show whether the compositor has drawn it. Where no point
// tells, a tell pixel can: one opaque pixel of the window is drawn over, in a colour a few steps
// from its own and away from what the root shows there just ahead of the draw; once the root
// shows that colour, everything the window painted before it is on the screen (a compositing
// manager takes a window's damage in order, and the server's own automatic compositing copies it
// all at once). The window's own pixel is then drawn back, and the verdict waits for the root to
// show that too, so the tell leaves nothing behind. Requests go out on the window's own
// connection and answers are polled, never awaited. Main thread only.
class X11RootReadBack {
public:
    explicit X11RootReadBack(xcb_connection_t *connection)
        : m_connection(connection)
    {
    }
    ~X11RootReadBack() { reset(); }
    X11RootReadBack(const X11RootReadBack &) = delete;
    X11RootReadBack &operator=(const X11RootReadBack &) = delete;

    // Right behind the paint of `covers`: reads `window` at `points` (window coordinates) and the
    // root at the same places, the window's top left being `origin` on the root. `tell`: where a
    // tell pixel may be drawn (read now, drawn only if no point tells and a verdict asks for it).
    void sample(xcb_window_t window, xcb_window_t root, Point origin, const std::vector<Point> &points,
                std::uint64_t covers, std::optional<Point> tell = std::nullopt);
    void reset();
    // Ahead of another paint of the window: a tell still drawn gives the window its own pixel back
    // now, so the paint draws over it wherever it repaints, and the tell is forgotten.
    void takeTellBack();
    // What the reads tell about the paint of `covers` so far; sends a fresh read of the root when
    // the last one did not show it yet. Undecided for another paint. Where no point tells,
    // `mayTell` draws the tell pixel (once) and the verdict stays undecided until the root shows
    // it; without it nothing is drawn.
    ReadBackVerdict verdict(std::uint64_t covers, bool mayTell = false);

private:
    struct Pending {
        unsigned int window = 0;
        unsigned int before = 0;
        std::optional<unsigned int> after;
    };
    struct Answer {
        bool ready = false;
        std::optional<std::uint32_t> pixel; // none: the read failed
        std::uint8_t depth = 0;
    };
    struct Tell {
        Point at;
        std::optional<unsigned int> windowRead; // the window's own pixel there, at the sample
        Answer window;
        bool drawn = false;
        std::uint32_t colour = 0;
        std::optional<unsigned int> beforeRead;
        std::optional<std::uint32_t> before;
        std::optional<unsigned int> afterRead;
        bool restoring = false; // shown; the window's own pixel drawn back
    };
    Answer poll(unsigned int sequence);
    void discard();
    void readAfter();
    // Draws the tell pixel; false when the window paints the point translucently or unread.
    bool drawTell();
    // Fills the tell's pixel with `colour` (RGB) and reads the root there after it.
    void fillTell(std::uint32_t colour);
    // Polls the tell's reads: shown, notShown while it may still show, undecided for good.
    ReadBackVerdict pollTell();

    xcb_connection_t *m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    Point m_origin;
    std::vector<Point> m_points;
    std::optional<Tell> m_tell;
    bool m_untold = false; // sampled, and no point tells
    std::vector<Pending> m_pending;
    std::vector<Answer> m_answers; // window and before, by point
    std::vector<ReadBackSample> m_samples;
    std::optional<std::uint64_t> m_covers;
    bool m_sampled = false;
    bool m_failed = false;
    std::optional<ReadBackVerdict> m_final;
};

// The colour a probe (or a tell pixel) shows over a pixel of colour `before` (RGB): each channel
// `steps` away (12: faint to the eye, yet a root that still blends the two at 96 % or less shows
// another colour).
std::uint32_t openProbeColour(std::uint32_t before, std::uint32_t steps = 12);

// Proves that a compositing manager shows a newly mapped window as painted, its open effect (a
// fade in) over: a one-pixel child of the window in a colour the screen did not show there,
// which the caller makes the window's only shape, until the root shows that pixel as it is.
// Requests go out on the window's own connection; answers are polled. Main thread only.
class X11OpenProbe {
public:
    explicit X11OpenProbe(xcb_connection_t *connection)
        : m_connection(connection)
    {
    }
    ~X11OpenProbe() { stop(); }
    X11OpenProbe(const X11OpenProbe &) = delete;
    X11OpenProbe &operator=(const X11OpenProbe &) = delete;

    // Puts the probe's pixel at `at` in `window` (of `depth` bits, its top left at `origin` on
    // `root`), in a colour away from the root's there. False when the root cannot be read.
    bool start(xcb_window_t window, std::uint8_t depth, xcb_window_t root, Point origin, Point at);
    bool isRunning() const { return m_child != XCB_WINDOW_NONE; }
    // True once a read of the root shows the probe's colour exactly while a compositing manager
    // redirects the window; sends the next read otherwise. A probe the X server drew itself (the
    // window not yet redirected: a compositing manager still starting, which fades the window in
    // once it takes it) counts for nothing, and is drawn anew in another colour once redirected.
    bool shown();
    // Whether a read since the last call showed another colour than the read before it: a fade
    // still under way.
    bool takeChange();
    // Takes the probe's pixel away.
    void stop();

private:
    void drawChild();
    // Asks whether another client redirects the window, ahead of a read of the root.
    void askRedirected();
    std::optional<bool> takeRedirected();

    xcb_connection_t *m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    std::uint8_t m_depth = 0;
    Point m_at;
    xcb_window_t m_child = XCB_WINDOW_NONE;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    Point m_origin;
    std::uint32_t m_before = 0;
    std::uint32_t m_colour = 0;
    std::optional<unsigned int> m_read;
    std::optional<unsigned int> m_redirect;
    std::optional<unsigned int> m_unredirect;
    // Once a compositing manager holds the window, it is not asked again.
    bool m_redirected = false;
    bool m_drawnUnredirected = false;
    std::optional<std::uint32_t> m_seen;
    bool m_changed = false;
};

} // namespace Vorazar
