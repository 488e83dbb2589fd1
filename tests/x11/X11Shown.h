#pragma once

#include "Platform/X11/X11Connection.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace Vorazar {

// Whether a window shows anything: viewable, with a bounding shape that is not empty. Our overlay
// panels stay mapped once shown, hidden by an empty shape.
inline bool x11WindowShows(X11Connection &x, xcb_window_t window)
{
    auto attributes = x.reply(xcb_get_window_attributes(x.xcb(), window), xcb_get_window_attributes_reply);
    if (!attributes || (*attributes)->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    auto shape =
        x.reply(xcb_shape_get_rectangles(x.xcb(), window, XCB_SHAPE_SK_BOUNDING), xcb_shape_get_rectangles_reply);
    return !shape || xcb_shape_get_rectangles_rectangles_length(shape->get()) > 0;
}

} // namespace Vorazar
