/*
 * Corrects a front-to-back client list to match the server's real stacking. It climbs from each
 * client to the ancestor that sits directly under the root, then sorts the clients by where that
 * ancestor stands among the root's children. The climb needs the server, while the sort is a pure
 * function of its three lists and can be used without a connection.
 */
#include "Platform/X11/X11FrameStacking.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace Vorazar {

namespace {

// Frames between a client and the root: a window manager's frame, and a wrapper or two inside it.
constexpr int maximumFrameDepth = 4;

} // namespace

std::vector<xcb_window_t> x11OrderedByFrames(std::span<const xcb_window_t> listedFrontToBack,
                                             std::span<const std::optional<xcb_window_t>> topLevels,
                                             std::span<const xcb_window_t> rootChildren)
{
    std::unordered_map<xcb_window_t, std::size_t> heights;
    // The server lists children bottom to top, so a larger number is nearer the front. Counting
    // from 1 leaves 0 for clients with no known place.
    for (std::size_t i = 0; i < rootChildren.size(); ++i)
        heights[rootChildren[i]] = i + 1;
    // 0: no known root child; otherwise one above the root child's place, bottom to top.
    std::vector<std::size_t> height(listedFrontToBack.size(), 0);
    for (std::size_t i = 0; i < height.size() && i < topLevels.size(); ++i)
        if (topLevels[i])
            if (const auto found = heights.find(*topLevels[i]); found != heights.end())
                height[i] = found->second;
    std::vector<std::size_t> order(listedFrontToBack.size());
    std::iota(order.begin(), order.end(), 0);
    // The sort must be stable to keep the listed order among equals: clients A, B, C with heights
    // 2, 5, 2 become B, A, C, and any with height 0 go last.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return height[a] > height[b]; });
    std::vector<xcb_window_t> windows;
    windows.reserve(order.size());
    for (const std::size_t i : order)
        windows.push_back(listedFrontToBack[i]);
    return windows;
}

std::vector<xcb_window_t> x11StackedAsTheServerShows(X11Connection &connection,
                                                     std::vector<xcb_window_t> listedFrontToBack)
{
    if (listedFrontToBack.size() < 2)
        return listedFrontToBack;
    xcb_connection_t *c = connection.xcb();
    const xcb_window_t root = connection.root();
    const xcb_query_tree_cookie_t rootTree = xcb_query_tree(c, root);
    // Each client's ancestors, a level at a time, until the root's child.
    std::vector<std::optional<xcb_window_t>> topLevels(listedFrontToBack.size());
    std::vector<xcb_window_t> current = listedFrontToBack;
    std::vector<std::size_t> open(listedFrontToBack.size());
    std::iota(open.begin(), open.end(), 0);
    // Four passes resolve a client with up to three windows between it and the root. One nested
    // deeper keeps an empty top level and sorts behind the others.
    for (int depth = 0; depth < maximumFrameDepth && !open.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(open.size());
        // A whole level is sent before its first reply is read, so the level costs one round trip
        // rather than one per client.
        for (const std::size_t i : open)
            cookies.push_back(xcb_query_tree(c, current[i]));
        std::vector<std::size_t> next;
        for (std::size_t k = 0; k < open.size(); ++k) {
            // Every reply is taken, so none is left queued; a window gone has no root child.
            const auto tree = connection.reply(cookies[k], xcb_query_tree_reply);
            if (!tree)
                continue;
            const std::size_t i = open[k];
            const xcb_window_t parent = (*tree)->parent;
            // For client 7 inside frame 5, the first pass moves the current window to 5 and the
            // second finds the root above it, so 5 is recorded.
            if (parent == root)
                topLevels[i] = current[i];
            else if (parent != XCB_WINDOW_NONE) {
                current[i] = parent;
                next.push_back(i);
            }
        }
        open = std::move(next);
    }
    const auto children = connection.reply(rootTree, xcb_query_tree_reply);
    if (!children)
        return listedFrontToBack;
    const xcb_window_t *first = xcb_query_tree_children(children->get());
    const std::span<const xcb_window_t> rootChildren(first,
                                                     std::size_t(xcb_query_tree_children_length(children->get())));
    return x11OrderedByFrames(listedFrontToBack, topLevels, rootChildren);
}

} // namespace Vorazar
