#pragma once

#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Shared/Interface/AnimationTicker.h"
#include "Shared/Interface/SpringCurve.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <cstdint>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

// One shortcut drawn as a row of key caps, labelled in the current keyboard layout. The caps of
// modifiers the user holds light up and sink 2 points, every cap lights while a demonstration
// presses the shortcut, and each wrong press shakes the row inside a red ring. Animations run on
// the given scheduler; under reduced motion the caps switch at once and the row stays still
// while the ring still flashes.
class OnboardingKeycaps : public QWidget {
public:
    static constexpr double defaultSize = 26;
    static constexpr double pressedDepth = 2;
    static constexpr SpringCurve litSpring{0.18, 0.6};
    static constexpr double shakeDuration = 0.56; // the longer of the two tracks

    // The layout spells the caps and relabels them when it changes; it must outlive the view.
    OnboardingKeycaps(Scheduler &scheduler, const Platform::KeyboardLayout &layout, ShortcutDefinition shortcut,
                      QWidget *parent = nullptr);

    void setShortcut(ShortcutDefinition shortcut);
    void setHeld(std::uint64_t held);
    void setAllLit(bool allLit);
    // Every change after the first value shakes the row once.
    void setMistakeCount(int count);
    void setCapSize(double size);
    void setReduceMotion(bool reduceMotion);

    ShortcutDefinition shortcut() const { return m_shortcut; }
    QStringList tokens() const { return m_tokens; }
    double capSize() const { return m_size; }

    // --- What is drawn now ---
    bool isCapLit(int index) const;
    // The cap's rectangle in the widget, lowered while it is pressed and moved with the shake.
    QRectF capRect(int index) const;
    // The row's resting rectangle, and its horizontal displacement by the shake.
    QRectF rowRect() const;
    double shakeOffset() const;
    // The red ring's opacity (0 when no shake runs).
    double ringOpacity() const;
    bool isAnimating() const { return m_capTicker.isRunning() || m_shakeTicker.isRunning(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Cap {
        QString token;
        std::uint64_t modifier = 0; // 0 for the key itself
        bool lit = false;
        double from = 0; // lit progress when the last change began
        double changedAt = 0;
    };

    void rebuildCaps();
    void updateLit(bool animate);
    double litProgress(const Cap &cap) const;
    double capWidth(const Cap &cap) const;
    double capHeight() const;
    QFont capFont() const;
    void updateAccessibleName();

    Scheduler &m_scheduler;
    const Platform::KeyboardLayout &m_layout;
    ShortcutDefinition m_shortcut;
    QStringList m_tokens;
    QList<Cap> m_caps;
    std::uint64_t m_held = 0;
    bool m_allLit = false;
    int m_mistakeCount = 0;
    double m_size = defaultSize;
    bool m_reduceMotion = false;
    double m_shakeStart = 0;
    AnimationTicker m_capTicker;
    AnimationTicker m_shakeTicker;
};

} // namespace Vorazar
