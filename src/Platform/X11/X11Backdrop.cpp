/*
 * Works out whether a still of the X display can show the desktop as the screen does, and keeps
 * track of the desktop windows among the listed clients. readX11BackdropFacts asks the server in
 * batches and returns as soon as a fact settles the matter; x11BackdropSource tests the facts in
 * the same order, and reproducesDisplay reduces its answer to yes or no. The two orders must stay
 * in step, because facts after an early return keep their defaults. X11DesktopClients keeps state
 * between client lists: added() is asked first, then take() replaces the list it compares against.
 */
#include "Platform/X11/X11Backdrop.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11WindowState.h"
#include "Platform/X11/X11WindowTraits.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace Vorazar {

QString toString(X11BackdropSource source)
{
    switch (source) {
    case X11BackdropSource::rootPixmap:
        return QStringLiteral("root pixmap");
    case X11BackdropSource::desktopWindow:
        return QStringLiteral("desktop window");
    case X11BackdropSource::flatRoot:
        return QStringLiteral("flat root");
    case X11BackdropSource::xwayland:
        return QStringLiteral("XWayland");
    case X11BackdropSource::drawnByCompositor:
        return QStringLiteral("drawn by the compositor");
    }
    // A value outside the enumerators ends here and gives a null string.
    return {};
}

bool reproducesDisplay(X11BackdropSource source)
{
    return source != X11BackdropSource::xwayland && source != X11BackdropSource::drawnByCompositor;
}

X11BackdropSource x11BackdropSource(const X11BackdropFacts &facts)
{
    if (facts.xwayland)
        return X11BackdropSource::xwayland;
    if (facts.rootPixmap)
        return X11BackdropSource::rootPixmap;
    if (facts.desktopWindowsCoverMonitors)
        return X11BackdropSource::desktopWindow;
    const auto &pixels = facts.uncoveredRootPixels;
    // The top byte is masked off, so only RGB counts: 0xff202020 and 0x00202020 are one colour,
    // 0x202020 and 0x202021 are two. With no samples all_of is true without calling front(), and
    // the root counts as flat.
    const bool flat = std::all_of(pixels.begin(), pixels.end(),
                                  [&](std::uint32_t p) { return (p & 0xffffff) == (pixels.front() & 0xffffff); });
    return flat ? X11BackdropSource::flatRoot : X11BackdropSource::drawnByCompositor;
}

bool isXWaylandSession(const std::function<QString(const char *)> &environment,
                       const std::vector<QString> &monitorNames)
{
    // An unset and an empty variable count the same; the monitor names then decide.
    if (!environment("WAYLAND_DISPLAY").isEmpty())
        return true;
    return std::any_of(monitorNames.begin(), monitorNames.end(),
                       [](const QString &name) { return name.startsWith(QLatin1String("XWAYLAND")); });
}

std::vector<xcb_window_t> X11DesktopClients::added(std::span<const xcb_window_t> list) const
{
    std::vector<xcb_window_t> fresh;
    std::unordered_set<xcb_window_t> seen;
    // The second set drops repeats within the list itself: with 1 and 2 listed before, the list 3,
    // 2, 3 gives just 3.
    for (const xcb_window_t window : list)
        if (!m_listed.contains(window) && seen.insert(window).second)
            fresh.push_back(window);
    return fresh;
}

bool X11DesktopClients::take(std::span<const xcb_window_t> list, std::span<const xcb_window_t> addedDesktops)
{
    // The new list has to be in place before the erase below, which drops the desktop windows
    // missing from it. With 5 as the known desktop window, taking list 7 with 7 added erases 5,
    // inserts 7 and returns true.
    m_listed = std::unordered_set<xcb_window_t>(list.begin(), list.end());
    const auto gone = std::erase_if(m_desktops, [&](xcb_window_t window) { return !m_listed.contains(window); });
    bool changed = gone > 0;
    // The insert stands left of the ||, so it runs even once changed is true; the other way round,
    // later desktop windows would not be recorded.
    for (const xcb_window_t window : addedDesktops)
        changed = m_desktops.insert(window).second || changed;
    return changed;
}

namespace {

struct Placed {
    xcb_window_t window = XCB_WINDOW_NONE;
    Rect frame;
};

bool covers(const std::vector<Placed> &windows, Rect area)
{
    // Covered when one window holds it whole: desktop windows are one per monitor or one in all.
    return std::any_of(windows.begin(), windows.end(), [&](const Placed &w) {
        return w.frame.minX() <= area.minX() && w.frame.minY() <= area.minY() && w.frame.maxX() >= area.maxX()
            && w.frame.maxY() >= area.maxY();
    });
}

} // namespace

