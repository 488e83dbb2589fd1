#pragma once

#include "Platform/Displays.h"

#include <QImage>

#include <cstdint>
#include <optional>

class QWidget;

namespace Vorazar::Platform {

// What the desktop hides for the active application (raw values as the options are stored).
enum PresentationOption : std::uint32_t {
    presentationDefault = 0,
    presentationHideDock = 2,
    presentationHideMenuBar = 8,
};
inline constexpr std::uint32_t presentationHidesDockAndMenuBar = presentationHideDock | presentationHideMenuBar;

// The desktop's side of a full-screen stage of our own: the presentation options, the desktop
// picture of each screen, and how a top-level window covers one screen. Main thread only.
class StagePresentation {
public:
    virtual ~StagePresentation() = default;

    // The options in force now; presentationDefault when nothing is hidden.
    virtual std::uint32_t presentationOptions() const = 0;
    virtual void setPresentationOptions(std::uint32_t options) = 0;

    // The desktop picture as the screen shows it, cropped to the screen; none when the desktop
    // has none or it cannot be read.
    virtual std::optional<QImage> desktopPicture(const Screen &screen) const = 0;

    // Shows a frameless top-level window over the whole screen, above the other windows and
    // panels, on every desktop.
    virtual void presentStageWindow(QWidget &window, const Screen &screen) = 0;
    // Raises a stage window without focusing it.
    virtual void orderStageWindowFront(QWidget &window) = 0;
    // Makes the window the focused (key) one, so keys reach it.
    virtual void activateStageWindow(QWidget &window) = 0;
    // The top-level window of ours holding the keyboard focus; none when another program has it.
    virtual QWidget *keyWindow() const = 0;
};

} // namespace Vorazar::Platform
