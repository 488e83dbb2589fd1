/*
 * Judges from single-pixel reads whether what a window painted has reached the root, in two
 * separate ways. X11RootReadBack reads points of the window and of the root beneath them, then
 * rereads the root over repeated verdict() calls until the two agree; where no point can tell, it
 * alters one window pixel, waits for it to appear and puts it back. X11OpenProbe maps a one-pixel
 * child and looks for its colour on the root, asking Composite who drew it. Both send requests in
 * one call and collect the replies in later ones, so the caller has to keep polling.
 */
#include "Platform/X11/X11RootReadBack.h"

#include <xcb/composite.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Vorazar {

// The top byte is ignored and each colour channel may be off by up to 2: 0x102030 matches 0x122030
// but not 0x132030.
bool sameReadBackColour(std::uint32_t a, std::uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int x = int((a >> shift) & 0xff);
        const int y = int((b >> shift) & 0xff);
        if (std::abs(x - y) > 2)
            return false;
    }
    return true;
}

// Only an opaque pixel the root did not already show can prove a paint: a translucent one may
// reach the root blended, and a matching one looks the same before and after.
bool tellsReadBackPaint(const ReadBackSample &sample)
{
    return (sample.window >> 24) == 0xff && !sameReadBackColour(sample.window, sample.before);
}

// One telling sample that is unread or differs is enough for notShown. Samples that cannot tell
// are skipped, and if none can, or the list is empty, the result is undecided.
ReadBackVerdict readBackVerdict(const std::vector<ReadBackSample> &samples)
{
    bool telling = false;
    for (const ReadBackSample &sample : samples) {
        if (!tellsReadBackPaint(sample))
            continue;
        telling = true;
        if (!sample.after || !sameReadBackColour(*sample.after, sample.window))
            return ReadBackVerdict::notShown;
    }
    return telling ? ReadBackVerdict::shown : ReadBackVerdict::undecided;
}

// Centres come first, largest rectangle first, so a small count still spreads over the area; the
// other eight quarter points of each rectangle follow. Rectangles under one pixel either way are
// left out.
std::vector<Point> readBackPoints(const std::vector<Rect> &area, std::size_t count)
{
    std::vector<Rect> sorted;
    for (const Rect &r : area) {
        if (r.width() >= 1 && r.height() >= 1)
            sorted.push_back(r);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Rect &a, const Rect &b) { return a.width() * a.height() > b.width() * b.height(); });
    std::vector<Point> points;
    const auto add = [&](const Rect &r, int across, int down) {
        // A 100x40 rectangle at 0,0 gives 50,20 as its centre and 25,10 as its first quarter
        // point. In a 1x1 rectangle all nine land on the same pixel, which the search below keeps
        // once.
        const Point p{std::floor(r.minX() + r.width() * across / 4), std::floor(r.minY() + r.height() * down / 4)};
        if (points.size() < count && std::find(points.begin(), points.end(), p) == points.end())
            points.push_back(p);
    };
    for (const Rect &r : sorted)
        add(r, 2, 2);
    for (const Rect &r : sorted)
        for (int down = 1; down <= 3; ++down)
            for (int across = 1; across <= 3; ++across)
                if (across != 2 || down != 2)
                    add(r, across, down);
    return points;
}

// Picks the rectangle that reaches lowest, the rightmost on a tie, and a pixel near its bottom
// right corner; none when no rectangle is a full pixel in size.
std::optional<Point> tellPixel(const std::vector<Rect> &opaque)
{
    const Rect *last = nullptr;
    for (const Rect &r : opaque) {
        if (r.width() < 1 || r.height() < 1)
            continue;
        if (!last || r.maxY() > last->maxY() || (r.maxY() == last->maxY() && r.maxX() > last->maxX()))
            last = &r;
    }
    if (!last)
        return std::nullopt;
    // One pixel in from the edge where there is room: a right edge of 100 gives 98, while a
    // rectangle one pixel wide ending at 100 gives 99.
    const double x = std::floor(last->maxX()) - (last->width() >= 2 ? 2 : 1);
    const double y = std::floor(last->maxY()) - (last->height() >= 2 ? 2 : 1);
    return Point{std::max(x, std::floor(last->minX())), std::max(y, std::floor(last->minY()))};
}

