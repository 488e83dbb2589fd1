#pragma once

#include "Shared/Geometry.h"

#include <QColorSpace>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar::Platform {

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool operator==(const EdgeInsets &) const = default;
};

// A colour space as the platform names it: its model and, for RGB, the space itself.
struct ColorSpace {
    enum class Model { rgb, grey, cmyk, other };
    Model model = Model::rgb;
    QColorSpace space;

    bool operator==(const ColorSpace &) const = default;
};

// One connected screen as the platform reports it at the moment of the call. Frames are in
// the Cocoa space: origin at the bottom left of the primary display, y up.
struct Screen {
    // The display's number; absent when the platform gives the screen none.
    std::optional<std::uint32_t> displayID;
    QString localizedName;
    Rect frame;
    // The frame less the menu bar and the Dock (a hidden Dock still keeps a thin strip).
    Rect visibleFrame;
    // Areas the content should avoid, such as a camera housing (notch) at the top.
    EdgeInsets safeAreaInsets;
    // The free areas left and right of a notch in the top inset (Cocoa space); null without
    // a notch.
    Rect auxiliaryTopLeftArea = Rect::null();
    Rect auxiliaryTopRightArea = Rect::null();
    double backingScaleFactor = 1;
    // Refresh rate in frames per second; 0 when unknown.
    double maximumFramesPerSecond = 0;
    // Absent when the platform does not say.
    std::optional<ColorSpace> colorSpace;

    bool operator==(const Screen &) const = default;
};

// The hardware identity of a display, used to recognise the program's own virtual capture
// display.
struct DisplayIdentity {
    std::uint32_t vendorNumber = 0;
    std::uint32_t modelNumber = 0;
    std::uint32_t serialNumber = 0;

    bool operator==(const DisplayIdentity &) const = default;
};

// The identity of the program's own virtual capture display, which is never a screen to
// place windows on.
inline constexpr DisplayIdentity captureDisplayIdentity{0x5152, 0x5052, 0x51525031};

// The display list. Nothing is cached by callers: each call reads the configuration as it
// is now. A change is announced by Workspace::screensChanged.
class Displays {
public:
    virtual ~Displays() = default;

    // Every connected screen in the platform's order, the program's virtual capture display
    // included.
    virtual QList<Screen> screens() const = 0;
    // The primary display (the one whose top left is the origin of both spaces); absent
    // only without displays.
    virtual std::optional<std::uint32_t> mainDisplayID() const = 0;
    // The screen holding the keyboard focus; absent only without screens.
    virtual std::optional<Screen> mainScreen() const = 0;
    // Whether each display has its own set of Spaces.
    virtual bool screensHaveSeparateSpaces() const = 0;
    // Whether any display of this desktop can have a notch; X11 reports none.
    virtual bool displaysCanHaveNotch() const = 0;
    // The Dock's auto-hide preference; false when it cannot be read.
    virtual bool dockAutomaticallyHides() const = 0;

    virtual std::optional<DisplayIdentity> identity(std::uint32_t displayID) const = 0;
    // A stable text identifier of a display; absent when it has none.
    virtual std::optional<QString> uuid(std::uint32_t displayID) const = 0;
    // The numbers of every online display; absent when the list cannot be read.
    virtual std::optional<QList<std::uint32_t>> onlineDisplayList() const = 0;
    // Where the mouse pointer is, in the Cocoa space; absent when it cannot be read.
    virtual std::optional<Point> pointerLocation() const = 0;
    // The mouse buttons held now: bit 0 the left button, bit 1 the right, bit 2 the middle one;
    // absent when they cannot be read.
    virtual std::optional<std::uint64_t> pressedMouseButtons() const = 0;
};

} // namespace Vorazar::Platform
