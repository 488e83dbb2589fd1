#pragma once

#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Views/OnboardingChapterButton.h"
#include "Features/Onboarding/Views/OnboardingStageMotion.h"
#include "Shared/Interface/AnimationTicker.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace Vorazar {

class OnboardingKeycaps;
class PermissionService;
class Scheduler;

namespace Platform {
class KeyboardLayout;
}

// The last chapter's screen: "Practice complete.", a dark card listing the shortcuts just
// practised with small keycaps and, when a drag feature is on, one line on dragging; the Screen
// Recording prompt while that permission is off; "Open Settings" and "Start Using Vorazar"
// (Return). When it first comes on screen the keycap rows slide up 12 points and fade in one
// after another on a spring; under Reduce Motion they show at once. The drag line shows at once.
class OnboardingFinale : public OnboardingChapterScreen {
public:
    static constexpr double cardWidth = 560;
    static constexpr double cardPadding = 26;
    static constexpr double cardCornerRadius = 26;
    static constexpr double keycapSize = 16;
    static constexpr double hiddenRowOffset = 12;
    static constexpr double revealDelay = 0.35;
    static constexpr double rowStagger = 0.07;

    // The layout labels the keycaps; it must outlive the screen.
    OnboardingFinale(OnboardingStageModel &model, PermissionService &permissions,
                     const Platform::KeyboardLayout &keyboardLayout, Scheduler &scheduler,
                     std::function<bool()> reduceMotion, QWidget *parent = nullptr);

    static QString title();
    static QString screenRecordingQuestion();

    void sync(const OnboardingStageMotion &change) override;
    // Return presses "Start Using Vorazar".
    QAbstractButton *defaultButton() const override { return m_startUsing; }

    // Set once, when the screen first shows.
    bool isRevealed() const { return m_revealed; }

    // --- what is shown ---
    QLabel *titleLabel() const { return m_title; }
    QWidget *card() const { return m_card; }
    // The learned shortcut rows, in list order.
    qsizetype rowCount() const { return m_rows.size(); }
    QWidget *row(qsizetype index) const { return m_rows.at(index).widget; }
    QString rowTitle(qsizetype index) const;
    OnboardingKeycaps *rowKeycaps(qsizetype index) const { return m_rows.at(index).keycaps; }
    // The row's opacity and its downward shift now.
    double rowOpacity(qsizetype index) const;
    double rowOffset(qsizetype index) const;
    // The drag summary row and its text, while there is a summary; none otherwise.
    QWidget *dragSummaryRow() const { return m_dragRow; }
    QString dragSummaryText() const;
    // The Screen Recording prompt while it shows; none otherwise.
    QWidget *screenRecordingPrompt() const;
    OnboardingChapterButton *turnOnScreenRecordingButton() const { return m_turnOn; }
    OnboardingChapterButton *openSettingsButton() const { return m_openSettings; }
    OnboardingChapterButton *startUsingButton() const { return m_startUsing; }
    bool isAnimating() const { return m_ticker.isRunning(); }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Row {
        OnboardingStageModel::LearnedShortcut shortcut;
        QWidget *widget = nullptr;
        OnboardingKeycaps *keycaps = nullptr;
        OnboardingAnimated<double> reveal;
    };

    void rebuildRows(const QList<OnboardingStageModel::LearnedShortcut> &learned,
                     const std::optional<QString> &dragSummary);
    double rowProgress(qsizetype index) const;
    void frame();

    OnboardingStageModel &m_model;
    PermissionService &m_permissions;
    const Platform::KeyboardLayout &m_keyboardLayout;
    bool m_revealed = false;
    QLabel *m_title = nullptr;
    QWidget *m_card = nullptr;
    QList<Row> m_rows;
    QWidget *m_dragRow = nullptr;
    QLabel *m_dragText = nullptr;
    std::optional<QString> m_shownDragSummary;
    QWidget *m_prompt = nullptr;
    OnboardingChapterButton *m_turnOn = nullptr;
    OnboardingChapterButton *m_openSettings = nullptr;
    OnboardingChapterButton *m_startUsing = nullptr;
    QImage m_cardShadow;
    AnimationTicker m_ticker;
};

} // namespace Vorazar