namespace {

// Only queues the request. The sequence must later be polled or discarded exactly once, and a
// failed read, such as one outside the window, comes back as an error in place of the reply.
unsigned int readPixel(xcb_connection_t *c, xcb_drawable_t drawable, Point at)
{
    return xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, std::int16_t(at.x), std::int16_t(at.y), 1, 1, ~0u)
        .sequence;
}

// The first pixel of a one-pixel read, in the server's byte order; none when the reply is short.
std::optional<std::uint32_t> firstPixel(xcb_connection_t *c, const xcb_get_image_reply_t *image)
{
    if (!image || xcb_get_image_data_length(image) < 4)
        return std::nullopt;
    const std::uint8_t *d = xcb_get_image_data(image);
    if (xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST)
        return std::uint32_t(d[0]) | std::uint32_t(d[1]) << 8 | std::uint32_t(d[2]) << 16 | std::uint32_t(d[3]) << 24;
    return std::uint32_t(d[3]) | std::uint32_t(d[2]) << 8 | std::uint32_t(d[1]) << 16 | std::uint32_t(d[0]) << 24;
}

} // namespace

// Compares exactly, without the tolerance used for samples. A root that already had the colour
// makes the answer undecided, whatever it shows afterwards.
ReadBackVerdict tellVerdict(std::uint32_t colour, std::uint32_t before, std::optional<std::uint32_t> after)
{
    constexpr std::uint32_t rgb = 0xffffff;
    if ((before & rgb) == (colour & rgb))
        return ReadBackVerdict::undecided;
    return after && (*after & rgb) == (colour & rgb) ? ReadBackVerdict::shown : ReadBackVerdict::notShown;
}

// Drops the previous sample, then queues a window read and a root read for each point. Points are
// in window coordinates and `origin` moves them to the root. Nothing is flushed here, so the reads
// leave with the next flush of the connection.
void X11RootReadBack::sample(xcb_window_t window, xcb_window_t root, Point origin, const std::vector<Point> &points,
                             std::uint64_t covers, std::optional<Point> tell)
{
    reset();
    m_window = window;
    m_root = root;
    m_origin = origin;
    m_points = points;
    m_covers = covers;
    for (const Point &p : points) {
        Pending pending;
        pending.window = readPixel(m_connection, window, p);
        pending.before = readPixel(m_connection, root, {origin.x + p.x, origin.y + p.y});
        m_pending.push_back(pending);
    }
    if (tell) {
        m_tell = Tell{.at = *tell};
        m_tell->windowRead = readPixel(m_connection, window, *tell);
    }
}

void X11RootReadBack::discard()
{
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        const Pending &p = m_pending[i];
        // Answers lie in pairs, window at 2i and root at 2i + 1, and the list is empty until the
        // first verdict. A reply already taken must not be discarded again.
        const bool windowRead = 2 * i < m_answers.size() && m_answers[2 * i].ready;
        const bool beforeRead = 2 * i + 1 < m_answers.size() && m_answers[2 * i + 1].ready;
        if (!windowRead)
            xcb_discard_reply(m_connection, p.window);
        if (!beforeRead)
            xcb_discard_reply(m_connection, p.before);
        // A root reread is still out as long as its request is noted but its sample has no value.
        if (p.after && !(i < m_samples.size() && m_samples[i].after))
            xcb_discard_reply(m_connection, *p.after);
    }
    m_pending.clear();
    m_answers.clear();
    takeTellBack();
}

