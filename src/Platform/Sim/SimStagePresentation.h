#pragma once

#include "Platform/StagePresentation.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace Vorazar {

class SimDesktop;

// The Sim's side of a stage: the options live in the desktop (its visible frames follow them),
// each display has its own picture, and stage windows are placed on the display's frame as
// ordinary (offscreen) widgets. The key window is the last one activated until a test gives the
// focus away.
class SimStagePresentation final : public Platform::StagePresentation {
public:
    explicit SimStagePresentation(SimDesktop &desktop)
        : m_desktop(desktop)
    {
    }

    std::uint32_t presentationOptions() const override;
    void setPresentationOptions(std::uint32_t options) override;
    std::optional<QImage> desktopPicture(const Platform::Screen &screen) const override;
    void presentStageWindow(QWidget &window, const Platform::Screen &screen) override;
    void orderStageWindowFront(QWidget &) override {}
    void activateStageWindow(QWidget &window) override;
    QWidget *keyWindow() const override;

    // Another program takes the focus (none) or one of ours does.
    void setKeyWindow(QWidget *window) { m_keyWindow = window; }
    // Every change of the options, in order.
    const QList<std::uint32_t> &optionChanges() const { return m_optionChanges; }
    // The windows presented so far and how often a window was activated.
    int presentedCount() const { return m_presented; }
    int activationCount() const { return m_activations; }

private:
    SimDesktop &m_desktop;
    QPointer<QWidget> m_keyWindow;
    QList<std::uint32_t> m_optionChanges;
    int m_presented = 0;
    int m_activations = 0;
};

} // namespace Vorazar
