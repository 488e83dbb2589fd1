#pragma once

#include "Platform/VirtualDisplays.h"
#include "Shared/Geometry.h"

#include <QColor>
#include <QImage>

#include <memory>

class QPainter;

namespace Vorazar {

// The disposable window's content: the orange "before" frame, or the blue "after" frame once
// `showsNewFrame` is set, each with its white label.
class ProbeContentView {
public:
    static inline const QColor beforeColor = QColor::fromRgbF(0.95f, 0.4f, 0.05f, 1);
    static inline const QColor afterColor = QColor::fromRgbF(0.05f, 0.25f, 0.9f, 1);

    explicit ProbeContentView(Rect frame)
        : m_frame(frame)
    {
    }

    bool showsNewFrame = false;
    Rect frame() const { return m_frame; }
    QString label() const;
    void draw(QPainter &painter) const;
    // The view drawn at its size, one pixel per point.
    QImage picture() const;

private:
    Rect m_frame;
};

// The experiment's panel: a platform window that never becomes key or main, whose picture is
// its content view's.
class ProbePanel {
public:
    ProbePanel(std::unique_ptr<Platform::VirtualDisplays::Panel> window, std::unique_ptr<ProbeContentView> contentView);
    ~ProbePanel();

    static constexpr bool canBecomeKey = false;
    static constexpr bool canBecomeMain = false;

    ProbeContentView *contentView() const { return m_contentView.get(); }
    // Hands the content view's picture to the window.
    void setNeedsDisplay();
    Platform::VirtualDisplays::Panel &window() const { return *m_window; }
    void close();

private:
    std::unique_ptr<Platform::VirtualDisplays::Panel> m_window;
    std::unique_ptr<ProbeContentView> m_contentView;
};

} // namespace Vorazar
