#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

namespace Vorazar {

class OnboardingStageView;

// The wallpaper filled and cropped, else the indigo, purple and teal gradient, under a dimming
// from top to bottom. Out of focus the wallpaper is blurred once per size at quarter size.
class OnboardingStageBackdrop : public QWidget {
public:
    static constexpr double outOfFocusBlur = 24;

    explicit OnboardingStageBackdrop(OnboardingStageView &stage);

    // 1 in focus, 0 out of focus; between, the two cross-fade.
    void setFocus(double focus);
    double focus() const { return m_focus; }
    // Where the wallpaper is drawn: the view filled keeping its aspect ratio, centred.
    static QRectF wallpaperRect(const QSizeF &image, const QSizeF &view);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QImage &blurredWallpaper();
    const QImage &cached(bool inFocus);
    void paintBackdrop(QPainter &painter, bool inFocus);

    OnboardingStageView &m_stage;
    double m_focus = 1;
    QImage m_blurred; // the cropped wallpaper at quarter size, blurred
    QSize m_blurredFor;
    QImage m_cache[2]; // the whole backdrop out of focus, in focus
};

// "Your other display" behind the desktop of a secondary display.
class OnboardingStageCaption : public QWidget {
public:
    explicit OnboardingStageCaption(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Black at 0.55 over everything behind it; it takes the pointer. A secondary display's veil says
// "Paused" in its middle.
class OnboardingStagePauseVeil : public QWidget {
public:
    OnboardingStagePauseVeil(bool labelled, QWidget *parent);

    bool isLabelled() const { return m_labelled; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool m_labelled;
};

// "Welcome back. Picking up where you left off." in a dark capsule.
class OnboardingResumeNote : public QWidget {
public:
    explicit OnboardingResumeNote(QWidget *parent);

    static QString text();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A full-view card layer: a backdrop painted under one centred child.
class OnboardingStageCardLayer : public QWidget {
public:
    enum class Backdrop {
        radial, // black 0.7 in the middle to 0.35 at 0.6 of the width
        dim, // black 0.25
    };

    OnboardingStageCardLayer(Backdrop backdrop, QWidget *parent);

    // Replaces the card (owned from then on).
    void setCard(QWidget *card);
    QWidget *card() const { return m_card; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeCard();

    Backdrop m_backdrop;
    QWidget *m_card = nullptr;
};

// Where a later view of the stage goes; empty until then, taking no pointer itself.
class OnboardingStageSlot : public QWidget {
public:
    OnboardingStageSlot(const QString &name, QWidget *parent);
};

} // namespace Vorazar
