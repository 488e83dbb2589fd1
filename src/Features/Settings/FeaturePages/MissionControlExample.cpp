/*
 * Plays a small scene of three window cards, a moving pointer and a key cap, with a legend of
 * shortcuts below. The ticker's elapsed time is turned into a frame that decides pointer, opacity,
 * key state and caption, and the picture paints that frame from scratch. The shortcuts come from
 * the preferences; a copy is kept here, which both the legend and the key cap read. A change of
 * the shortcuts or of the keyboard layout rewrites the legend and repaints the picture.
 */
#include "Features/Settings/FeaturePages/MissionControlExample.h"

#include "Features/Settings/FeatureExampleGeometry.h"
#include "Features/Settings/FeatureWalkthroughContent.h"
#include "Features/Settings/FeaturePages/SettingsExampleWindow.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Platform/KeyboardLayout.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace Vorazar {

// Stores nothing but the example it belongs to. The painting helpers are static and get the frame,
// width and key text as arguments, so one paint depends on those values alone.
class MissionControlExample::Picture : public QWidget {
public:
    explicit Picture(MissionControlExample &example)
        : QWidget(&example)
        , m_example(example)
    {
        setFixedHeight(int(MissionControlExampleGeometry::height));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintScene(painter, m_example.frame(), width(), m_example.keyCapText(), palette());
    }

private:
    static void paintScene(QPainter &painter, const MissionControlDemoFrame &f, double w, const QString &keyCap,
                           const QPalette &palette)
    {
        const double h = MissionControlExampleGeometry::height;
        const QRectF bounds(0, 0, w, h);
        // This clip stays in force for the whole scene and gives the bar and the cards the same
        // rounded outline as the background. Later steps paint over earlier ones, so the pointer
        // and the key area have to come after the cards.
        painter.setClipPath(ContinuousCornerPath::roundedRect(bounds, 12));
        // The colours are translucent, so whatever lies behind the picture tints the scene.
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
        gradient.setColorAt(0, QColor::fromRgbF(0.29, 0.0, 0.51, 0.65));
        gradient.setColorAt(0.5, QColor::fromRgbF(0.0, 0.48, 1.0, 0.3));
        gradient.setColorAt(1, QColor::fromRgbF(0.19, 0.69, 0.78, 0.25));
        painter.fillRect(bounds, gradient);

        paintSpacesBar(painter, w);

        const MissionControlSceneMetrics metrics(w);
        const auto &samples = SettingsExampleWindow::samples();
        // Derived once, before the loop sets any font, so the factor of 0.83 is applied a single
        // time.
        const QFont caption = scaledFont(painter.font(), 0.83, QFont::Normal);
        for (int i = 0; i < 3; ++i) {
            const Point centre = metrics.cardCenter(i);
            painter.save();
            painter.setOpacity(MissionControlExampleGeometry::cardOpacity(i, f.quitsApp, f.windowOpacity));
            const double scale = MissionControlExampleGeometry::cardScale(i, f.quitsApp, f.windowOpacity);
            // Moves the origin to the card's centre, so the scaling shrinks card and title
            // together towards that point. All coordinates up to restore() are relative to it.
            painter.translate(centre.x, centre.y);
            painter.scale(scale, scale);
            const double labelHeight = QFontMetricsF(caption).height();
            // Card, gap of 8 and title are centred as one block. With a card 80 high and a title
            // 12 high the total is 100: the card runs from -50 to 30 and the title from 38 to 50.
            const double total = metrics.cardHeight + 8 + labelHeight;
            const QRectF card(-metrics.cardWidth / 2, -total / 2, metrics.cardWidth, metrics.cardHeight);
            // In a very narrow picture the card width may not be positive; then the card is left
            // out and only its title is drawn.
            if (card.width() > 0) {
                ContinuousCornerPath::paintShadow(painter, card, 8, QColor::fromRgbF(0, 0, 0, 0.22f), 8, QPointF(0, 4));
                SettingsExampleThumbnail::paint(painter, card, samples[i]);
                // The ring marks the first card once the pointer has fully arrived: at a progress
                // of 0.99 it is still missing.
                if (i == 0 && f.pointerProgress == 1)
                    painter.strokePath(ContinuousCornerPath::roundedBorder(card, 8, 3), QPen(Qt::white, 3));
            }
            painter.setFont(caption);
            painter.setPen(Qt::white);
            // The text box is as wide as the picture and centred on the card, so a title may be
            // wider than its card.
            painter.drawText(QRectF(-w / 2, card.bottom() + 8, w, labelHeight), Qt::AlignHCenter, samples[i].title);
            painter.restore();
        }

        const Point pointer = metrics.pointerCenter(f.pointerProgress);
        // Half of 25 is taken off on both axes, which puts the middle of the symbol on the
        // pointer's position, not its tip.
        painter.drawPixmap(QRectF(pointer.x - 12.5, pointer.y - 12.5, 25, 25).toRect(),
                           SymbolGlyph::draw(QStringLiteral("cursorarrow"), 25, Qt::white));

        paintKeyArea(painter, f, w, keyCap, palette);
    }

