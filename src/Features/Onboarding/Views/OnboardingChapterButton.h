#pragma once

#include "Features/Onboarding/Views/OnboardingStageMotion.h"

#include <QAbstractButton>
#include <QColor>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QShortcut;

namespace Vorazar {

class Scheduler;

// A button of the chapter screens, at the large size of their controls. The prominent style is
// filled with the accent colour, the bordered one with a light fill, the borderless one is its
// text alone. A trailing symbol sits 10 points after the title.
class OnboardingChapterButton : public QAbstractButton {
public:
    enum class Style {
        borderedProminent,
        bordered,
        borderless,
    };
    static constexpr double horizontalPadding = 18;
    static constexpr double minimumHeight = 40;
    static constexpr double iconSpacing = 10;

    OnboardingChapterButton(const QString &text, Style style, QWidget *parent = nullptr);

    Style buttonStyle() const { return m_style; }
    void setButtonStyle(Style style);
    QString trailingSymbol() const { return m_trailingSymbol; }
    void setTrailingSymbol(const QString &symbol);
    // A fixed frame for the label (title and symbol, centred in it); none: the label's own size.
    void setLabelFrame(std::optional<QSizeF> frame);
    // The text colour of the borderless style; none: the palette's text.
    void setTextColor(std::optional<QColor> color);
    QColor textColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF labelSize() const;

    Style m_style;
    QString m_trailingSymbol;
    std::optional<QSizeF> m_labelFrame;
    std::optional<QColor> m_textColor;
};

// A chapter's screen in the stage's chapter content: it follows the stage model through sync(),
// which the stage view calls with the change it plays, and presses its default button on Return
// (and Enter) while it is current.
class OnboardingChapterScreen : public QWidget {
public:
    OnboardingChapterScreen(Scheduler &scheduler, std::function<bool()> reduceMotion, QWidget *parent = nullptr);

    virtual void sync(const OnboardingStageMotion &change) = 0;
    // The button Return presses now; none: Return does nothing.
    virtual QAbstractButton *defaultButton() const = 0;

    // A screen that leaves, or sits under the pause veil, takes no keys or clicks.
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    // Presses the default button when there is one and the screen is current; true when pressed.
    bool triggerDefaultAction();

    Scheduler &scheduler() const { return m_scheduler; }
    bool reducesMotion() const { return m_reduceMotion && m_reduceMotion(); }

protected:
    // Runs the action on each press while the screen is current.
    void onPress(QAbstractButton &button, std::function<void()> action);
    // Return belongs to the screen only while it is current and has a default button; otherwise
    // it goes on to the rest of the window. Call after the default button may have changed.
    void updateDefaultAction();

private:
    QShortcut *m_defaultAction = nullptr;
    Scheduler &m_scheduler;
    std::function<bool()> m_reduceMotion;
    bool m_current = true;
};

} // namespace Vorazar
