#pragma once

#include "Platform/AXError.h"
#include "Platform/AXValue.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Vorazar::Platform {

// The answer of one attribute read: the error, and the value when the element gave one.
// A success without a value is possible (the attribute exists but is empty).
struct AXReadResult {
    AXError error = AXError::success;
    std::optional<AXValue> value;

    bool operator==(const AXReadResult &) const = default;
};

// The answer of one batch read. `values` is absent when the call failed or delivered no
// list; a delivered list may still be unusable (wrong length, error values in slots), which
// the caller judges.
struct AXBatchResult {
    AXError error = AXError::success;
    std::optional<QList<AXValue>> values;

    bool operator==(const AXBatchResult &) const = default;
};

struct AXSettableResult {
    AXError error = AXError::success;
    bool settable = false;

    bool operator==(const AXSettableResult &) const = default;
};

struct AXElementResult {
    AXError error = AXError::success;
    std::optional<AXElement> element;

    bool operator==(const AXElementResult &) const = default;
};

struct AXWindowNumberResult {
    AXError error = AXError::success;
    std::uint32_t windowNumber = 0;

    bool operator==(const AXWindowNumberResult &) const = default;
};

// What the window manager answered when asked to release a window from its maximized state.
enum class TileHold {
    free, // not maximized vertically, or let go
    held, // tiled again: its own tile, which no request releases
    // No answer (a stopped window manager): held or not cannot be told. The ask stays queued, so
    // a window merely maximized is released once the window manager answers.
    unanswered,
};

// What asking the window manager to end its pointer move of a window came to.
enum class InteractiveMoveEnd {
    none, // no move of the window manager holds the pointer: the frame can be written now
    ended, // the move ended: the frame can be written now, and the move handed back after
    // The window manager goes on with its move and cannot hand it back: it would undo a frame
    // written now, and a move asked of it now would run inside its own. The frame waits until
    // button 1 is released.
    kept,
};

// The accessibility client: reads and writes attributes of other applications' elements and
// performs their actions. Every call is synchronous and blocks until the target application
// answers or its messaging timeout runs out; none throws. Positions and frames are in the
// accessibility space (origin at the top left of the primary display, y down).
//
// Calls may come from a worker thread (the window accessibility executor); an implementation
// serialises internally where its transport needs it.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may use accessibility at all. Without it every call answers
    // apiDisabled.
    virtual bool isProcessTrusted() = 0;

    virtual AXElement systemWideElement() = 0;
    // The element of a running application; it is made even for a process that has no
    // windows or does not exist (calls on it then fail).
    virtual AXElement applicationElement(std::int32_t processIdentifier) = 0;
    // The owner process of an element; absent when the element is gone.
    virtual std::optional<std::int32_t> processIdentifier(AXElement element) = 0;

    virtual AXReadResult copyAttributeValue(AXElement element, const QString &attribute) = 0;
    // Reads all names in one round trip. The call does not stop at the first failing
    // attribute: a failing attribute's slot holds its AXError as the value.
    virtual AXBatchResult copyMultipleAttributeValues(AXElement element, const QStringList &attributes) = 0;
    virtual AXError setAttributeValue(AXElement element, const QString &attribute, const AXValue &value) = 0;
    virtual AXSettableResult isAttributeSettable(AXElement element, const QString &attribute) = 0;
    virtual AXError performAction(AXElement element, const QString &action) = 0;

    // The deepest element at a point of the accessibility space, asked of the system-wide
    // element or of one application's element.
    virtual AXElementResult copyElementAtPosition(AXElement element, Point point) = 0;

    // The timeout of calls on this element, in seconds; 0 restores the default.
    virtual AXError setMessagingTimeout(AXElement element, float seconds) = 0;

    // The window-server number of a window element. Absent when the platform offers no such
    // lookup at all; otherwise the lookup's error and number (0 when it has none).
    virtual std::optional<AXWindowNumberResult> windowNumber(AXElement element) = 0;

    // The size a window takes when its frame is written with `size` (the whole frame): its
    // application's minimum, maximum and size steps applied. Absent where the platform or the
    // window does not say.
    virtual std::optional<Size> roundedWindowSize(AXElement element, Size size)
    {
        (void)element;
        (void)size;
        return std::nullopt;
    }

    // Whether the window manager holds the window in a tile of its own that no request releases
    // (metacity's side tile, which the user frees by dragging the window away from the edge or
    // pressing the window manager's tile key again): asked to release the window, it tiles it
    // again. Only the window manager's answer to this ask tells, never a change it made before
    // (a window it lets go answers at once; one it holds, once it kept it for a while); none at
    // all is unanswered, not free. The ask is the release a frame write begins with, so a
    // window merely maximized is released by it: only a road about to write the window's frame
    // asks.
    virtual TileHold holdsInTile(AXElement window)
    {
        (void)window;
        return TileHold::free;
    }

    // A window move the window manager runs for a held pointer button (a title-bar drag) may
    // keep putting the size it started with back at every motion, undoing a size written
    // meanwhile. Asks the window manager to end such a move of the window while button 1 is
    // held, before the window's frame is written, and answers what came of it. Once the button
    // is up, returns when the window manager has ended its move on the release (or after a
    // while), answering none.
    virtual InteractiveMoveEnd cancelInteractiveMove(AXElement window)
    {
        (void)window;
        return InteractiveMoveEnd::none;
    }
    // Gives the move back to the window manager while button 1 is still held, as if the pointer
    // were at `pointer` (accessibility space): the point the window was last placed for, so the
    // window keeps its place under the pointer from there on.
    virtual void resumeInteractiveMove(AXElement window, Point pointer)
    {
        (void)window;
        (void)pointer;
    }
};

} // namespace Vorazar::Platform
