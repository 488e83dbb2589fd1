/*
 * Draws a shortcut as a row of rounded key caps sized to their text. The token list feeds
 * everything: capRects() measures each token in capFont() and lays the caps out from x = 0,
 * sizeHint() reads the end of the last one, and paintEvent() draws those rectangles with the same
 * tokens. No measurements are cached, so a new shortcut or keyboard layout only has to go through
 * relabel(), which renews the accessible name, the size and the picture.
 */
#include "Features/Layouts/Views/KeyCombinationView.h"

#include "Platform/KeyboardLayout.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {
constexpr double horizontalPadding = 4;
constexpr double verticalPadding = 2;
constexpr double captionScale = 0.83;
} // namespace

KeyCombinationView::KeyCombinationView(ShortcutDefinition shortcut, const Platform::KeyboardLayout *layout,
                                       bool isProminent, QWidget *parent)
    : QWidget(parent)
    , m_shortcut(shortcut)
    , m_layout(layout)
    , m_isProminent(isProminent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The view is the connection's context object, so Qt drops the connection when the view is
    // destroyed.
    if (layout)
        connect(layout, &Platform::KeyboardLayout::layoutChanged, this, [this] { relabel(); });
    relabel();
}

void KeyCombinationView::setShortcut(ShortcutDefinition shortcut)
{
    if (shortcut == m_shortcut)
        return;
    m_shortcut = shortcut;
    relabel();
}

void KeyCombinationView::relabel()
{
    setAccessibleName(m_shortcut.displayString(m_layout));
    updateGeometry();
    update();
}

QStringList KeyCombinationView::tokens() const { return m_shortcut.tokens(m_layout); }

QFont KeyCombinationView::capFont() const
{
    QFont result = font();
    // pointSizeF() is -1 for a font set in pixels, so that case scales the pixel size instead: 20
    // becomes 16.6, rounded to 17.
    if (result.pointSizeF() > 0)
        result.setPointSizeF(result.pointSizeF() * captionScale);
    else if (result.pixelSize() > 0)
        result.setPixelSize(std::max(1, int(std::lround(result.pixelSize() * captionScale))));
    result.setWeight(QFont::DemiBold);
    return result;
}

QList<QRectF> KeyCombinationView::capRects() const
{
    const QFontMetricsF metrics(capFont());
    const double height = std::ceil(metrics.height() + 2 * verticalPadding);
    QList<QRectF> rects;
    double x = 0;
    for (const QString &token : tokens()) {
        // A token 9 wide is raised to 17 and padded to 25, and the next cap starts at 28.
        const double width =
            std::ceil(std::max<double>(metrics.horizontalAdvance(token), minimumCapWidth) + 2 * horizontalPadding);
        rects.append(QRectF(x, 0, width, height));
        x += width + capSpacing;
    }
    return rects;
}

QSize KeyCombinationView::sizeHint() const
{
    const QList<QRectF> caps = capRects();
    if (caps.isEmpty())
        return QSize(0, 0);
    // right() leaves out the spacing after the last cap: two caps of 25 ask for 53, not 56.
    return QSize(int(std::ceil(caps.back().right())), int(std::ceil(caps.back().height())));
}

void KeyCombinationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(capFont());
    const QColor fill = m_isProminent ? SemanticColors::withOpacity(SemanticColors::accent(palette()), 0.16)
                                      : SemanticColors::quaternary(palette());
    const QStringList labels = tokens();
    const QList<QRectF> caps = capRects();
    const double top = (height() - (caps.isEmpty() ? 0 : caps.front().height())) / 2;
    for (qsizetype i = 0; i < caps.size(); ++i) {
        const QRectF cap = caps[i].translated(0, top);
        painter.fillPath(ContinuousCornerPath::roundedRect(cap, capRadius), fill);
        painter.setPen(SemanticColors::primary(palette()));
        painter.drawText(cap, Qt::AlignCenter, labels[i]);
    }
}

} // namespace Vorazar