void X11RootReadBack::takeTellBack()
{
    if (!m_tell)
        return;
    // A tell left drawn gives the window its own pixel back.
    if (m_tell->drawn && !m_tell->restoring) {
        // fillTell() overwrites afterRead, so the older read has to be discarded first; the loop
        // below then drops the new one.
        if (m_tell->afterRead)
            xcb_discard_reply(m_connection, *m_tell->afterRead);
        fillTell(*m_tell->window.pixel);
    }
    for (const auto &read : {m_tell->windowRead, m_tell->beforeRead, m_tell->afterRead})
        if (read)
            xcb_discard_reply(m_connection, *read);
    m_tell.reset();
    xcb_flush(m_connection);
}

void X11RootReadBack::reset()
{
    discard();
    m_points.clear();
    m_samples.clear();
    m_covers.reset();
    m_sampled = false;
    m_untold = false;
    m_failed = false;
    m_final.reset();
}

// Three outcomes: not ready while the reply is out, ready without a pixel when the read failed,
// ready with a pixel otherwise.
X11RootReadBack::Answer X11RootReadBack::poll(unsigned int sequence)
{
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    if (!xcb_poll_for_reply(m_connection, sequence, &reply, &error))
        return {};
    Answer answer{.ready = true};
    auto *image = static_cast<xcb_get_image_reply_t *>(reply);
    if (const auto value = firstPixel(m_connection, image)) {
        // A window without alpha is opaque everywhere.
        answer.pixel = image->depth != 32 ? *value | 0xff000000u : *value;
        answer.depth = image->depth;
    }
    std::free(reply);
    std::free(error);
    return answer;
}

// Starts a fresh round of root reads for the telling points. The sequences of the last round are
// forgotten here, so all of them must have been answered before the call.
void X11RootReadBack::readAfter()
{
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
        m_samples[i].after.reset();
        m_pending[i].after.reset();
        if (tellsReadBackPaint(m_samples[i]))
            m_pending[i].after =
                readPixel(m_connection, m_root, {m_origin.x + m_points[i].x, m_origin.y + m_points[i].y});
    }
    xcb_flush(m_connection);
}

// Needs an opaque window pixel that has been read, as that value is both the base of the tell
// colour and what is put back later.
bool X11RootReadBack::drawTell()
{
    if (!m_tell || !m_tell->window.pixel || (*m_tell->window.pixel >> 24) != 0xff)
        return false;
    Tell &tell = *m_tell;
    tell.drawn = true;
    tell.colour = openProbeColour(*tell.window.pixel);
    // The root just ahead of the draw: a colour it showed already could not tell.
    tell.beforeRead = readPixel(m_connection, m_root, {m_origin.x + tell.at.x, m_origin.y + tell.at.y});
    fillTell(tell.colour);
    return true;
}

