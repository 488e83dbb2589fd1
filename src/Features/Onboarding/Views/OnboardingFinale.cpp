/*
 * Builds the closing screen of the practice: a title, a card listing the learned shortcuts and the
 * drag summary, an optional screen recording prompt and the exit buttons. sync() pulls the current
 * state from the model and the permission service, rebuilds the card's rows only where they
 * changed, and settles the layout. The first time the screen is shown, each shortcut row gets a
 * spring with its own delay, and a ticker calls frame() until the last one ends. frame() only
 * turns the clock into opacity and offset, so it can be called at any time. The card's shadow is
 * painted by the screen behind it and cached.
 */
#include "Features/Onboarding/Views/OnboardingFinale.h"

#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Features/Onboarding/Views/OnboardingKeycaps.h"
#include "Features/Onboarding/Views/OnboardingStageLayerEffect.h"
#include "Preferences/PermissionRequirement.h"
#include "Preferences/PermissionService.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace Kit = OnboardingDrawingKit;

namespace {

constexpr double finaleTitle3 = 20;
constexpr double finaleTitle2 = 22;
constexpr int finaleRowSpacer = 30;
const Kit::Shadow finaleCardShadow{QColor(0, 0, 0, 90), 30, {0, 14}};

// A symbol alone, drawn in a square of the given side.
class OnboardingFinaleSymbol : public QWidget {
public:
    OnboardingFinaleSymbol(QString name, double side, QColor color, QWidget *parent)
        : QWidget(parent)
        , m_name(std::move(name))
        , m_side(side)
        , m_color(std::move(color))
    {
        // The widget is rounded up to whole pixels so that a fractional symbol fits: a side of
        // 15.4 gets a 16 pixel square, with the symbol still drawn at 15.4.
        setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QString name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Kit::drawSymbol(painter, m_name, QPointF(0, 0), m_side, m_color);
    }

private:
    QString m_name;
    double m_side;
    QColor m_color;
};

// The dark card the rows sit on.
class OnboardingFinaleCard : public QWidget {
public:
    explicit OnboardingFinaleCard(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("finaleCard"));
        setAttribute(Qt::WA_TranslucentBackground);
        setPalette(Kit::darkPalette()); // dark whatever the desktop's scheme
        setFixedWidth(int(OnboardingFinale::cardWidth));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect());
        painter.fillPath(ContinuousCornerPath::roundedRect(card, OnboardingFinale::cardCornerRadius),
                         QColor(30, 30, 32, 242)); // the thickest material, dark
        painter.setPen(QPen(SemanticColors::withOpacity(Qt::white, 0.14), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ContinuousCornerPath::roundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5),
                                                           OnboardingFinale::cardCornerRadius - 0.5));
    }
};

} // namespace

