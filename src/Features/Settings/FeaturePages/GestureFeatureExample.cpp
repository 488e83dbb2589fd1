/*
 * Draws a looping miniature desktop with three sample windows, and puts an explanation and a
 * motion note under it. Each tick only asks for a repaint; the paint then works out the progress
 * and the desktop width afresh and gets every window's pose from them. Show and hide events drive
 * the ticker, while a motion change switches between the running loop and the fixed end state.
 */
#include "Features/Settings/FeaturePages/GestureFeatureExample.h"

#include "Features/Layouts/Views/DisplayPreview.h"
#include "Features/Settings/FeatureDemoTimeline.h"
#include "Features/Settings/FeatureExampleGeometry.h"
#include "Features/Settings/FeatureWalkthroughContent.h"
#include "Features/Settings/FeaturePages/SettingsExampleWindow.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace Vorazar {

// Keeps no drawing state of its own: each paint reads the example it belongs to, so update() is
// enough to show a change.
class GestureFeatureExample::Area : public QWidget {
public:
    explicit Area(GestureFeatureExample &example)
        : QWidget(&example)
        , m_example(example)
    {
        setFixedHeight(int(GestureExampleGeometry::height));
        setMinimumWidth(0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The clip is set before the translation, so it covers the whole area and not just the
        // desktop: a window may cross the desktop's border but not the widget's edge.
        painter.setClipRect(rect());
        const double w = m_example.desktopWidth();
        // Centres the desktop, and everything drawn after this uses desktop coordinates. In an
        // area 500 wide, a desktop of 400 starts at 50.
        painter.translate((width() - w) / 2, 0);
        paintDesktop(painter, m_example.isShake(), m_example.progress(), w);
    }

private:
    static void paintDesktop(QPainter &painter, bool isShake, double p, double w)
    {
        const QRectF desktop(0, 0, w, GestureExampleGeometry::height);
        DisplayPreview::paintDesktop(painter, desktop);
        DisplayPreview::paintBorder(painter, desktop);

        const auto &samples = SettingsExampleWindow::samples();
        const Size windowSize = GestureExampleGeometry::windowSize;
        // Window 0 is in front: draw the others first.
        for (int index : {2, 1, 0}) {
            const auto pose = GestureExampleGeometry::pose(isShake, index, p, w);
            if (pose.opacity <= 0 || pose.scale <= 0)
                continue;
            painter.save();
            painter.setOpacity(pose.opacity);
            // The pose gives the unscaled top left corner, so the two translations make the window
            // scale about its centre. A 100 by 60 window at (20, 10) has its centre at (70, 40);
            // at scale 0.5 its corner is drawn at (45, 25).
            const QPointF centre(pose.origin.x + windowSize.width / 2, pose.origin.y + windowSize.height / 2);
            painter.translate(centre);
            painter.scale(pose.scale, pose.scale);
            painter.translate(-centre);
            SettingsExampleThumbnail::paint(
                painter, QRectF(pose.origin.x, pose.origin.y, windowSize.width, windowSize.height), samples[index]);
            painter.restore();
        }
        // Only the panel flick has this button. It comes after the windows, so it covers one that
        // reaches it.
        if (!isShake)
            paintPanelButton(painter, GestureExampleGeometry::dockLabelCenter(w));
    }

    static void paintPanelButton(QPainter &painter, Point centre)
    {
        const QString text = QStringLiteral("Notes");
        const QFontMetricsF metrics(painter.font());
        const double glyph = metrics.height();
        // The width is glyph, gap of 4, text and a padding of 8 on both sides. With a line height
        // of 16 and text 36 wide the box is 72 by 32, and the text starts 28 from its left edge.
        const QSizeF size(glyph + 4 + metrics.horizontalAdvance(text) + 16, metrics.height() + 16);
        const QRectF box(centre.x - size.width() / 2, centre.y - size.height() / 2, size.width(), size.height());
        painter.save();
        painter.fillPath(ContinuousCornerPath::roundedRect(box, 8), QColor(255, 255, 255, 170));
        painter.drawPixmap(QRectF(box.left() + 8, box.top() + 8, glyph, glyph).toRect(),
                           SymbolGlyph::draw(QStringLiteral("note.text"), int(glyph), Qt::black));
        painter.setPen(Qt::black);
        // drawText() with a point takes the baseline, hence the ascent on top of the padding.
        painter.drawText(QPointF(box.left() + 8 + glyph + 4, box.top() + 8 + metrics.ascent()), text);
        painter.restore();
    }

    GestureFeatureExample &m_example;
};

// The ticker is built before m_area is set, because the members are declared in that order. Its
// callback reads m_area when it runs, so it must not be called during construction.
GestureFeatureExample::GestureFeatureExample(bool isShake, Scheduler &scheduler, bool reduceMotion, QWidget *parent)
    : QWidget(parent)
    , m_isShake(isShake)
    , m_ticker(scheduler, [this] { m_area->update(); })
    , m_area(new Area(*this))
    , m_note(new QLabel(FeatureWalkthroughText::reduceMotionNote(), this))
{
    setObjectName(QStringLiteral("GestureFeatureExample"));
    m_area->setAccessibleName(FeatureWalkthroughText::gestureAccessibilityLabel(isShake));
    auto *explanation = new QLabel(FeatureWalkthroughText::gestureExplanation(isShake), this);
    explanation->setWordWrap(true);
    m_note->setWordWrap(true);
    SettingsColors::makeSecondary(*m_note);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(m_area);
    column->addWidget(explanation);
    column->addWidget(m_note);
    m_ticker.setReduceMotion(reduceMotion);
    m_note->setVisible(reduceMotion);
}

// The repaint is requested here so that the switch between loop and end state shows without
// waiting for a tick.
void GestureFeatureExample::setReduceMotion(bool reduceMotion)
{
    m_ticker.setReduceMotion(reduceMotion);
    m_note->setVisible(reduceMotion);
    m_area->update();
}

double GestureFeatureExample::progress() const
{
    return m_ticker.reduceMotion() ? 1.0 : FeatureDemoTimeline::progress(m_ticker.elapsed());
}

// Area is only declared in the header; the conversion to QWidget needs its full definition, so
// this cannot be inline there.
QWidget *GestureFeatureExample::area() const { return m_area; }

// Worked out from the current width at each call, so a resize needs no bookkeeping.
double GestureFeatureExample::desktopWidth() const { return GestureExampleGeometry::desktopWidth(m_area->width()); }

void GestureFeatureExample::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_ticker.show();
}

void GestureFeatureExample::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_ticker.hide();
}

} // namespace Vorazar
