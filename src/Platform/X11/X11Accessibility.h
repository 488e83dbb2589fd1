#pragma once

#include "Platform/Accessibility.h"
#include "Platform/X11/X11Error.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>

namespace Vorazar {

class X11Connection;

// The accessibility client over an EWMH window manager. Elements are the managed client
// windows (_NET_CLIENT_LIST), the applications (their clients grouped by owner process, as
// the X-Resource extension reports it), a close control per closable window and the
// system-wide element; see X11Elements.h. Windows have no elements inside and no menus.
//
//   role "AXWindow"; subrole from _NET_WM_WINDOW_TYPE and WM_TRANSIENT_FOR; title from
//   _NET_WM_NAME, else WM_NAME; position and size are the outer frame (client, border and
//   _NET_FRAME_EXTENTS) in the accessibility space; minimized is _NET_WM_STATE_HIDDEN.
//
// Writes are requests to the window manager (_NET_MOVERESIZE_WINDOW, WM_CHANGE_STATE,
// _NET_ACTIVE_WINDOW, _NET_WM_STATE, _NET_CLOSE_WINDOW). Each waits, up to the settle
// timeout, until the server shows the result, so a read right after a write sees it; a
// window manager that adjusts or refuses the request costs the timeout, and the caller reads
// what it did. A window that is gone answers invalidUIElement; a write that cannot be made
// (not allowed, connection lost) answers cannotComplete.
//
// Each instance owns its connection and serialises its calls; a worker thread makes its own
// instance.
class X11Accessibility final : public Platform::Accessibility {
public:
    struct Options {
        std::chrono::milliseconds settleTimeout{100};
        // How long a window manager may take to end its pointer move, when asked or on the
        // release; one that still holds the pointer grabbed then keeps its moves.
        std::chrono::milliseconds moveEndTimeout{300};
    };

    // Nothing is sent before the first call.
    explicit X11Accessibility(std::unique_ptr<X11Connection> connection);
    X11Accessibility(std::unique_ptr<X11Connection> connection, Options options);
    ~X11Accessibility() override;

    // Opens a connection of its own; an empty name means $DISPLAY.
    static std::expected<std::unique_ptr<X11Accessibility>, X11ConnectionError> open(const QString &displayName,
                                                                                     Options options);

    bool isProcessTrusted() override;
    Platform::AXElement systemWideElement() override;
    Platform::AXElement applicationElement(std::int32_t processIdentifier) override;
    std::optional<std::int32_t> processIdentifier(Platform::AXElement element) override;
    Platform::AXReadResult copyAttributeValue(Platform::AXElement element, const QString &attribute) override;
    Platform::AXBatchResult copyMultipleAttributeValues(Platform::AXElement element,
                                                        const QStringList &attributes) override;
    Platform::AXError setAttributeValue(Platform::AXElement element, const QString &attribute,
                                        const Platform::AXValue &value) override;
    Platform::AXSettableResult isAttributeSettable(Platform::AXElement element, const QString &attribute) override;
    Platform::AXError performAction(Platform::AXElement element, const QString &action) override;
    Platform::AXElementResult copyElementAtPosition(Platform::AXElement element, Point point) override;
    Platform::AXError setMessagingTimeout(Platform::AXElement element, float seconds) override;
    std::optional<Platform::AXWindowNumberResult> windowNumber(Platform::AXElement element) override;
    // By WM_NORMAL_HINTS, around the frame extents; absent for a window without the hints.
    std::optional<Size> roundedWindowSize(Platform::AXElement element, Size size) override;
    // A window maximized vertically is asked to be released (_NET_WM_STATE, the maximized
    // states removed): free once a write of its state made after the ask reached the server shows
    // it released; held where the window manager wrote its state since and kept it maximized
    // vertically for the settle time; unanswered where it wrote none within it.
    Platform::TileHold holdsInTile(Platform::AXElement element) override;
    // openbox keeps the size a title-bar move started with and puts it back at every motion.
    // While button 1 is held, the move is cancelled (_NET_WM_MOVERESIZE, direction 11) and
    // later started again (direction 8, button 1, from the given point). A window manager whose
    // move still holds the pointer grabbed after the move-end timeout keeps its moves: it is
    // asked no more, and its moves answer kept. Nothing is sent where the window manager does
    // not list _NET_WM_MOVERESIZE in _NET_SUPPORTED.
    Platform::InteractiveMoveEnd cancelInteractiveMove(Platform::AXElement element) override;
    void resumeInteractiveMove(Platform::AXElement element, Point pointer) override;

    // How many writes waited out the whole settle timeout without seeing their request land,
    // for tests and benchmarks.
    std::uint64_t unseenWrites() const;
    // How many writes on the main thread were sent without waiting, the window manager having left
    // another of the same turn of its loop unanswered; for tests.
    std::uint64_t unwaitedWrites() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vorazar
