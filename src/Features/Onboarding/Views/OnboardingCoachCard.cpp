/*
 * Shows the card that coaches the user through the current task of a lesson: progress dots, a
 * title, an instruction, a picture of the keys, island steps or gesture, and buttons for a
 * demonstration or a skip. State flows one way, from the stage model through sync(), which
 * rebuilds the body when the task changes and otherwise updates it in place; the buttons call back
 * into the model. The static functions choose the words and the picture from the model alone.
 * Animated values are computed from the scheduler's media time, and a ticker calls frame() while
 * they move, so a missed tick cannot make them drift.
 */
#include "Features/Onboarding/Views/OnboardingCoachCard.h"

#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Views/OnboardingChapterButton.h"
#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Features/Onboarding/Views/OnboardingIslandSteps.h"
#include "Features/Onboarding/Views/OnboardingKeycaps.h"
#include "Features/Onboarding/Views/OnboardingStageLayerEffect.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SpringCurve.h"
#include "Shared/Scheduler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

namespace CoachKit = OnboardingDrawingKit;

// A pop lasts 0.12 + 0.35 = 0.47 seconds: popScale() rises to the peak in the first part and
// springs back to 1 in the second. sync() runs the ticker for the same sum.
constexpr double coachPopRise = 0.12;
constexpr double coachPopSettle = 0.35;
constexpr double coachPopPeak = 1.025;
constexpr double coachSlideDistance = 40;
// The damping fraction below 1 lets the hold overshoot its target a little, so values derived from
// it may need clamping.
constexpr SpringCurve coachHoldSpring{0.18, 0.6};

// The card's own panel: the opaque dark material in a rounded rectangle with a faint white border.
class OnboardingCoachPanel : public QWidget {
public:
    explicit OnboardingCoachPanel(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = ContinuousCornerPath::roundedRect(card, OnboardingCoachCard::cornerRadius);
        painter.fillPath(shape, CoachKit::cardMaterial());
        painter.setPen(QPen(SemanticColors::withOpacity(Qt::white, 0.14), 1));
        painter.drawPath(shape);
    }
};

// Keeps the order of the shortcut's tokens. The sentences below treat the last one as the key to
// press and those before it as the keys to hold.
QStringList coachSpokenTokens(const ShortcutDefinition &shortcut, const Platform::KeyboardLayout *layout)
{
    QStringList names;
    for (const auto &token : shortcut.tokens(layout))
        names.append(OnboardingCoachCard::modifierName(token));
    return names;
}

} // namespace

// --- gesture symbol ---