    static void paintSpacesBar(QPainter &painter, double w)
    {
        painter.fillRect(QRectF(0, 0, w, 50), QColor(0, 0, 0, 71));
        const QFont font = scaledFont(painter.font(), 0.83, QFont::Medium);
        const QFontMetricsF metrics(font);
        const QString first = QStringLiteral("Desktop 1");
        const QString second = QStringLiteral("Desktop 2");
        // The pill adds 18 at each side and 7 above and below its text. With texts 60 and 62 wide
        // in a picture of 400, the pill is 96 and the row 176 wide; the row starts at 112, the
        // pill ends at 208 and the second name starts at 226.
        const QSizeF pill(metrics.horizontalAdvance(first) + 36, metrics.height() + 14);
        const double rowWidth = pill.width() + 18 + metrics.horizontalAdvance(second);
        const double left = (w - rowWidth) / 2;
        // 25 is the middle of the bar, which is 50 high.
        const QRectF pillRect(left, 25 - pill.height() / 2, pill.width(), pill.height());
        painter.save();
        painter.setFont(font);
        painter.fillPath(ContinuousCornerPath::roundedRect(pillRect, 6), QColor(255, 255, 255, 41));
        painter.setPen(Qt::white);
        painter.drawText(pillRect, Qt::AlignCenter, first);
        painter.setPen(QColor(255, 255, 255, 153));
        painter.drawText(QRectF(pillRect.right() + 18, 0, metrics.horizontalAdvance(second) + 2, 50),
                         Qt::AlignVCenter | Qt::AlignLeft, second);
        painter.restore();
    }

    static void paintKeyArea(QPainter &painter, const MissionControlDemoFrame &f, double w, const QString &keyCap,
                             const QPalette &palette)
    {
        painter.save();
        const QFont keyFont = scaledFont(painter.font(), 1.5, QFont::DemiBold);
        const QFontMetricsF keyMetrics(keyFont);
        // The cap grows with its text, 14 at each side and 5 above and below: text of 40 by 24
        // gives a cap of 68 by 34. The caption hangs on the cap's lower edge, so a taller key font
        // pushes it down.
        const QSizeF cap(keyMetrics.horizontalAdvance(keyCap) + 28, keyMetrics.height() + 10);
        const QRectF capRect((w - cap.width()) / 2, MissionControlExampleGeometry::keyAreaTop, cap.width(),
                             cap.height());
        painter.fillPath(ContinuousCornerPath::roundedRect(capRect, 8),
                         f.keyIsPressed ? SettingsColors::accent(palette) : QColor(0, 0, 0, 89));
        painter.setFont(keyFont);
        painter.setPen(Qt::white);
        painter.drawText(capRect, Qt::AlignCenter, keyCap);
        const QFont captionFont = scaledFont(painter.font(), 0.92, QFont::Medium);
        painter.setFont(captionFont);
        painter.drawText(QRectF(0, capRect.bottom() + 7, w, QFontMetricsF(captionFont).height()), Qt::AlignHCenter,
                         f.caption);
        painter.restore();
    }

