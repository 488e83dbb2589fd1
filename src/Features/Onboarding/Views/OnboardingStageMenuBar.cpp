/*
 * Builds and paints the strip at the top of the practice desktop: icon and title, chapter pills,
 * and the buttons for the controls, Done and Pause. The bar keeps no guide state of its own;
 * sync() reads the model, the permissions and the stage view and pushes texts, visibility and pill
 * states into the child widgets. Presses travel the other way, into the model or the stage view,
 * and show here with the next sync(). The pills and the pause button paint themselves, so their
 * sizeHint() and paintEvent() must use the same paddings.
 */
#include "Features/Onboarding/Views/OnboardingStageMenuBar.h"

#include "Features/Onboarding/OnboardingKeyboardMonitor.h"
#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Features/Onboarding/Views/OnboardingStageView.h"
#include "Features/Shortcuts/ShortcutKeyLabels.h"
#include "Preferences/PermissionService.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

namespace Vorazar {

namespace Kit = OnboardingDrawingKit;

namespace {

constexpr double pillSymbolSize = 10;
constexpr double pillSpacing = 5;

QFont pauseKeycapFont()
{
    // Only the family changes below; size and weight stay as the kit gives them. The style hint
    // lets Qt choose another fixed-width font where the family name finds none.
    QFont font = Kit::font(11, QFont::DemiBold);
    font.setStyleHint(QFont::Monospace);
    font.setFamily(QStringLiteral("monospace"));
    return font;
}

} // namespace

// --- chapter pill ---

OnboardingChapterPill::OnboardingChapterPill(OnboardingStep step, QWidget *parent)
    : QAbstractButton(parent)
    , m_step(step)
{
    setObjectName(QStringLiteral("chapterPill.") + storageName(step));
    setToolTip(label(step));
    // Without focus a click on a pill leaves the keyboard focus where it was, so key presses keep
    // going to the same widget.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

// Chapters compare by their order in the enum, so "done" means earlier than the current one, not
// finished: after a jump ahead the skipped chapters count as done too.
void OnboardingChapterPill::setState(OnboardingStep current, bool accessibilityGranted, bool paused)
{
    m_current = m_step == current;
    m_done = m_step < current;
    // Chapters up to permissions are open from the start; those after it wait for the
    // accessibility grant.
    m_available = m_step <= OnboardingStep::permissions || accessibilityGranted;
    setEnabled(m_available && !m_current && !paused);
    QString name = label(m_step);
    if (m_current)
        name += QStringLiteral(", current");
    else if (m_done)
        name += QStringLiteral(", done");
    setAccessibleName(name);
    // Only the current pill has a label, so a change of chapter changes widths; the layout must
    // ask sizeHint() again.
    updateGeometry();
    update();
}

QFont OnboardingChapterPill::labelFont() const { return Kit::font(11, QFont::DemiBold); }

QSize OnboardingChapterPill::sizeHint() const
{
    // A pill that isn't current is 10 + 2 * 6 = 22 wide. The current one has 9 at each side, then
    // the gap and the label: with a label of 40.3 that is 28 + 5 + 40.3 = 73.3, rounded up to 74
    // so that the text isn't cut.
    double width = pillSymbolSize + 2 * (m_current ? 9 : 6);
    if (m_current)
        width += pillSpacing + QFontMetricsF(labelFont()).horizontalAdvance(label(m_step));
    return QSize(int(std::ceil(width)), int(pillHeight));
}

void OnboardingChapterPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so an unavailable pill dims its capsule and symbol alike.
    painter.setOpacity(opacity());
    // A layout may give more height than the capsule needs; it then stays 20 high in the middle,
    // from y = 2 in a widget 24 high.
    const QRectF bounds(0, (height() - pillHeight) / 2, width(), pillHeight);
    QColor fill = m_current ? SemanticColors::accent(palette()) : QColor(255, 255, 255, m_done ? 41 : 18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, pillHeight / 2, pillHeight / 2);
    const double x = bounds.left() + (m_current ? 9 : 6);
    Kit::drawSymbol(painter, m_done ? QStringLiteral("checkmark") : systemImage(m_step),
                    QPointF(x, bounds.center().y() - pillSymbolSize / 2), pillSymbolSize, Qt::white);
    if (m_current) {
        painter.setFont(labelFont());
        painter.setPen(Qt::white);
        // The rectangle reaches past the pill's right edge, which does no harm to left-aligned
        // text: the room for the label comes from sizeHint().
        painter.drawText(QRectF(x + pillSymbolSize + pillSpacing, bounds.top(), width(), bounds.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, label(m_step));
    }
}

// --- pause button ---

OnboardingPauseButton::OnboardingPauseButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("pauseButton"));
    setFocusPolicy(Qt::NoFocus);
    setText(QStringLiteral("Pause"));
}