// Paints the tell pixel and queues a root read right behind it. The new sequence replaces
// afterRead, so no earlier read may still be out.
void X11RootReadBack::fillTell(std::uint32_t colour)
{
    Tell &tell = *m_tell;
    xcb_connection_t *c = m_connection;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // The values must follow the order of the mask bits, foreground before graphics exposures. On
    // a depth 32 window the alpha is made opaque, or the pixel could be blended.
    const std::uint32_t values[] = {(colour & 0xffffff) | (tell.window.depth == 32 ? 0xff000000u : 0u), 0};
    xcb_create_gc(c, gc, m_window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    const xcb_rectangle_t pixel{std::int16_t(tell.at.x), std::int16_t(tell.at.y), 1, 1};
    xcb_poly_fill_rectangle(c, m_window, gc, 1, &pixel);
    xcb_free_gc(c, gc);
    tell.afterRead = readPixel(c, m_root, {m_origin.x + tell.at.x, m_origin.y + tell.at.y});
    xcb_flush(c);
}

// Runs two phases with the same fields: first the root must show the tell colour, then, with
// `restoring` set, the window's own pixel. Only the second one returns shown.
ReadBackVerdict X11RootReadBack::pollTell()
{
    Tell &tell = *m_tell;
    std::optional<std::uint32_t> after;
    // Each read out is taken in order: while one is out the tell may still show (notShown); a
    // failed one cannot tell.
    for (const auto &[read, into] : {std::pair{&tell.beforeRead, &tell.before}, std::pair{&tell.afterRead, &after}}) {
        if (!*read)
            continue;
        const Answer answer = poll(**read);
        if (!answer.ready)
            return ReadBackVerdict::notShown;
        read->reset();
        if (!answer.pixel)
            return ReadBackVerdict::undecided;
        *into = *answer.pixel;
    }
    const ReadBackVerdict now = tellVerdict(tell.colour, tell.before.value_or(tell.colour), after);
    if (now == ReadBackVerdict::shown && !tell.restoring) {
        // Shown: the window's own pixel goes back, and the wait ends once the root shows that
        // too, so nothing of the tell stays on the screen.
        tell.restoring = true;
        // The colours swap roles: the tell colour, just seen on the root, becomes the earlier one
        // and the window's own pixel the one to wait for.
        tell.before = tell.colour;
        tell.colour = *tell.window.pixel & 0xffffff;
        fillTell(tell.colour);
        return ReadBackVerdict::notShown;
    }
    if (now == ReadBackVerdict::notShown) {
        // The root still shows something else, so it is read again for the next poll.
        tell.afterRead = readPixel(m_connection, m_root, {m_origin.x + tell.at.x, m_origin.y + tell.at.y});
        xcb_flush(m_connection);
    }
    return now;
}

// Meant to be called repeatedly for one paint. It first gathers the window and root samples, then
// compares rereads of the root, or falls back to the tell pixel when no sample tells. While
// replies for the samples are out it returns notShown; a `covers` other than the sampled one or a
// failed read gives undecided.
ReadBackVerdict X11RootReadBack::verdict(std::uint64_t covers, bool mayTell)
{
    if (m_covers != covers || m_failed)
        return ReadBackVerdict::undecided;
    if (m_final)
        return *m_final;
    if (!m_sampled) {
        m_samples.resize(m_pending.size());
        m_answers.resize(m_pending.size() * 2);
        for (std::size_t i = 0; i < m_pending.size(); ++i) {
            for (int k = 0; k < 2; ++k) {
                // Answers are kept between calls, so a poll cut short by a missing reply resumes
                // where it stopped and takes no reply twice.
                Answer &answer = m_answers[2 * i + k];
                if (!answer.ready)
                    answer = poll(k == 0 ? m_pending[i].window : m_pending[i].before);
                if (!answer.ready)
                    return ReadBackVerdict::notShown;
                if (!answer.pixel) {
                    m_failed = true;
                    m_sampled = true;
                    return ReadBackVerdict::undecided;
                }
                (k == 0 ? m_samples[i].window : m_samples[i].before) = *answer.pixel;
            }
        }
        if (m_tell && m_tell->windowRead) {
            m_tell->window = poll(*m_tell->windowRead);
            if (!m_tell->window.ready)
                return ReadBackVerdict::notShown;
            m_tell->windowRead.reset();
        }
        m_sampled = true;
        m_untold = readBackVerdict(m_samples) == ReadBackVerdict::undecided;
        // At least one point tells, but the root has only now been asked again, so there is
        // nothing to compare until a later call.
        if (!m_untold) {
            readAfter();
            return ReadBackVerdict::notShown;
        }
        // Without an opaque tell pixel nothing can ever decide this paint, so the result is
        // settled at once.
        if (!m_tell || !m_tell->window.pixel || (*m_tell->window.pixel >> 24) != 0xff) {
            m_final = ReadBackVerdict::undecided;
            return *m_final;
        }
    }
    if (m_untold) {
        // No point tells: the tell pixel, drawn once a waiter asks for it (and gone once the
        // window paints again).
        if (!m_tell)
            return ReadBackVerdict::undecided;
        if (!m_tell->drawn && (!mayTell || !drawTell()))
            return ReadBackVerdict::undecided;
        const ReadBackVerdict told = pollTell();
        if (told != ReadBackVerdict::notShown)
            m_final = told;
        // A tell still on its way is reported as undecided, not notShown; m_final stays unset, so
        // later calls go on polling it.
        return told == ReadBackVerdict::shown ? told : ReadBackVerdict::undecided;
    }
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        // Skips points that cannot tell and those whose reread an earlier call has already taken.
        if (!m_pending[i].after || m_samples[i].after)
            continue;
        const Answer answer = poll(*m_pending[i].after);
        if (!answer.ready)
            return ReadBackVerdict::notShown;
        if (!answer.pixel) {
            m_failed = true;
            return ReadBackVerdict::undecided;
        }
        m_samples[i].after = *answer.pixel;
    }
    // On a mismatch every telling point is read again, not just the differing ones, so shown
    // always rests on a single round.
    const ReadBackVerdict now = readBackVerdict(m_samples);
    if (now == ReadBackVerdict::shown)
        m_final = now;
    else
        readAfter();
    return now;
}

