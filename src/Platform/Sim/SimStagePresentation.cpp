/*
 * Forwards presentation options and wallpaper lookups to the simulated desktop, while counting
 * presentations and activations itself. Showing a stage window does not make it key; that takes a
 * separate activation.
 */
#include "Platform/Sim/SimStagePresentation.h"

#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplay.h"

namespace Vorazar {

std::uint32_t SimStagePresentation::presentationOptions() const { return m_desktop.presentationOptions(); }

void SimStagePresentation::setPresentationOptions(std::uint32_t options)
{
    m_desktop.setPresentationOptions(options);
    m_optionChanges.append(options);
}

std::optional<QImage> SimStagePresentation::desktopPicture(const Platform::Screen &screen) const
{
    if (!screen.displayID)
        return std::nullopt;
    for (const SimDisplay *display : m_desktop.displayList())
        if (display->displayID() == screen.displayID && !display->config().wallpaper.isNull())
            return display->config().wallpaper;
    return std::nullopt;
}

void SimStagePresentation::presentStageWindow(QWidget &window, const Platform::Screen &screen)
{
    const double h = m_desktop.primaryHeight();
    const Rect f = screen.frame;
    // Screen frames count y upwards, widgets downwards. With a primary height of 900, a frame from
    // y 100 to 700 gets its top at 900 - 700 = 200.
    window.setGeometry(QRect(int(f.minX()), int(h - f.maxY()), int(f.width()), int(f.height())));
    window.show();
    ++m_presented;
}

void SimStagePresentation::activateStageWindow(QWidget &window)
{
    m_keyWindow = &window;
    ++m_activations;
}

QWidget *SimStagePresentation::keyWindow() const
{
    // A hidden window does not count as key, and the QPointer turns null when the widget is
    // destroyed.
    return m_keyWindow && m_keyWindow->isVisible() ? m_keyWindow.data() : nullptr;
}

} // namespace Vorazar
