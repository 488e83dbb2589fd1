#pragma once

#include "Features/Onboarding/OnboardingFlow.h"
#include "Features/Onboarding/OnboardingLesson.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace Vorazar {

// A line of text after a symbol, drawn in one colour.
class OnboardingSymbolLabel : public QWidget {
public:
    OnboardingSymbolLabel(QString symbol, QString text, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString text() const { return m_text; }
    void setColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QString m_text;
    QColor m_color;
};

// The large title a lesson chapter begins with: the chapter's label and symbol above the
// lesson's one-line title.
class OnboardingChapterTitle : public QWidget {
public:
    OnboardingChapterTitle(OnboardingLesson lesson, OnboardingStep step, QWidget *parent = nullptr);

    OnboardingSymbolLabel *chapterLabel() const { return m_chapter; }
    QLabel *titleLabel() const { return m_title; }

private:
    OnboardingSymbolLabel *m_chapter = nullptr;
    QLabel *m_title = nullptr;
};

// The card of a finished lesson: a green check, "Lesson complete" and the chapter's name, and
// the chapter that follows when there is one ("Your desktop" before the finale).
class OnboardingLessonComplete : public QWidget {
public:
    static constexpr int cardWidth = 400;

    OnboardingLessonComplete(OnboardingStep step, std::optional<OnboardingStep> nextChapter, QWidget *parent = nullptr);

    QLabel *headlineLabel() const { return m_headline; }
    QLabel *chapterLabel() const { return m_chapter; }
    // None without a next chapter.
    QWidget *divider() const { return m_divider; }
    OnboardingSymbolLabel *nextLabel() const { return m_next; }

    // What the "Up next" row names.
    static QString nextChapterText(OnboardingStep nextChapter);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_headline = nullptr;
    QLabel *m_chapter = nullptr;
    QWidget *m_divider = nullptr;
    OnboardingSymbolLabel *m_next = nullptr;
};

} // namespace Vorazar