// Moves each channel by `steps` towards the middle, so with up to 128 steps it never wraps. With
// 12, 0x336699 becomes 0x3f728d: 0x33 and 0x66 go up, 0x99 goes down.
std::uint32_t openProbeColour(std::uint32_t before, std::uint32_t steps)
{
    std::uint32_t colour = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t c = (before >> shift) & 0xff;
        colour |= (c < 128 ? c + steps : c - steps) << shift;
    }
    return colour;
}

// Waits for the server, unlike the later polls, because the child's colour depends on what the
// root shows now. Returns false, with no child made, if that pixel cannot be read.
bool X11OpenProbe::start(xcb_window_t window, std::uint8_t depth, xcb_window_t root, Point origin, Point at)
{
    stop();
    origin = {origin.x + at.x, origin.y + at.y};
    xcb_connection_t *c = m_connection;
    m_window = window;
    // Sent ahead of the image request, so that the redirect answer is already in when the image
    // reply arrives.
    askRedirected();
    auto *image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(origin.x), std::int16_t(origin.y), 1, 1, ~0u),
        nullptr);
    // Not redirected yet: the server draws the probe itself as the window maps.
    m_drawnUnredirected = takeRedirected() == false;
    const std::optional<std::uint32_t> read = firstPixel(c, image);
    std::free(image);
    if (!read)
        return false;
    const std::uint32_t before = *read & 0xffffffu;
    m_before = before;
    m_colour = openProbeColour(before);
    m_root = root;
    m_origin = origin;
    m_depth = depth;
    m_at = at;
    drawChild();
    return true;
}

// Replaces any earlier child. The server fills the background as the child maps, so its one pixel
// needs no drawing and the window's own content stays untouched.
void X11OpenProbe::drawChild()
{
    xcb_connection_t *c = m_connection;
    if (m_child != XCB_WINDOW_NONE)
        xcb_destroy_window(c, m_child);
    m_child = xcb_generate_id(c);
    // The window's own visual, opaque in its alpha where it has one.
    const std::uint32_t values[] = {m_colour | (m_depth == 32 ? 0xff000000u : 0u), 0};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_child, m_window, std::int16_t(m_at.x), std::int16_t(m_at.y), 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL,
                      values);
    xcb_map_window(c, m_child);
    xcb_flush(c);
}

void X11OpenProbe::askRedirected()
{
    if (m_redirected)
        return;
    const xcb_query_extension_reply_t *composite = xcb_get_extension_data(m_connection, &xcb_composite_id);
    if (!composite || !composite->present)
        return;
    // A manual redirect is refused while another client (the compositing manager) holds one; ours,
    // where it is granted, is let go at once, under a grab so that a manager redirecting the
    // screen meanwhile never finds it held.
    xcb_grab_server(m_connection);
    m_redirect = xcb_composite_redirect_window_checked(m_connection, m_window, XCB_COMPOSITE_REDIRECT_MANUAL).sequence;
    // If the redirect was refused, this one fails too. Both are checked requests, which keeps
    // their errors out of the event queue.
    m_unredirect =
        xcb_composite_unredirect_window_checked(m_connection, m_window, XCB_COMPOSITE_REDIRECT_MANUAL).sequence;
    xcb_ungrab_server(m_connection);
}

