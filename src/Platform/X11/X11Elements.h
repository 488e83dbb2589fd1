#pragma once

#include "Platform/AXValue.h"

#include <cstdint>

namespace Vorazar {

// Accessibility elements of the X11 backend. A handle is made from what it names (a client
// window, a process), never from a table, so every client of the same display, on any
// thread, hands out the same handle for the same thing: the frame-write worker acts on
// elements that the main thread's client listed.
//
//   bits 56..63: the kind; bits 0..31: the client window or the process identifier.
namespace X11Elements {

enum class Kind : std::uint8_t {
    none = 0,
    window = 1, // a managed client window
    application = 2, // the managed clients of one process
    systemWide = 3,
    closeButton = 4, // the close control of a managed client window
    dockList = 5, // the item list of the desktop's panel (the panel window)
    dockItem = 6, // a client's task button on the panel (the client window)
    menu = 7, // an open popup or dropdown menu (its override-redirect window)
};

constexpr std::uint64_t kindShift = 56;

constexpr Platform::AXElement make(Kind kind, std::uint32_t value)
{
    return {(std::uint64_t(kind) << kindShift) | value};
}

constexpr Platform::AXElement window(std::uint32_t window) { return make(Kind::window, window); }
constexpr Platform::AXElement closeButton(std::uint32_t window) { return make(Kind::closeButton, window); }
constexpr Platform::AXElement dockList(std::uint32_t panel) { return make(Kind::dockList, panel); }
constexpr Platform::AXElement dockItem(std::uint32_t client) { return make(Kind::dockItem, client); }
constexpr Platform::AXElement menu(std::uint32_t window) { return make(Kind::menu, window); }
constexpr Platform::AXElement application(std::int32_t processIdentifier)
{
    return make(Kind::application, std::uint32_t(processIdentifier));
}
constexpr Platform::AXElement systemWide() { return make(Kind::systemWide, 0); }

// Kind::none for a handle this backend never made.
constexpr Kind kind(Platform::AXElement element)
{
    const std::uint64_t value = element.id >> kindShift;
    const bool spare = (element.id >> 32) & 0xffffff; // bits 32..55 are always 0
    if (spare || value < 1 || value > 7)
        return Kind::none;
    return Kind(value);
}

constexpr std::uint32_t value(Platform::AXElement element) { return std::uint32_t(element.id); }

} // namespace X11Elements

} // namespace Vorazar
