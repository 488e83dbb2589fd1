#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace Vorazar {

// A coaching mark of the island lesson: it fills its parent (also while hidden) and takes no pointer.
class OnboardingIslandMark : public QWidget {
protected:
    OnboardingIslandMark(const QString &name, QWidget *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void fillParent();
};

// The glowing, dashed target over the island's trigger spot that tells the user where to drag.
// Fills its parent; the glow lies in a margin of `glowMargin` around the target's own frame.
// Takes no pointer; read as one element by accessibility.
class OnboardingIslandTarget : public OnboardingIslandMark {
public:
    static constexpr double glowMargin = 18;
    static constexpr double cornerRadius = 18;

    explicit OnboardingIslandTarget(QWidget *parent = nullptr);

    // True while a sample window is dragged.
    bool isActive() const { return m_isActive; }
    void setActive(bool active);

    QString title() const;
    double fillOpacity() const { return m_isActive ? 0.28 : 0.16; }
    // The target's own frame inside the widget.
    QRectF targetRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isActive = false;
};

// The yellow glowing outline around the island tiles that hold the thirds. Fills its parent; the
// glow lies in a margin of `glowMargin`. Hidden from accessibility.
class OnboardingTilesOutline : public OnboardingIslandMark {
public:
    static constexpr double glowMargin = 8;
    static constexpr double cornerRadius = 12;
    static constexpr double lineWidth = 2.5;

    explicit OnboardingTilesOutline(QWidget *parent = nullptr);

    QRectF outlineRect() const;
    static QColor color();

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Vorazar