// True when a manager holds the redirect, false when ours was granted, none when nothing was asked
// or answered. Call it only once a later request has been answered.
std::optional<bool> X11OpenProbe::takeRedirected()
{
    if (!m_redirect)
        return std::nullopt;
    // Both answered before the read that follows them.
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    // A request without a reply still polls as done once the server has passed it; an error then
    // means refused.
    const bool answered = xcb_poll_for_reply(m_connection, *m_redirect, &reply, &error) != 0;
    const bool refused = answered && error;
    std::free(reply);
    std::free(error);
    xcb_discard_reply(m_connection, *m_unredirect);
    m_redirect.reset();
    m_unredirect.reset();
    if (!answered)
        return std::nullopt;
    m_redirected = refused;
    return refused;
}

// Each call takes at most one root read and, unless it succeeds, queues the next. It returns true
// only when the colour matches and the pixel cannot be one the server drew by itself.
bool X11OpenProbe::shown()
{
    if (!isRunning())
        return false;
    if (m_read) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (!xcb_poll_for_reply(m_connection, *m_read, &reply, &error))
            return false;
        m_read.reset();
        const std::optional<bool> redirected = takeRedirected();
        auto *image = static_cast<xcb_get_image_reply_t *>(reply);
        bool same = false;
        if (const auto read = firstPixel(m_connection, image)) {
            const std::uint32_t after = *read & 0xffffffu;
            same = after == m_colour;
            // Stays set until takeChange(), even if the root changes back in between.
            m_changed = m_changed || (m_seen && *m_seen != after);
            m_seen = after;
        }
        std::free(reply);
        std::free(error);
        // A match is not accepted here: without a redirect the server puts the child on the screen
        // itself, which says nothing about a compositing manager.
        if (redirected == false) {
            m_drawnUnredirected = true;
        } else if (m_drawnUnredirected) {
            // The screen may still hold the pixel the server drew until the compositing manager
            // paints: a new colour only it can show.
            m_drawnUnredirected = false;
            // Takes 24 steps if the child has the default colour now, else 12: a root of 0x101010
            // gives 0x282828 or 0x1c1c1c.
            m_colour = openProbeColour(m_before, m_colour == openProbeColour(m_before) ? 24 : 12);
            // The next read sets a new baseline, so our own change of colour is not taken for a
            // change of the screen.
            m_seen.reset();
            drawChild();
        } else if (same) {
            return true;
        }
    }
    // Redirect query first, read second: takeRedirected() relies on that order.
    askRedirected();
    m_read = readPixel(m_connection, m_root, m_origin);
    xcb_flush(m_connection);
    return false;
}

// Reports a change once, then clears it.
bool X11OpenProbe::takeChange() { return std::exchange(m_changed, false); }

void X11OpenProbe::stop()
{
    m_seen.reset();
    m_changed = false;
    if (m_read)
        xcb_discard_reply(m_connection, *m_read);
    m_read.reset();
    if (m_redirect)
        xcb_discard_reply(m_connection, *m_redirect);
    if (m_unredirect)
        xcb_discard_reply(m_connection, *m_unredirect);
    m_redirect.reset();
    m_unredirect.reset();
    // Forgotten along with the rest, since a known redirect would keep askRedirected() from asking
    // about the next window.
    m_redirected = false;
    m_drawnUnredirected = false;
    if (m_child != XCB_WINDOW_NONE) {
        xcb_destroy_window(m_connection, m_child);
        xcb_flush(m_connection);
    }
    m_child = XCB_WINDOW_NONE;
}

} // namespace Vorazar
