#pragma once

#include "Platform/X11/X11Connection.h"

#include <QString>

#include <poll.h>

#include <cstdint>
#include <stop_token>
#include <thread>
#include <vector>

namespace Vorazar {

// Another client, on a connection and thread of its own: each time the window manager writes a
// client list without them, it writes `count` made-up ids in front of it again, new ones each time.
class X11ListPadder {
public:
    static constexpr uint32_t firstMadeUpId = 0x1f000000u;

    X11ListPadder(const QString &displayName, uint32_t count)
        : m_thread([displayName, count](std::stop_token stop) { run(stop, displayName, count); })
    {
    }

private:
    static void run(const std::stop_token &stop, const QString &displayName, uint32_t count)
    {
        auto opened = X11Connection::connect(displayName);
        if (!opened)
            return;
        X11Connection &x = **opened;
        const xcb_window_t root = x.root();
        if (!x.selectInput(root, XCB_EVENT_MASK_PROPERTY_CHANGE))
            return;
        uint32_t next = firstMadeUpId;
        while (!stop.stop_requested() && x.isConnected()) {
            for (const xcb_atom_t list : {x.ewmh()->_NET_CLIENT_LIST, x.ewmh()->_NET_CLIENT_LIST_STACKING}) {
                const auto written = x.property32(root, list, XCB_ATOM_WINDOW);
                if (!written || written->empty() || written->front() >= firstMadeUpId)
                    continue;
                std::vector<uint32_t> padded;
                for (uint32_t i = 0; i < count; ++i)
                    padded.push_back(next++);
                padded.insert(padded.end(), written->begin(), written->end());
                xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, root, list, XCB_ATOM_WINDOW, 32,
                                    uint32_t(padded.size()), padded.data());
            }
            x.flush();
            // Until the next property change (or the stop, looked at between waits).
            pollfd descriptor{x.fileDescriptor(), POLLIN, 0};
            ::poll(&descriptor, 1, 50);
            while (x.pollEvent()) {}
        }
    }

    std::jthread m_thread;
};

// Where a client writes made-up ids into a client list, once.
enum class X11Padding { inFront, appended, bothEnds };

// Made-up ids written once into the client list, after the real ones, in front of them far past
// the bound of ids a list is read by, or half at each end, each half past half the bound (no real
// id is read of that list); the last case pads the stacking list so too, with the same ids, and
// only the active window names a real one.
struct X11PaddingCase {
    const char *name;
    X11Padding where;
    uint32_t count;
    bool stackingToo = false;
};
inline constexpr X11PaddingCase x11PaddingWrittenOnce[] = {
    {"appended", X11Padding::appended, 12000},
    {"in front, far past the bound of ids read", X11Padding::inFront, 270000},
    {"at both ends, each past half the bound of ids read", X11Padding::bothEnds, 80000},
    {"both lists at both ends, each past half the bound of ids read", X11Padding::bothEnds, 80000, true},
};

// Writes `count` made-up ids from `first` on into `list` on the root, in front of or after the
// ids the window manager wrote there, or half each side: the window manager's next write of the
// list drops them.
inline bool x11PadListOnce(X11Connection &x, xcb_atom_t list, uint32_t count, X11Padding where,
                           uint32_t first = X11ListPadder::firstMadeUpId)
{
    const auto written = x.property32(x.root(), list, XCB_ATOM_WINDOW, 1u << 20);
    if (!written)
        return false;
    std::vector<uint32_t> padded;
    padded.reserve(written->size() + count);
    const uint32_t inFront = where == X11Padding::inFront ? count : where == X11Padding::bothEnds ? count / 2 : 0;
    for (uint32_t i = 0; i < inFront; ++i)
        padded.push_back(first + i);
    padded.insert(padded.end(), written->begin(), written->end());
    for (uint32_t i = inFront; i < count; ++i)
        padded.push_back(first + i);
    return bool(x.check(xcb_change_property_checked(x.xcb(), XCB_PROP_MODE_REPLACE, x.root(), list, XCB_ATOM_WINDOW, 32,
                                                    uint32_t(padded.size()), padded.data())));
}

// Pads the client list as `padding` says, and the stacking list too where it says so.
inline bool x11PadListsOnce(X11Connection &x, const X11PaddingCase &padding, uint32_t first)
{
    return x11PadListOnce(x, x.ewmh()->_NET_CLIENT_LIST, padding.count, padding.where, first)
        && (!padding.stackingToo
            || x11PadListOnce(x, x.ewmh()->_NET_CLIENT_LIST_STACKING, padding.count, padding.where, first));
}

} // namespace Vorazar