OnboardingFinale::OnboardingFinale(OnboardingStageModel &model, PermissionService &permissions,
                                   const Platform::KeyboardLayout &keyboardLayout, Scheduler &scheduler,
                                   std::function<bool()> reduceMotion, QWidget *parent)
    : OnboardingChapterScreen(scheduler, std::move(reduceMotion), parent)
    , m_model(model)
    , m_permissions(permissions)
    , m_keyboardLayout(keyboardLayout)
    , m_ticker(scheduler, [this] { frame(); })
{
    setObjectName(QStringLiteral("finale"));
    const QPalette dark = Kit::darkPalette();
    const QColor accent = SemanticColors::accent(dark);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(60, 60, 60, 60);
    stack->setSpacing(30);
    // This stretch and the one added last share the spare height, which centres the content
    // vertically.
    stack->addStretch(1);

    m_title = Kit::label(title(), Kit::font(64, QFont::Bold, Kit::FontDesign::rounded), Qt::white, this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setAccessibleName(title());
    stack->addWidget(m_title, 0, Qt::AlignHCenter);

    m_card = new OnboardingFinaleCard(this);
    // rebuildRows casts the card's layout back to this type and inserts shortcut rows by index
    // from 0, so nothing else may be placed above them.
    auto *rows = new QVBoxLayout(m_card);
    rows->setContentsMargins(int(cardPadding), int(cardPadding), int(cardPadding), int(cardPadding));
    rows->setSpacing(12);
    stack->addWidget(m_card, 0, Qt::AlignHCenter);

    m_prompt = new QWidget(this);
    m_prompt->setObjectName(QStringLiteral("screenRecordingPrompt"));
    auto *prompt = new QHBoxLayout(m_prompt);
    prompt->setContentsMargins(0, 0, 0, 0);
    prompt->setSpacing(12);
    const QFont callout = Kit::font(Kit::TextStyle::callout);
    // The symbol's side is the callout font's line height, so it keeps in proportion to the
    // question beside it.
    prompt->addWidget(new OnboardingFinaleSymbol(systemImage(PermissionRequirement::screenRecording),
                                                 QFontMetricsF(callout).height(), accent, m_prompt),
                      0, Qt::AlignVCenter);
    prompt->addWidget(
        Kit::label(screenRecordingQuestion(), callout, SemanticColors::withOpacity(Qt::white, 0.85), m_prompt), 0,
        Qt::AlignVCenter);
    m_turnOn = new OnboardingChapterButton(QStringLiteral("Turn On Screen Recording"),
                                           OnboardingChapterButton::Style::bordered, m_prompt);
    m_turnOn->setObjectName(QStringLiteral("turnOnScreenRecordingButton"));
    m_turnOn->setFont(callout);
    prompt->addWidget(m_turnOn, 0, Qt::AlignVCenter);
    stack->addWidget(m_prompt, 0, Qt::AlignHCenter);

    auto *buttonRow = new QWidget(this);
    auto *buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(14);
    m_openSettings = new OnboardingChapterButton(QStringLiteral("Open Settings"),
                                                 OnboardingChapterButton::Style::bordered, buttonRow);
    m_openSettings->setObjectName(QStringLiteral("openSettingsButton"));
    buttons->addWidget(m_openSettings, 0, Qt::AlignVCenter);
    m_startUsing = new OnboardingChapterButton(QStringLiteral("Start Using Vorazar"),
                                               OnboardingChapterButton::Style::borderedProminent, buttonRow);
    m_startUsing->setObjectName(QStringLiteral("startUsingButton"));
    m_startUsing->setFont(Kit::font(finaleTitle3, QFont::DemiBold));
    m_startUsing->setLabelFrame(QSizeF(260, 30));
    buttons->addWidget(m_startUsing, 0, Qt::AlignVCenter);
    stack->addWidget(buttonRow, 0, Qt::AlignHCenter);
    stack->addStretch(1);

    onPress(*m_turnOn, [this] { m_model.grantScreenRecording(); });
    // Both buttons leave through the same call; only this one passes true.
    onPress(*m_openSettings, [this] { m_model.exit(true); });
    onPress(*m_startUsing, [this] { m_model.exit(false); });
    // Has to come last, since it fills the card and reads the prompt and layouts created above.
    // The argument is ignored.
    sync({});
}

QString OnboardingFinale::title() { return QStringLiteral("Practice complete."); }

QString OnboardingFinale::screenRecordingQuestion()
{
    return QStringLiteral("Want live window previews and smoother animations?");
}

// Can be called repeatedly: rows that have not changed are kept, and with them the state of their
// entrance.
void OnboardingFinale::sync(const OnboardingStageMotion &)
{
    rebuildRows(m_model.learnedShortcuts(), m_model.practiceTargets().dragSummary());
    // Where the platform decides, there is nothing to turn on.
    m_prompt->setVisible(m_permissions.userGrantsPermissions() && !m_permissions.screenRecordingGranted.value());
    // Activates the card's layout before the outer one, so that the card's new size is known when
    // the screen places it. Doing it now gives the frame below final geometry instead of waiting
    // for the event loop.
    m_card->layout()->activate();
    layout()->activate();
    updateDefaultAction();
    frame();
}

// Shortcut rows and the drag line are compared and rebuilt separately, so a new drag summary does
// not disturb rows that are still animating.
void OnboardingFinale::rebuildRows(const QList<OnboardingStageModel::LearnedShortcut> &learned,
                                   const std::optional<QString> &dragSummary)
{
    auto *rows = static_cast<QVBoxLayout *>(m_card->layout());
    // Compares each learned entry with the one stored in its row, in order; a different count also
    // makes them unequal.
    const bool sameRows = std::ranges::equal(learned, m_rows, {}, {}, &Row::shortcut);
    // The pointer test covers a remembered summary that does not match whether a drag row exists.
    if (sameRows && dragSummary == m_shownDragSummary && (m_dragRow != nullptr) == dragSummary.has_value())
        return;

    if (!sameRows) {
        // Deleting the widget takes it out of the layout and deletes its label and keycaps too.
        // The stored pointers dangle from here until the list is cleared.
        for (Row &row : m_rows)
            delete row.widget;
        m_rows.clear();
        for (qsizetype index = 0; index < learned.size(); ++index) {
            const auto &entry = learned[index];
            auto *widget = new QWidget(m_card);
            widget->setObjectName(QStringLiteral("learnedShortcut_%1").arg(index));
            auto *line = new QHBoxLayout(widget);
            line->setContentsMargins(0, 0, 0, 0);
            auto *text = Kit::label(entry.title, Kit::font(finaleTitle3, QFont::Normal),
                                    SemanticColors::primary(Kit::darkPalette()), widget);
            text->setObjectName(QStringLiteral("title"));
            line->addWidget(text, 0, Qt::AlignVCenter);
            // The fixed spacing is the least gap between text and keycaps; the stretch after it
            // takes the rest and pushes the keycaps to the right edge.
            line->addSpacing(finaleRowSpacer);
            line->addStretch(1);
            auto *keycaps = new OnboardingKeycaps(scheduler(), m_keyboardLayout, entry.shortcut, widget);
            keycaps->setCapSize(keycapSize);
            keycaps->setReduceMotion(reducesMotion());
            keycaps->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            line->addWidget(keycaps, 0, Qt::AlignVCenter);
            // Inserting by index keeps the shortcuts above a drag row that is already there: with
            // two shortcuts, they take places 0 and 1 and the drag row moves to 2.
            rows->insertWidget(int(index), widget);
            Row row{entry, widget, keycaps, {}};
            // A row that arrives after the entrance shows at once.
            row.reveal.jump(m_revealed ? 1 : 0);
            m_rows.append(std::move(row));
        }
    }

    if (dragSummary != m_shownDragSummary || (m_dragRow != nullptr) != dragSummary.has_value()) {
        // The text label is a child of this row and goes with it, so both pointers are cleared;
        // dragSummaryText() relies on a null one to return an empty string.
        delete m_dragRow;
        m_dragRow = nullptr;
        m_dragText = nullptr;
        if (dragSummary) {
            m_dragRow = new QWidget(m_card);
            m_dragRow->setObjectName(QStringLiteral("dragSummary"));
            auto *line = new QHBoxLayout(m_dragRow);
            line->setContentsMargins(0, 0, 0, 0);
            m_dragText = Kit::label(*dragSummary, Kit::font(finaleTitle3, QFont::Normal),
                                    SemanticColors::primary(Kit::darkPalette()), m_dragRow);
            line->addWidget(m_dragText, 0, Qt::AlignVCenter);
            line->addSpacing(finaleRowSpacer);
            line->addStretch(1);
            line->addWidget(new OnboardingFinaleSymbol(QStringLiteral("hand.draw"), finaleTitle2,
                                                       SemanticColors::accent(Kit::darkPalette()), m_dragRow),
                            0, Qt::AlignVCenter);
            // Appending puts the drag line below the shortcut rows, which were inserted earlier in
            // this call or a previous one.
            rows->addWidget(m_dragRow);
        }
        m_shownDragSummary = dragSummary;
    }
    // An empty image never matches the area's size, so the next paint with a laid-out card makes
    // the shadow again.
    m_cardShadow = {};
}

QString OnboardingFinale::rowTitle(qsizetype index) const { return m_rows.at(index).shortcut.title; }

QString OnboardingFinale::dragSummaryText() const { return m_dragText ? m_dragText->text() : QString(); }

// Asks whether the prompt is hidden relative to this screen. isVisible() would also be false while
// the screen itself is not yet shown.
QWidget *OnboardingFinale::screenRecordingPrompt() const { return m_prompt->isVisibleTo(this) ? m_prompt : nullptr; }

double OnboardingFinale::rowProgress(qsizetype index) const
{
    return m_rows.at(index).reveal.value(scheduler().mediaTime());
}

// The clamp keeps opacity in range should a spring carry the progress past 1. rowOffset() does not
// clamp, so there the row would briefly pass its resting place.
double OnboardingFinale::rowOpacity(qsizetype index) const { return std::clamp(rowProgress(index), 0.0, 1.0); }

double OnboardingFinale::rowOffset(qsizetype index) const
{
    // Progress 0 gives the whole hidden offset, 0.25 gives three quarters of it and 1 gives none.
    // With reduced motion the row never shifts.
    return reducesMotion() ? 0 : hiddenRowOffset * (1 - rowProgress(index));
}

void OnboardingFinale::showEvent(QShowEvent *event)
{
    OnboardingChapterScreen::showEvent(event);
    // The entrance plays once; showing the screen again leaves the rows as they are.
    if (m_revealed)
        return;
    // The keycap rows come in one after another on their own springs; the drag line at once.
    m_revealed = true;
    const double now = scheduler().mediaTime();
    double end = now;
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        auto &reveal = m_rows[index].reveal;
        // A jump leaves `end` at the present time, so with reduced motion the ticker is not
        // started and the frame() below shows the final state.
        if (reducesMotion()) {
            reveal.jump(1);
            continue;
        }
        // Each row starts one stagger after the row above: the third, at index 2, waits
        // revealDelay plus twice rowStagger.
        reveal.set(1, {OnboardingTransaction::spring(0.5, 0.8), now, revealDelay + rowStagger * double(index)}, now);
        end = std::max(end, reveal.motion.end());
    }
    // The ticker runs until the latest spring ends, not for the length of a single row's.
    if (end > now)
        m_ticker.start(end - now);
    // Applies the starting state at once, without waiting for the ticker's first call.
    frame();
}