namespace {

// The key that pauses, named as every other key cap names it.
QString pauseKeyLabel() { return ShortcutKeyLabels::label(OnboardingKeyboardMonitor::escapeKeyCode, std::nullopt); }

} // namespace

// The cap has 5 at the left and right of the label and 1 above and below it. sizeHint() repeats
// these sums, so change both together.
QRectF OnboardingPauseButton::keycapRect() const
{
    const QFontMetricsF metrics(pauseKeycapFont());
    const QSizeF size(metrics.horizontalAdvance(pauseKeyLabel()) + 10, metrics.height() + 2);
    return QRectF(QPointF(0, (height() - size.height()) / 2), size);
}

QSize OnboardingPauseButton::sizeHint() const
{
    const QFontMetricsF keycap(pauseKeycapFont());
    const QFontMetricsF word(Kit::font(12, QFont::Normal));
    // Room is kept for the wider of "Resume" and the present text, so the button keeps its width
    // when the word switches. The 10 is the cap's padding and the 6 the gap that paintEvent()
    // leaves before the word.
    const double width = keycap.horizontalAdvance(pauseKeyLabel()) + 10 + 6
        + std::max(word.horizontalAdvance(QStringLiteral("Resume")), word.horizontalAdvance(text()));
    return QSize(int(std::ceil(width)), int(std::ceil(std::max(keycap.height() + 2, word.height()))));
}

void OnboardingPauseButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cap = keycapRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 38));
    painter.drawPath(ContinuousCornerPath::roundedRect(cap, 4));
    painter.setPen(Qt::white);
    painter.setFont(pauseKeycapFont());
    painter.drawText(cap, Qt::AlignCenter, pauseKeyLabel());
    painter.setFont(Kit::font(12, QFont::Normal));
    painter.drawText(QRectF(cap.right() + 6, 0, width() - cap.right() - 6, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

// --- menu bar ---

OnboardingStageMenuBar::OnboardingStageMenuBar(OnboardingStageView &stage)
    : QWidget(&stage)
    , m_stage(stage)
{
    setObjectName(QStringLiteral("menuBar"));
    // The children inherit this palette; the pills look up their accent in it when they paint.
    setPalette(Kit::darkPalette());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(14);

    auto *identity = new QHBoxLayout;
    identity->setSpacing(7);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(int(iconSide), int(iconSide));
    m_icon->setPixmap(QPixmap::fromImage(applicationIcon(int(iconSide), devicePixelRatioF())));
    identity->addWidget(m_icon);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("menuBarTitle"));
    m_title->setFont(Kit::font(13, QFont::DemiBold));
    QPalette white = m_title->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(white);
    identity->addWidget(m_title);
    row->addLayout(identity);

    // The pills have a widget of their own, so sync() can hide the whole row at once and
    // rebuildPills() can refill it without touching the rest of the bar.
    m_pillRow = new QWidget(this);
    auto *pills = new QHBoxLayout(m_pillRow);
    pills->setContentsMargins(0, 0, 0, 0);
    pills->setSpacing(4);
    row->addWidget(m_pillRow);
    // The stretch takes the spare width and keeps the buttons added after it at the right edge.
    row->addStretch(1);

    m_controls = new QPushButton(this);
    m_controls->setObjectName(QStringLiteral("controlsButton"));
    m_controls->setFocusPolicy(Qt::NoFocus);
    // The stage view syncs at once when the value changes, and that sync reaches this bar and
    // changes the button's text.
    QObject::connect(m_controls, &QPushButton::clicked, this,
                     [this] { m_stage.setConfigurationControlsVisible(!m_stage.configurationControlsVisible()); });
    row->addWidget(m_controls);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setFocusPolicy(Qt::NoFocus);
    m_done->setDefault(true);
    QObject::connect(m_done, &QPushButton::clicked, this, [this] { m_stage.model().exit(true); });
    row->addWidget(m_done);
    m_pause = new OnboardingPauseButton(this);
    m_pause->setCursor(Qt::PointingHandCursor);
    QObject::connect(m_pause, &QAbstractButton::clicked, this, [this] { m_stage.model().togglePause(); });
    row->addWidget(m_pause);
}

QImage OnboardingStageMenuBar::applicationIcon(int side, qreal devicePixelRatio)
{
    // The buffer counts device pixels while the drawing below counts logical ones: side 18 at a
    // ratio of 2 gives 36 by 36 pixels, painted in coordinates from 0 to 18. The ratio has to be
    // set before the painter opens on the image.
    QImage image(QSize(side, side) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels; the corners outside the rounded plate would show them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QIcon icon = QApplication::windowIcon();
    const double inset = side * 0.16;
    // An icon that is set can still yield an empty pixmap, so the test is on the pixmap, and both
    // cases end at the drawn tile.
    const QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(QSize(side, side), devicePixelRatio);
    if (!pixmap.isNull()) {
        // The desktop's icon may be a dark glyph: on a light plate it reads on the dark stage too.
        QLinearGradient plate(0, 0, 0, side);
        plate.setColorAt(0, QColor(250, 250, 252));
        plate.setColorAt(1, QColor(222, 222, 228));
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawPath(ContinuousCornerPath::roundedRect(QRectF(0, 0, side, side), side * 0.225));
        painter.drawPixmap(QRectF(inset, inset, side - 2 * inset, side - 2 * inset), pixmap, QRectF(pixmap.rect()));
        return image;
    }
    QLinearGradient gradient(0, 0, 0, side);
    gradient.setColorAt(0, Kit::namedColor(Kit::NamedColor::indigo, true));
    gradient.setColorAt(1, Kit::namedColor(Kit::NamedColor::purple, true));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPath(ContinuousCornerPath::roundedRect(QRectF(0, 0, side, side), side * 0.225));
    painter.setBrush(QColor(255, 255, 255, 220));
    // At side 18 a cell is 5.04 wide. The tall one runs from y = 3.96 to 14.04; the two at its
    // right start at 3.96 and 9.72, each 4.28 high, so both columns end at about the same height.
    const double cell = side * 0.28;
    painter.drawRoundedRect(QRectF(side * 0.18, side * 0.22, cell, side * 0.56), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(side * 0.54, side * 0.22, cell, cell * 0.85), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(side * 0.54, side * 0.54, cell, cell * 0.85), 1.5, 1.5);
    return image;
}

QImage OnboardingStageMenuBar::icon() const { return m_icon->pixmap().toImage(); }

QString OnboardingStageMenuBar::title() const { return m_title->text(); }

// isVisibleTo() asks whether the button would show if the bar did, so the answer is right even
// before the stage is on screen.
QAbstractButton *OnboardingStageMenuBar::pauseButton() const { return m_pause->isVisibleTo(this) ? m_pause : nullptr; }

QAbstractButton *OnboardingStageMenuBar::controlsButton() const
{
    return m_controls->isVisibleTo(this) ? m_controls : nullptr;
}

QAbstractButton *OnboardingStageMenuBar::doneButton() const { return m_done->isVisibleTo(this) ? m_done : nullptr; }

// An unchanged list keeps its pills, so sync() can call this on every pass without losing a pill's
// hover or pressed state.
void OnboardingStageMenuBar::rebuildPills(const QList<OnboardingStep> &chapters)
{
    if (chapters == m_pillSteps)
        return;
    // Deleting a pill also takes it out of the row's layout and drops its connection; only the
    // lists are left to clear.
    qDeleteAll(m_pills);
    m_pills.clear();
    m_pillSteps = chapters;
    for (const auto step : chapters) {
        auto *pill = new OnboardingChapterPill(step, m_pillRow);
        QObject::connect(pill, &QAbstractButton::clicked, this, [this, step] { m_stage.model().jump(step); });
        m_pillRow->layout()->addWidget(pill);
        m_pills.append(pill);
    }
}

void OnboardingStageMenuBar::sync()
{
    auto &model = m_stage.model();
    const bool configuring = model.isConfiguring();
    const bool paused = model.isPaused.value();
    m_title->setText(configuring ? QStringLiteral("Practice desktop") : QStringLiteral("Vorazar Guide"));

    const bool showsPills = m_stage.isPrimary() && !configuring;
    // A secondary display or the practice desktop passes an empty list, which deletes the pills,
    // so pills() is empty there rather than full of hidden ones. The rebuild comes before the loop
    // below, which must reach the new pills as well.
    rebuildPills(showsPills ? model.flow.value().chapters() : QList<OnboardingStep>{});
    const bool granted = m_stage.permissions().accessibilityGranted.value();
    for (auto *pill : m_pills)
        pill->setState(model.step(), granted, paused);
    m_pillRow->setVisible(showsPills);

    m_controls->setVisible(configuring && m_stage.isPrimary());
    m_controls->setText(m_stage.configurationControlsVisible() ? QStringLiteral("Hide controls")
                                                               : QStringLiteral("Show controls"));
    m_done->setVisible(configuring);
    // There is nothing to pause on the welcome chapter or the practice desktop; the latter shows
    // Done instead.
    m_pause->setVisible(!configuring && model.step() != OnboardingStep::welcome);
    m_pause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    m_pause->updateGeometry();
    layout()->activate(); // the pills' new widths show in this frame
}

void OnboardingStageMenuBar::paintEvent(QPaintEvent *)
{
    // A dark translucent fill stands for the bar's material.
    QPainter painter(this);
    // The two fills add up: the first covers about 59 percent and the second 35 percent of what is
    // left, so some 27 percent of the backdrop shines through.
    painter.fillRect(rect(), QColor(30, 30, 34, 150));
    painter.fillRect(rect(), QColor(0, 0, 0, 89));
}

} // namespace Vorazar