    MissionControlExample &m_example;
};

// The ticker's callback looks up m_picture when it runs, and m_picture is set after the ticker, so
// no tick may come before the constructor body.
MissionControlExample::MissionControlExample(PreferencesStore &preferences, Scheduler &scheduler, bool reduceMotion,
                                             const Platform::KeyboardLayout *keyboardLayout, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_keyboardLayout(keyboardLayout)
    , m_ticker(scheduler, [this] { m_picture->update(); })
    , m_picture(new Picture(*this))
    , m_note(new QLabel(FeatureWalkthroughText::reduceMotionNote(), this))
{
    setObjectName(QStringLiteral("MissionControlExample"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(m_picture);
    auto *legend = new QHBoxLayout;
    legend->setSpacing(24);
    for (const auto &line : missionControlLegend()) {
        auto *icon = new QLabel(this);
        icon->setPixmap(SymbolGlyph::icon(line.symbol, palette().color(QPalette::Text)).pixmap(16, 16));
        auto *text = new QLabel(this);
        auto *item = new QHBoxLayout;
        item->setSpacing(4);
        item->addWidget(icon);
        item->addWidget(text);
        legend->addLayout(item);
        // The labels stay empty here; refreshShortcuts() fills them by position, so they must keep
        // the order of missionControlLegend().
        m_legend.append(text);
    }
    legend->addStretch();
    column->addLayout(legend);
    m_note->setWordWrap(true);
    SettingsColors::makeSecondary(*m_note);
    column->addWidget(m_note);
    m_ticker.setReduceMotion(reduceMotion);
    m_note->setVisible(reduceMotion);

    // Subscribers hear of a change before the store holds it: keep the value they are given.
    m_shortcuts = m_preferences.commandShortcuts.subscribe([this](const CommandShortcuts &shortcuts) {
        // The copy is needed later, when a repaint or a layout change asks for the labels without
        // a new value at hand. The subscription comes after the legend and the picture are built
        // because its callback writes to both.
        m_commandShortcuts = shortcuts;
        refreshShortcuts();
    });
    // The layout may be null; then there is nothing to follow. With this object as the
    // connection's context, the connection ends when the example is destroyed.
    if (m_keyboardLayout)
        connect(m_keyboardLayout, &Platform::KeyboardLayout::layoutChanged, this, [this] { refreshShortcuts(); });
}

void MissionControlExample::setReduceMotion(bool reduceMotion)
{
    m_ticker.setReduceMotion(reduceMotion);
    m_note->setVisible(reduceMotion);
    m_picture->update();
}

MissionControlDemoFrame MissionControlExample::frame() const
{
    // With reduced motion the scene stands still at 1.8 on the loop's time scale, so repeated
    // paints give the same frame.
    return MissionControlDemoFrame(m_ticker.reduceMotion() ? 1.8 : m_ticker.elapsed());
}

QString MissionControlExample::keyCapText() const
{
    // The command depends on the frame, so the key cap can change during the loop. It is looked up
    // at each paint from the kept copy.
    return exampleShortcutLabel(m_commandShortcuts, missionControlKeyCapCommand(frame().quitsApp), m_keyboardLayout);
}

QStringList MissionControlExample::legendTexts() const
{
    QStringList texts;
    for (const QLabel *label : m_legend)
        texts << label->text();
    return texts;
}

QWidget *MissionControlExample::picture() const { return m_picture; }

void MissionControlExample::refreshShortcuts()
{
    const auto lines = missionControlLegend();
    // Stops at the shorter of the two lists, so a difference in length cannot run past either.
    for (qsizetype i = 0; i < lines.size() && i < m_legend.size(); ++i)
        m_legend[i]->setText(lines[i].text(m_commandShortcuts, m_keyboardLayout));
    // The key cap is painted, not a label, so it takes up the new shortcut only through a repaint.
    m_picture->update();
}

// This handler and hideEvent() are the only places that tell the ticker whether the example is on
// show.
void MissionControlExample::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_ticker.show();
}

void MissionControlExample::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_ticker.hide();
}

} // namespace Vorazar