// Called by the ticker, by sync() and on show. It reads the clock through rowOpacity() and
// rowOffset() and changes no animation state.
void OnboardingFinale::frame()
{
    for (qsizetype index = 0; index < m_rows.size(); ++index)
        // Room below the row for its shift, so nothing of it is cut off.
        OnboardingStageLayerEffect::apply(*m_rows[index].widget,
                                          {.opacity = rowOpacity(index), .offset = {0, rowOffset(index)}},
                                          QMarginsF(0, hiddenRowOffset, 0, hiddenRowOffset));
    // The drag line has no spring: it is hidden until the entrance and fully visible from then on.
    if (m_dragRow)
        OnboardingStageLayerEffect::apply(*m_dragRow, {.opacity = m_revealed ? 1.0 : 0.0});
    m_card->update();
}

void OnboardingFinale::paintEvent(QPaintEvent *)
{
    // The card's soft shadow, blurred once per card size.
    const QRect card = m_card->geometry();
    // Before the layout has given the card a size there is nothing to cast a shadow.
    if (card.isEmpty())
        return;
    // Twice the radius gives 60 pixels a side. The blur's own margin of 32 plus the downward
    // offset of 14 needs 46, so the shadow is not cut off.
    const int margin = int(std::ceil(finaleCardShadow.radius)) * 2;
    const QRect area = card.adjusted(-margin, -margin, margin, margin);
    // Only the size is compared, because the image does not depend on where the card is. A card
    // that just moves reuses it, drawn at the new corner.
    if (m_cardShadow.size() != area.size()) {
        m_cardShadow = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        m_cardShadow.fill(Qt::transparent);
        QPainter shadow(&m_cardShadow);
        shadow.setRenderHint(QPainter::Antialiasing);
        Kit::paintShadow(
            shadow,
            ContinuousCornerPath::roundedRect(QRectF(margin, margin, card.width(), card.height()), cardCornerRadius),
            finaleCardShadow);
    }
    QPainter painter(this);
    painter.drawImage(area.topLeft(), m_cardShadow);
}

} // namespace Vorazar
