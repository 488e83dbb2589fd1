/*
 * Connects the layout arithmetic to Qt's layout system. SettingsMeasuredLayout holds the items and
 * two functions, one for size and one for placement; it wraps its items as measuring callbacks,
 * hands them to those functions and rounds the results to whole pixels. Size answers are cached
 * until invalidate clears them. The widgets below each set up such a layout and add their children
 * in the order the arithmetic expects.
 */
#include "Features/Settings/Views/SettingsLayouts.h"

#include <QWidget>

#include <cmath>

namespace Vorazar {

SettingsMeasuredLayout::SettingsMeasuredLayout(SizeThatFits sizeThatFits, Place place, QWidget *parent)
    : QLayout(parent)
    , m_sizeThatFits(std::move(sizeThatFits))
    , m_place(std::move(place))
{
    setContentsMargins(0, 0, 0, 0);
}

SettingsMeasuredLayout::~SettingsMeasuredLayout()
{
    // The layout owns its items. takeAt answers null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void SettingsMeasuredLayout::addItem(QLayoutItem *item) { m_items.append(item); }

// An index out of range gives null, as Qt expects when it walks a layout's items.
QLayoutItem *SettingsMeasuredLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem *SettingsMeasuredLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int SettingsMeasuredLayout::count() const { return int(m_items.size()); }

SettingsChildMeasure SettingsMeasuredLayout::measure(QLayoutItem *item)
{
    // The callback holds the bare item pointer, so it may be used only while the item exists; here
    // callbacks are built afresh for each pass.
    return [item](std::optional<double> width) -> QSizeF {
        const QSize hint = item->sizeHint();
        if (!width)
            return QSizeF(hint);
        // Qt asks for heights in whole pixels. Rounding down, 104.5 to 104, means wrapping text is
        // not measured at more width than it was offered.
        const int w = int(std::floor(*width));
        const int height = item->hasHeightForWidth() ? item->heightForWidth(w) : hint.height();
        return QSizeF(*width, height);
    };
}

SettingsChildren SettingsMeasuredLayout::children() const
{
    SettingsChildren children;
    for (QLayoutItem *item : m_items) {
        // Items of hidden widgets count as empty, so they take neither space nor a gap.
        // setGeometry filters in the same way, which keeps indexes matched.
        if (!item->isEmpty())
            children.append(measure(item));
    }
    return children;
}

QSize SettingsMeasuredLayout::sizeHint() const
{
    if (m_sizeHint)
        return *m_sizeHint;
    const QMargins margins = contentsMargins();
    const QSizeF size = m_sizeThatFits(std::nullopt, children());
    // Rounds up so that a fractional size is not cut off, then adds the margins, which the size
    // function doesn't know about.
    m_sizeHint = QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))).grownBy(margins);
    return *m_sizeHint;
}

void SettingsMeasuredLayout::invalidate()
{
    // Both caches depend on the children's hints, so they must go before Qt asks for sizes again.
    m_sizeHint.reset();
    m_heightForWidth.reset();
    QLayout::invalidate();
}

QSize SettingsMeasuredLayout::minimumSize() const
{
    // Any width works: the layouts wrap or stack instead of demanding one.
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

bool SettingsMeasuredLayout::hasHeightForWidth() const { return true; }

int SettingsMeasuredLayout::heightForWidth(int width) const
{
    // Remembers just the last width asked for; a different width is computed anew and replaces it.
    if (m_heightForWidth && m_heightForWidth->first == width)
        return m_heightForWidth->second;
    const QMargins margins = contentsMargins();
    const double inner = width - margins.left() - margins.right();
    const int height = int(std::ceil(m_sizeThatFits(inner, children()).height())) + margins.top() + margins.bottom();
    m_heightForWidth = std::pair(width, height);
    return height;
}

Qt::Orientations SettingsMeasuredLayout::expandingDirections() const { return Qt::Horizontal; }

void SettingsMeasuredLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    QList<QLayoutItem *> visible;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            visible.append(item);
    }
    const SettingsPlacements placements = m_place(QRectF(inner), children());
    // Placement i belongs to visible item i. toAlignedRect grows a fractional rectangle outwards
    // to whole pixels, so nothing of it is lost.
    for (int i = 0; i < placements.size() && i < visible.size(); ++i)
        visible[i]->setGeometry(placements[i].toAlignedRect());
    // Children the layout does not place (a third child of a control row) get no space.
    for (int i = int(placements.size()); i < visible.size(); ++i)
        visible[i]->setGeometry(QRect(inner.topLeft(), QSize(0, 0)));
}

SettingsColumns::SettingsColumns(QWidget *leading, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = makeSettingsLayout(SettingsColumnsLayout{}, this);
    layout->addWidget(leading);
    layout->addWidget(trailing);
}

SettingsControlRow::SettingsControlRow(QWidget *label, QWidget *control, QWidget *parent)
    : SettingsControlRow(180, label, control, parent)
{
}

SettingsControlRow::SettingsControlRow(double minimumLabelWidth, QWidget *label, QWidget *control, QWidget *parent)
    : QWidget(parent)
{
    // The label must be added first: the arithmetic treats child 0 as the label and child 1 as the
    // control.
    auto *layout = makeSettingsLayout(SettingsControlRowLayout{minimumLabelWidth, 16}, this);
    layout->addWidget(label);
    layout->addWidget(control);
}

SettingsActionRow::SettingsActionRow(const QList<QWidget *> &buttons, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = makeSettingsLayout(SettingsActionLayout{}, this);
    for (QWidget *button : buttons)
        layout->addWidget(button);
}

// The base class is constructed before any member of this one, so each function carries its own
// copy of the metrics. Both copies need the same values, or the reported size and the placement
// would disagree.
SettingsTileGridLayout::SettingsTileGridLayout(int maximumColumns, double minimumTileWidth, QWidget *parent)
    : SettingsMeasuredLayout(
        [metrics = SettingsTileGridMetrics{maximumColumns, minimumTileWidth}](std::optional<double> width,
                                                                              const SettingsChildren &children) {
            return metrics.sizeThatFits(width, children);
        },
        [metrics = SettingsTileGridMetrics{maximumColumns, minimumTileWidth}](
            const QRectF &bounds, const SettingsChildren &children) { return metrics.place(bounds, children); },
        parent)
{
}

} // namespace Vorazar