OnboardingCoachGesture::OnboardingCoachGesture(Scheduler &scheduler, std::function<bool()> reduceMotion, QString symbol,
                                               QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_reduceMotion(std::move(reduceMotion))
    , m_symbol(std::move(symbol))
    , m_ticker(scheduler, [this] { update(); })
    , m_pulse(*this, scheduler, m_reduceMotion)
{
    // Places the hold at rest at 0, so the first paint shows the symbol at its normal size without
    // an animation.
    m_hold.jump(0);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

// Meant to be called again with unchanged values: a new hold animation starts only when the
// holding flag flips, so repeated syncs don't restart the spring. The pulse is set on each call,
// which also picks up a change of the reduced motion setting.
void OnboardingCoachGesture::setState(bool holding, bool dragging)
{
    const bool reduce = m_reduceMotion && m_reduceMotion();
    if (holding != m_holding) {
        m_holding = holding;
        const double now = m_scheduler.mediaTime();
        if (reduce) {
            m_hold.jump(holding ? 1 : 0);
        } else {
            m_hold.set(holding ? 1 : 0,
                       {OnboardingTransaction::spring(coachHoldSpring.response, coachHoldSpring.dampingFraction), now},
                       now);
            // Repaints are needed just until the spring settles, so the ticker gets the time left
            // rather than running on.
            m_ticker.start(m_hold.motion.end() - now);
        }
        // With reduced motion no ticker was started, so this is the repaint that shows the jump.
        update();
    }
    m_dragging = dragging;
    // The pulse invites the user to begin; it stops as soon as a hold or a drag is under way, and
    // it stays off with reduced motion.
    m_pulse.setActive(!m_dragging && !m_holding && !reduce);
}

double OnboardingCoachGesture::holdProgress() const { return m_hold.value(m_scheduler.mediaTime()); }

// Progress 0 gives 1 and progress 1 gives holdingScale; while the spring overshoots, the symbol is
// briefly a little larger than that.
double OnboardingCoachGesture::scale() const { return 1 + (holdingScale - 1) * holdProgress(); }

// The clamp absorbs the spring's overshoot: a progress of 1.1 would give 0.55 and is held at 0.5,
// and a value below zero becomes 0.
double OnboardingCoachGesture::glowOpacity() const { return std::clamp(0.5 * holdProgress(), 0.0, 0.5); }

QSize OnboardingCoachGesture::sizeHint() const { return QSize(int(frameWidth), int(frameWidth)); }

void OnboardingCoachGesture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor accent = SemanticColors::accent(palette());
    const double side = symbolSize * scale();
    const QPointF topLeft((width() - side) / 2, (height() - side) / 2);
    // The symbol is first drawn in black on a transparent image, because the shadow is made from
    // its alpha and gets the accent colour afterwards. At rest the glow is 0 and both images are
    // skipped.
    if (const double glow = glowOpacity(); glow > 0) {
        QImage alpha(size(), QImage::Format_ARGB32_Premultiplied);
        alpha.fill(Qt::transparent);
        {
            QPainter alphaPainter(&alpha);
            CoachKit::drawSymbol(alphaPainter, m_symbol, topLeft, side, Qt::black);
        }
        painter.drawImage(QPointF(0, 0),
                          CoachKit::shadowImage(alpha, {SemanticColors::withOpacity(accent, glow), 12, {}}));
    }
    // Drawn after the glow and at the same place and size, so the sharp symbol covers the middle
    // of it.
    CoachKit::drawSymbol(painter, m_symbol, topLeft, side, accent);
}

// --- dots ---

OnboardingCoachDots::OnboardingCoachDots(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void OnboardingCoachDots::setProgress(int index, int count)
{
    if (index == m_index && count == m_count)
        return;
    m_index = index;
    m_count = count;
    // The index counts from zero, so index 0 of 3 reads "Task 1 of 3". Once the tasks are finished
    // the index equals the count, and min() keeps the text at "Task 3 of 3" instead of 4.
    setAccessibleName(QStringLiteral("Task %1 of %2").arg(std::min(index + 1, count)).arg(count));
    // The width depends on the count and on whether a current dot exists, so the layout has to ask
    // for the size again.
    updateGeometry();
    update();
}

// With index 1 of 3 the list is done, current, upcoming. An index equal to the count makes them
// all done, and a count of zero gives an empty list.
QList<OnboardingCoachDots::Dot> OnboardingCoachDots::dots() const
{
    QList<Dot> list;
    for (int index = 0; index < m_count; ++index)
        list.append(index < m_index ? Dot::done : index == m_index ? Dot::current : Dot::upcoming);
    return list;
}

// Adds up the widths before the dot, because the current one is wider and shifts those after it.
// With task 1 current, dot 2 starts at dotSize + currentWidth + 2 * spacing.
QRectF OnboardingCoachDots::dotRect(int index) const
{
    double x = 0;
    for (int before = 0; before < index; ++before)
        x += (before == m_index ? currentWidth : dotSize) + spacing;
    return QRectF(x, (height() - dotSize) / 2, index == m_index ? currentWidth : dotSize, dotSize);
}

QSize OnboardingCoachDots::sizeHint() const
{
    // Without this case the spacing term below would be -1 * spacing and the width negative.
    if (m_count == 0)
        return QSize(0, int(dotSize));
    // When the index lies past the last task no dot is wide, so the extra width must be left out.
    // The result has to match the right edge of the last dotRect().
    const bool hasCurrent = m_index >= 0 && m_index < m_count;
    const double width =
        double(m_count) * dotSize + (hasCurrent ? currentWidth - dotSize : 0) + double(m_count - 1) * spacing;
    return QSize(int(std::ceil(width)), int(dotSize));
}

void OnboardingCoachDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto list = dots();
    for (qsizetype index = 0; index < list.size(); ++index) {
        switch (list[index]) {
        case Dot::done:
            painter.setBrush(CoachKit::namedColor(CoachKit::NamedColor::green, true));
            break;
        case Dot::current:
            painter.setBrush(SemanticColors::accent(palette()));
            break;
        case Dot::upcoming:
            painter.setBrush(SemanticColors::quaternary(palette()));
            break;
        }
        // A radius of half the height makes a circle of a small dot and a capsule of the wide
        // current one.
        painter.drawRoundedRect(dotRect(int(index)), dotSize / 2, dotSize / 2);
    }
}

// --- the card ---

OnboardingCoachCard::OnboardingCoachCard(OnboardingStageModel &model, Scheduler &scheduler,
                                         const Platform::KeyboardLayout &layout, std::function<bool()> reduceMotion,
                                         QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_scheduler(scheduler)
    , m_layout(layout)
    , m_reduceMotion(std::move(reduceMotion))
    , m_ticker(scheduler, [this] { frame(); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    setPalette(CoachKit::darkPalette());
    // Starts the slide at its end, so bodySlide() is 0 and the first body appears in place.
    m_slide.jump(1);

    auto *outer = new QVBoxLayout(this);
    // The outer margins make room for the panel's shadow inside this widget. The fixed width and
    // sizeHint() add the same amounts, so the visible panel itself is cardWidth wide.
    outer->setContentsMargins(int(shadowSide), int(shadowTop), int(shadowSide), int(shadowBottom));
    m_content = new OnboardingCoachPanel(this);
    outer->addWidget(m_content);
    CoachKit::applyShadow(*m_content, {QColor(0, 0, 0, 89), 30, {0, 14}});

    auto *stack = new QVBoxLayout(m_content);
    stack->setSpacing(int(rowSpacing));
    stack->setContentsMargins(int(margin), int(margin), int(margin), int(margin));
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addStretch(1);
    m_dots = new OnboardingCoachDots(m_content);
    header->addWidget(m_dots, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(12);
    m_demoButton =
        new OnboardingChapterButton(QStringLiteral("Show Me"), OnboardingChapterButton::Style::bordered, m_content);
    m_skipButton =
        new OnboardingChapterButton(QStringLiteral("Skip"), OnboardingChapterButton::Style::borderless, m_content);
    m_skipButton->setTextColor(SemanticColors::secondary(palette()));
    controls->addWidget(m_demoButton);
    controls->addWidget(m_skipButton);
    controls->addStretch(1);
    stack->addLayout(controls);
    // One button does both jobs: the model's state at the moment of the click decides, not the
    // button's text.
    QObject::connect(m_demoButton, &QAbstractButton::clicked, this, [this] {
        if (m_model.demo.value())
            m_model.stopDemo();
        else
            m_model.showMe();
    });
    QObject::connect(m_skipButton, &QAbstractButton::clicked, this, [this] { m_model.skipTask(); });

    setFixedWidth(int(cardWidth + 2 * shadowSide));
    // Comes last because it fills the dots, the buttons and the content made above, and builds the
    // first body if there is a task already.
    sync();
}

OnboardingCoachCard::~OnboardingCoachCard() = default;

// Turns key symbols into words that read well in a sentence. A token not listed, such as a letter,
// passes through unchanged.
QString OnboardingCoachCard::modifierName(const QString &token)
{
    if (token == QStringLiteral("\u2303") || token == QStringLiteral("Ctrl"))
        return QStringLiteral("Ctrl");
    if (token == QStringLiteral("\u2325") || token == QStringLiteral("Alt"))
        return QStringLiteral("Alt");
    if (token == QStringLiteral("\u2318") || token == QStringLiteral("Super"))
        return QStringLiteral("Super");
    if (token == QStringLiteral("\u21E7"))
        return QStringLiteral("Shift");
    if (token == QStringLiteral("\u21E5"))
        return QStringLiteral("Tab");
    return token;
}

std::optional<QString> OnboardingCoachCard::title(const OnboardingStageModel &model)
{
    const auto &progress = model.progress.value();
    const auto task = progress ? progress->task() : std::nullopt;
    if (!task)
        return std::nullopt;
    // Guidance for the displays at hand replaces the task's own title; without guidance the
    // general title below is used.
    if (task->kind == OnboardingTask::Kind::dragAcrossDisplays) {
        if (const auto guidance = model.displayDragGuidance())
            return guidance->title();
    }
    return task->title();
}

// The cases are tried in order and the first that applies returns, so a running demonstration wins
// over everything and drag tasks are answered before any shortcut is looked up. Moving a case
// changes which sentence the user sees. Without a task there is no instruction.
std::optional<QString> OnboardingCoachCard::instruction(const OnboardingStageModel &model,
                                                        const Platform::KeyboardLayout *layout)
{
    const auto &progress = model.progress.value();
    const auto task = progress ? progress->task() : std::nullopt;
    if (!task)
        return std::nullopt;
    // 1. A demonstration runs.
    if (model.demo.value())
        return QStringLiteral("Watch, then try it yourself.");
    // 2. The island lesson's coaching.
    if (const auto coaching = model.islandCoaching()) {
        QString sentence = coaching->instruction(*task);
        // The extra sentence appears for a lesson display other than 0 and up to stage 2. A
        // missing display counts as 0 and adds nothing.
        if (model.targeting.value().islandLessonDisplay().value_or(0) != 0 && coaching->stage() <= 2)
            sentence += QStringLiteral(" Snap Island opens on your display with the notch.");
        return sentence;
    }
    // 3. Across displays.
    if (task->kind == OnboardingTask::Kind::dragAcrossDisplays) {
        if (const auto guidance = model.displayDragGuidance())
            return guidance->instruction();
    }
    // 4. Every drag task.
    if (const auto gesture = task->gestureInstruction())
        return *gesture;
    const auto shortcut = model.expectedShortcut();
    // 5. Switching to an app.
    if (task->kind == OnboardingTask::Kind::switchTo) {
        // The namespace is spelled out because the class's own title() would hide the free
        // function that names the app.
        const QString name = Vorazar::title(task->app);
        // Checked before the missing shortcut: an open switcher needs advice on how to finish,
        // however it was opened.
        if (model.switcher.value())
            return QStringLiteral("Keep holding. Press again to move along, then let go on ") + name + QLatin1Char('.');
        if (!shortcut)
            return QStringLiteral("No shortcut is assigned to switching windows. Assign one in Settings, or skip.");
        // A pause stops the capture too: the sentence stays the one the guide resumes with.
        if (!model.canCaptureAppSwitch.value() && !model.isPaused.value())
            return QStringLiteral("Keyboard switching is unavailable here. Click the ") + name
                + QStringLiteral(" window instead, or skip.");
        // For the tokens Alt and Tab, takeLast() gives the key "Tab" and leaves "Alt" to hold:
        // "Hold Alt, tap Tab until ... is selected, then let go." The empty check matters because
        // takeLast() must not run on an empty list.
        QStringList names = coachSpokenTokens(*shortcut, layout);
        const QString key = names.isEmpty() ? QString() : names.takeLast();
        const QString hold = names.join(QStringLiteral(" + "));
        if (task->app == OnboardingSampleApp::browser)
            return QStringLiteral("One quick tap of ") + hold + QStringLiteral("\u2013") + key
                + QStringLiteral(" flips back to the window you just left.");
        return QStringLiteral("Hold ") + hold + QStringLiteral(", tap ") + key + QStringLiteral(" until ") + name
            + QStringLiteral(" is selected, then let go.");
    }
    // 6. Layouts, tiling and the display shortcut.
    if (!shortcut)
        return QStringLiteral("No shortcut is assigned to this. Assign one in Settings, or skip.");
    QStringList names = coachSpokenTokens(*shortcut, layout);
    if (model.isTaskShortcutHeldElsewhere())
        return QStringLiteral("Another program, usually the window manager, holds ") + names.join(QStringLiteral(" + "))
            + QStringLiteral(", so it never reaches the guide. Free it there or choose another shortcut in "
                             "Settings \u203A Shortcuts, or skip.");
    QString sentence;
    // No tokens give a general sentence and one token a plain "Press". Ctrl, Alt and T give "Hold
    // Ctrl + Alt, then press T."
    if (names.isEmpty()) {
        sentence = QStringLiteral("Press the shortcut shown.");
    } else if (names.size() == 1) {
        sentence = QStringLiteral("Press ") + names.first() + QLatin1Char('.');
    } else {
        const QString last = names.takeLast();
        sentence = QStringLiteral("Hold ") + names.join(QStringLiteral(" + ")) + QStringLiteral(", then press ") + last
            + QLatin1Char('.');
    }
    if (task->kind == OnboardingTask::Kind::displayShortcut) {
        sentence += QStringLiteral(" The window keeps its place and size.");
        if (const auto direction = model.otherDisplayDirection())
            sentence += QStringLiteral(" Watch the screen ") + *direction + QLatin1Char('.');
    }
    return sentence;
}

// The order settles which picture wins when several would fit. updateVisual() relies on each
// answer: it dereferences the shortcut, the coaching or the gesture symbol without another check,
// because this function returned that case.
OnboardingCoachCard::Visual OnboardingCoachCard::visual(const OnboardingStageModel &model)
{
    const auto &progress = model.progress.value();
    const auto task = progress ? progress->task() : std::nullopt;
    if (!task)
        return Visual::none;
    if (model.expectedShortcut())
        return Visual::keycaps;
    if (model.islandCoaching())
        return Visual::islandSteps;
    if (task->gestureSymbol())
        return Visual::gesture;
    return Visual::none;
}

double OnboardingCoachCard::popScale(double elapsed)
{
    // Outside the 0.47 seconds the scale is exactly 1, so whatever the spring has left at the cut
    // is dropped.
    if (elapsed <= 0 || elapsed >= coachPopRise + coachPopSettle)
        return 1;
    if (elapsed < coachPopRise) {
        const double x = elapsed / coachPopRise;
        // A smooth step, flat at both ends. Halfway up, at 0.06 seconds, x is 0.5, the curve gives
        // 0.5 and the scale is 1.0125.
        return 1 + (coachPopPeak - 1) * x * x * (3 - 2 * x);
    }
    const SpringCurve spring = SpringCurve::fromDurationAndBounce(0.5, 0.3);
    // Starts at the peak and moves to 1 as the spring goes from 0 to 1: 1.025 - 0.025 * value.
    return coachPopPeak + (1 - coachPopPeak) * spring.value(elapsed - coachPopRise);
}

double OnboardingCoachCard::scale() const
{
    // A negative start time means that no pop has begun.
    if (m_popStart < 0 || reducesMotion())
        return 1;
    return popScale(m_scheduler.mediaTime() - m_popStart);
}

double OnboardingCoachCard::bodySlide() const
{
    // The share of the slide still to go: 1 when a new body enters, 0 at rest. The clamp keeps it
    // usable as an opacity.
    return 1 - std::clamp(m_slide.value(m_scheduler.mediaTime()), 0.0, 1.0);
}

QSize OnboardingCoachCard::sizeHint() const
{
    if (!m_task)
        return QSize(0, 0);
    QLayout *layout = m_content->layout();
    // Texts and pictures may just have changed, so the layout is brought up to date before it is
    // measured.
    layout->activate();
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(int(cardWidth)) : layout->totalSizeHint().height();
    return QSize(int(cardWidth + 2 * shadowSide), int(height + shadowTop + shadowBottom));
}

// Brings the card in line with the model and can be called after any change. The order matters: a
// new task rebuilds the body first, because the title, the instruction and the picture are then
// written into its widgets.
void OnboardingCoachCard::sync()
{
    const auto &progress = m_model.progress.value();
    m_task = progress ? progress->task() : std::nullopt;
    m_content->setVisible(m_task.has_value());
    // Stops before the body is touched, since without a first task there are no labels to fill.
    // The remembered task and counts stay as they were.
    if (!m_task) {
        updateGeometry();
        return;
    }
    m_dots->setProgress(progress->index, int(progress->tasks.size()));
    // The lesson belongs to the key: the first task of the next lesson has the same index 0 as the
    // first of this one and still needs a new body.
    const std::pair key(progress->lesson, progress->index);
    if (m_bodyFor != key) {
        // False for the first body, which therefore appears without a slide.
        const bool replaces = m_bodyFor.has_value();
        m_bodyFor = key;
        if (replaces && m_body && !m_content->isHidden()) {
            // The old body leaves as an image of itself, over the new one's place.
            delete m_leavingBody;
            auto *leaving = new QLabel(m_content);
            // The picture has to be taken here, before rebuildBody() deletes the widget it shows.
            leaving->setPixmap(m_body->grab());
            leaving->setGeometry(m_body->geometry());
            // The image lies over the new body while both move, and must not catch the mouse in
            // its place.
            leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
            leaving->show();
            m_leavingBody = leaving;
        }
        rebuildBody();
        const double now = m_scheduler.mediaTime();
        if (replaces) {
            m_slide.jump(0);
            // A damping of 1 brings the body in without overshoot. Jumping to 0 first restarts the
            // slide even if an earlier one is still running.
            m_slide.set(1, {OnboardingTransaction::spring(0.4, 1.0), now}, now);
            m_ticker.start(m_slide.motion.end() - now);
        }
    }
    m_title->setText(title(m_model).value_or(QString()));
    m_instruction->setText(instruction(m_model, &m_layout).value_or(QString()));
    updateVisual();

    const bool demo = m_model.demo.value().has_value();
    m_demoButton->setText(demo ? QStringLiteral("Stop Demo") : QStringLiteral("Show Me"));
    m_demoButton->setTrailingSymbol(demo ? QString() : QStringLiteral("play.fill"));
    // A running demonstration can be stopped at any time. Starting one is refused while the
    // switcher is open, during a drag or when the task's shortcut is missing.
    m_demoButton->setEnabled(demo
                             || !(m_model.switcher.value() || m_model.isDragging() || m_model.isMissingTaskShortcut()));

    // A success pops the card (the first value is where it starts).
    const int successes = m_model.successCount.value();
    if (m_successCount && *m_successCount != successes && !reducesMotion()) {
        m_popStart = m_scheduler.mediaTime();
        // A success often brings the next task in the same sync, so the ticker runs for the longer
        // of the two animations; with 0.6 seconds of slide left, the pop's 0.47 would end it too
        // early.
        m_ticker.start(std::max(coachPopRise + coachPopSettle, m_slide.motion.end() - m_popStart));
    }
    // Stored with reduced motion too, so an earlier success doesn't pop the card once motion is
    // allowed again.
    m_successCount = successes;
    updateGeometry();
    // Applies the current values at once, since with nothing animating no tick would follow to do
    // it.
    frame();
}

// Makes an empty body for a new task; sync() then fills the texts and updateVisual() adds the
// picture.
void OnboardingCoachCard::rebuildBody()
{
    auto *stack = static_cast<QVBoxLayout *>(m_content->layout());
    delete m_body;
    // The pictures are children of the old body and were deleted with it. Their pointers must be
    // cleared, or updateVisual() would take them for pictures still on show.
    m_keycaps = nullptr;
    m_islandSteps = nullptr;
    m_gesture = nullptr;
    m_body = new QWidget(m_content);
    m_body->setMinimumHeight(int(bodyMinimumHeight));
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_title = CoachKit::label(QString(), CoachKit::font(28, QFont::Bold, CoachKit::FontDesign::rounded), Qt::white,
                              Qt::AlignLeft | Qt::AlignVCenter, m_body);
    m_instruction = CoachKit::label(QString(), CoachKit::font(CoachKit::TextStyle::body),
                                    SemanticColors::secondary(palette()), Qt::AlignLeft | Qt::AlignVCenter, m_body);
    texts->addWidget(m_title);
    texts->addWidget(m_instruction);
    row->addLayout(texts, 1);
    // Index 1 lies between the header and the controls; the old body left the layout when it was
    // deleted.
    stack->insertWidget(1, m_body);
    m_body->show();
}

// Needs a task and a body, which sync() ensures before the call. It replaces the picture when its
// kind changes and otherwise updates the one on show, so that its animations carry on.
void OnboardingCoachCard::updateVisual()
{
    auto *row = static_cast<QHBoxLayout *>(m_body->layout());
    const Visual wanted = visual(m_model);
    // What is on show is read from the pointers, of which at most one is set, so no separate
    // record can fall out of step.
    const Visual shown = m_keycaps ? Visual::keycaps
        : m_islandSteps            ? Visual::islandSteps
        : m_gesture                ? Visual::gesture
                                   : Visual::none;
    const auto task = *m_task;
    const bool holding = task.kind == OnboardingTask::Kind::edgeAnywhere && m_model.isHoldingOption();
    // Two gesture tasks share a kind but may differ in symbol, and a gesture widget gets its
    // symbol in its constructor, so a different symbol also calls for a new one.
    if (wanted != shown || (m_gesture && m_gesture->symbol() != task.gestureSymbol().value_or(QString()))) {
        delete m_keycaps;
        delete m_islandSteps;
        delete m_gesture;
        m_keycaps = nullptr;
        m_islandSteps = nullptr;
        m_gesture = nullptr;
        switch (wanted) {
        case Visual::keycaps:
            m_keycaps = new OnboardingKeycaps(m_scheduler, m_layout, *m_model.expectedShortcut(), m_body);
            m_keycapShakes = 0;
            m_keycaps->setReduceMotion(reducesMotion());
            row->addWidget(m_keycaps, 0, Qt::AlignVCenter);
            break;
        case Visual::islandSteps:
            m_islandSteps =
                new OnboardingIslandSteps(m_scheduler, m_reduceMotion, m_model.islandCoaching()->stage(), m_body);
            row->addWidget(m_islandSteps, 0, Qt::AlignVCenter);
            break;
        case Visual::gesture:
            m_gesture = new OnboardingCoachGesture(m_scheduler, m_reduceMotion, *task.gestureSymbol(), m_body);
            m_gesture->setAccessibleName(QString());
            row->addWidget(m_gesture, 0, Qt::AlignVCenter);
            break;
        case Visual::none:
            break;
        }
    }
    if (m_keycaps) {
        m_keycaps->setReduceMotion(reducesMotion());
        // The shortcut can change while the caps stay, so it is passed on at each sync. It is
        // present here, because caps remain after the block above only when visual() asked for
        // them.
        m_keycaps->setShortcut(*m_model.expectedShortcut());
        m_keycaps->setHeld(m_model.heldModifiers.value());
        const auto &demo = m_model.demo.value();
        m_keycaps->setAllLit(demo && demo->keysLit);
        m_keycaps->show();
    }
    // Each wrong press after the card began shakes the caps once (new caps start still).
    const int mistakes = m_model.mistakeCount.value();
    if (m_keycaps && m_mistakeCount && *m_mistakeCount != mistakes)
        m_keycaps->setMistakeCount(++m_keycapShakes);
    // Stored even when no caps are on show, so a mistake made then doesn't shake caps that come
    // later.
    m_mistakeCount = mistakes;
    if (m_islandSteps) {
        m_islandSteps->setStage(m_model.islandCoaching()->stage());
        m_islandSteps->show();
    }
    if (m_gesture) {
        m_gesture->setState(holding, m_model.isDragging());
        m_gesture->show();
    }
}

// Applies the scale, slide and fade for the present moment. The ticker calls it during an
// animation and sync() once after each change.
void OnboardingCoachCard::frame()
{
    OnboardingStageLayerEffect::apply(*this, {.scale = scale()});
    const double slide = bodySlide();
    // With reduced motion the distance is 0, so the two bodies cross-fade in place.
    const double distance = reducesMotion() ? 0 : coachSlideDistance;
    // With a quarter of the slide to go, the new body has opacity 0.75 and sits 10 to the right of
    // its place, while the old image has 0.25 and sits 30 to the left.
    if (m_body)
        OnboardingStageLayerEffect::apply(*m_body, {.opacity = 1 - slide, .offset = QPointF(slide * distance, 0)});
    if (m_leavingBody) {
        // It moves out toward the leading edge while the new body comes in.
        if (!m_slide.isRunning(m_scheduler.mediaTime()))
            m_leavingBody->deleteLater();
        else
            OnboardingStageLayerEffect::apply(*m_leavingBody,
                                              {.opacity = slide, .offset = QPointF(-(1 - slide) * distance, 0)});
    }
}

} // namespace Vorazar