// Cookies are gathered first and replies read later, so questions that don't depend on each other
// share a round trip. Before each return, the replies to all cookies held here have been taken.
X11BackdropFacts readX11BackdropFacts(X11Connection &connection, const std::function<bool(xcb_window_t)> &showsNothing,
                                      const std::function<QString(const char *)> &environment)
{
    X11BackdropFacts facts;
    xcb_connection_t *c = connection.xcb();
    const xcb_window_t root = connection.root();

    // Each step asks all it can in one batch; the facts are judged in their order afterwards.
    X11Extensions extensions = X11Extensions::probe(connection);
    connection.prefetchAtoms({"_XROOTPMAP_ID", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP"});
    const xcb_atom_t rootPixmap = connection.atom("_XROOTPMAP_ID");
    const xcb_atom_t type = connection.atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktop = connection.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    std::optional<xcb_get_property_cookie_t> pixmapCookie;
    if (rootPixmap)
        pixmapCookie = connection.requestProperty(root, rootPixmap, XCB_ATOM_PIXMAP);
    const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(c, root);
    X11StateReader reader(connection, extensions);
    const X11RootState state = reader.readRoot(X11RootField::monitors);

    std::vector<xcb_get_atom_name_cookie_t> nameCookies;
    for (const X11Monitor &monitor : state.monitorList)
        nameCookies.push_back(xcb_get_atom_name(c, monitor.name));
    // The property counts only as a 32-bit PIXMAP with at least one value; otherwise no pixmap is
    // looked up.
    std::optional<xcb_window_t> pixmap;
    if (pixmapCookie)
        if (auto value = connection.reply(*pixmapCookie, xcb_get_property_reply);
            value && (*value)->type == XCB_ATOM_PIXMAP && (*value)->format == 32)
            if (const auto values = X11Property::values32(**value); !values.empty())
                pixmap = values.front();
    // A stale id (its owner went away) answers with an error.
    std::optional<xcb_get_geometry_cookie_t> pixmapGeometry;
    if (pixmap)
        pixmapGeometry = xcb_get_geometry(c, *pixmap);
    // A failed query leaves no children; the XWayland and pixmap facts can still be settled below.
    auto tree = connection.reply(treeCookie, xcb_query_tree_reply);
    std::vector<xcb_window_t> children;
    if (tree) {
        const xcb_window_t *ids = xcb_query_tree_children(tree->get());
        children.assign(ids, ids + xcb_query_tree_children_length(tree->get()));
    }
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (const xcb_window_t child : children) {
        attributes.push_back(xcb_get_window_attributes(c, child));
        geometries.push_back(xcb_get_geometry(c, child));
    }

    // A failed reply adds an empty name, which cannot match the XWayland prefix. The length is
    // passed because the name in the reply is not null-terminated.
    std::vector<QString> names;
    for (const auto &cookie : nameCookies)
        if (auto named = connection.reply(cookie, xcb_get_atom_name_reply))
            names.push_back(
                QString::fromLatin1(xcb_get_atom_name_name(named->get()), xcb_get_atom_name_name_length(named->get())));
        else
            names.emplace_back();
    // Only the arrival of a reply matters here; the pixmap's size is not used.
    const bool pixmapExists = pixmapGeometry && bool(connection.reply(*pixmapGeometry, xcb_get_geometry_reply));
    // Every viewable top-level that shows something, with the desktop windows apart.
    std::vector<Placed> viewable;
    for (std::size_t i = 0; i < children.size(); ++i) {
        // Both replies are taken before either is tested, so a failure of the first does not leave
        // the second queued. A window destroyed since the tree was read has no replies and is
        // skipped.
        auto a = connection.reply(attributes[i], xcb_get_window_attributes_reply);
        auto g = connection.reply(geometries[i], xcb_get_geometry_reply);
        if (!a || !g || (*a)->map_state != XCB_MAP_STATE_VIEWABLE || (*a)->_class == XCB_WINDOW_CLASS_INPUT_ONLY
            || showsNothing(children[i]))
            continue;
        // X gives the position of the border's outer corner but a width without the border, so the
        // border is added twice: x 10, width 100 and border 2 span 10 to 114.
        const double border = (*g)->border_width;
        viewable.push_back({children[i], Rect((*g)->x, (*g)->y, (*g)->width + 2 * border, (*g)->height + 2 * border)});
    }

    facts.xwayland = isXWaylandSession(environment, names);
    if (facts.xwayland)
        return facts;
    facts.rootPixmap = pixmapExists;
    if (facts.rootPixmap)
        return facts;
    // Without the window list neither desktop windows nor uncovered points can be found, so both
    // facts keep their defaults.
    if (!tree)
        return facts;

    // Desktop windows, which may sit inside a window manager's frame: the top-levels' types and
    // children in one batch, the children's types in a second.
    const auto isDesktop = [&](const xcb_get_property_cookie_t &cookie) {
        auto value = connection.reply(cookie, xcb_get_property_reply);
        // A window without the property answers with type None, which fails this test and so is no
        // desktop window.
        if (!value || (*value)->type != XCB_ATOM_ATOM || (*value)->format != 32)
            return false;
        const auto types = X11Property::values32(**value);
        return X11WindowTraits::windowType(*connection.ewmh(), types) == desktop;
    };
    std::vector<xcb_get_property_cookie_t> typeCookies;
    std::vector<xcb_query_tree_cookie_t> innerCookies;
    for (const Placed &w : viewable) {
        typeCookies.push_back(connection.requestProperty(w.window, type, XCB_ATOM_ATOM));
        innerCookies.push_back(xcb_query_tree(c, w.window));
    }
    // Indexed like viewable, as are found and the cookie vectors above; the loops below rely on
    // that.
    std::vector<std::vector<xcb_get_property_cookie_t>> kidTypeCookies(viewable.size());
    std::vector<bool> found(viewable.size(), false);
    for (std::size_t i = 0; i < viewable.size(); ++i) {
        found[i] = isDesktop(typeCookies[i]);
        auto inner = connection.reply(innerCookies[i], xcb_query_tree_reply);
        // Tested after the inner reply is taken, so that reply is consumed even for a window
        // already known as a desktop. Only direct children are asked; deeper ones are not
        // searched.
        if (found[i] || !inner)
            continue;
        const xcb_window_t *kids = xcb_query_tree_children(inner->get());
        for (int k = 0; k < xcb_query_tree_children_length(inner->get()); ++k)
            kidTypeCookies[i].push_back(connection.requestProperty(kids[k], type, XCB_ATOM_ATOM));
    }
    std::vector<Placed> desktops;
    for (std::size_t i = 0; i < viewable.size(); ++i) {
        // Every reply is taken, so none is left queued.
        for (const auto &cookie : kidTypeCookies[i])
            found[i] = isDesktop(cookie) || found[i];
        // The top-level's own rectangle is kept even when the type was found on a child, so
        // coverage is judged by the frame.
        if (found[i])
            desktops.push_back(viewable[i]);
    }
    std::vector<Rect> monitors;
    for (const X11Monitor &monitor : state.monitorList)
        monitors.push_back(monitor.frame);
    // With no monitors reported, the whole screen stands in as one, so the coverage test and the
    // sampling still have an area to work on.
    if (monitors.empty()) {
        const xcb_screen_t *screen = connection.screen();
        monitors.emplace_back(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    }
    // Each monitor needs one desktop window that holds it whole, but different monitors may be
    // held by different windows.
    facts.desktopWindowsCoverMonitors =
        !desktops.empty() && std::all_of(monitors.begin(), monitors.end(), [&](Rect m) { return covers(desktops, m); });
    if (facts.desktopWindowsCoverMonitors)
        return facts;

    // A grid of points on every monitor; those no window covers or comes near are read from the root.
    constexpr int steps = 8;
    std::vector<xcb_get_image_cookie_t> reads;
    for (const Rect &m : monitors) {
        // Both ends are included, giving 9 by 9 points, at most 81 reads a monitor.
        for (int j = 0; j <= steps; ++j) {
            for (int i = 0; i <= steps; ++i) {
                // The last step lands on the far edge, one past the last pixel, so it is pulled
                // back: a monitor from 0 with width 1920 is sampled at 0, 240, and so on to 1680,
                // then 1919.
                const double x = std::min(m.maxX() - 1, m.minX() + m.width() * i / steps);
                const double y = std::min(m.maxY() - 1, m.minY() + m.height() * j / steps);
                // A square reaching 48 pixels to each side of the sampled one, 97 wide: for x 240
                // it runs from 192 to 289. A window that intersects it rules the point out.
                const Rect reach(x - x11ShadowReach, y - x11ShadowReach, 2 * x11ShadowReach + 1,
                                 2 * x11ShadowReach + 1);
                if (std::any_of(viewable.begin(), viewable.end(),
                                [&](const Placed &w) { return w.frame.intersects(reach); }))
                    continue;
                reads.push_back(
                    xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(x), std::int16_t(y), 1, 1, ~0u));
            }
        }
    }
    // Image data comes in the server's byte order, which need not be this machine's.
    const bool lsb = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    for (const auto &cookie : reads) {
        auto image = connection.reply(cookie, xcb_get_image_reply);
        // A failed read is left out rather than counted as a colour; the four bytes are needed for
        // the indexing below.
        if (!image || xcb_get_image_data_length(image->get()) < 4)
            continue;
        const std::uint8_t *d = xcb_get_image_data(image->get());
        // Both orders give the same value: bytes 33 22 11 00 with the least significant first, and
        // 00 11 22 33 otherwise, become 0x112233.
        facts.uncoveredRootPixels.push_back(
            lsb ? std::uint32_t(d[0]) | std::uint32_t(d[1]) << 8 | std::uint32_t(d[2]) << 16
                : std::uint32_t(d[3]) | std::uint32_t(d[2]) << 8 | std::uint32_t(d[1]) << 16);
    }
    return facts;
}

} // namespace Vorazar
