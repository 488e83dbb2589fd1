#pragma once

#include "Features/Settings/Views/SettingsLayoutMetrics.h"

#include <QLayout>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace Vorazar {

// A QLayout whose size and placement come from one of the measured layouts. Children are asked
// for their size at a width (height for width where they have one, else their size hint's
// height); the layout has a height for width and no minimum width of its own.
class SettingsMeasuredLayout : public QLayout {
public:
    using SizeThatFits = std::function<QSizeF(std::optional<double>, const SettingsChildren &)>;
    using Place = std::function<SettingsPlacements(const QRectF &, const SettingsChildren &)>;

    SettingsMeasuredLayout(SizeThatFits sizeThatFits, Place place, QWidget *parent = nullptr);
    ~SettingsMeasuredLayout() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect &rect) override;
    // Drops the kept measurements; Qt calls it whenever a child or this layout changes.
    void invalidate() override;

    // The measurement of the visible children, in order.
    SettingsChildren children() const;
    static SettingsChildMeasure measure(QLayoutItem *item);

private:
    QList<QLayoutItem *> m_items;
    // Kept until invalidate(), as Qt's box layouts keep theirs: a page of nested measured
    // layouts asks each one many times per pass.
    mutable std::optional<QSize> m_sizeHint;
    mutable std::optional<std::pair<int, int>> m_heightForWidth; // width, height
    SizeThatFits m_sizeThatFits;
    Place m_place;
};

// Two columns that stack on a narrow page.
class SettingsColumns : public QWidget {
public:
    SettingsColumns(QWidget *leading, QWidget *trailing, QWidget *parent = nullptr);
};

// A label and its control.
class SettingsControlRow : public QWidget {
public:
    SettingsControlRow(QWidget *label, QWidget *control, QWidget *parent = nullptr);
    SettingsControlRow(double minimumLabelWidth, QWidget *label, QWidget *control, QWidget *parent = nullptr);
};

// Action buttons that wrap.
class SettingsActionRow : public QWidget {
public:
    explicit SettingsActionRow(const QList<QWidget *> &buttons, QWidget *parent = nullptr);
};

// A grid of equal-width tiles; pages add their tiles to it.
class SettingsTileGridLayout : public SettingsMeasuredLayout {
public:
    explicit SettingsTileGridLayout(int maximumColumns = 5, double minimumTileWidth = 104, QWidget *parent = nullptr);
};

// A layout driven by one of the metrics of SettingsLayoutMetrics.h.
template <typename Metrics>
SettingsMeasuredLayout *makeSettingsLayout(Metrics metrics, QWidget *parent = nullptr)
{
    return new SettingsMeasuredLayout(
        [metrics](std::optional<double> width, const SettingsChildren &children) {
            return metrics.sizeThatFits(width, children);
        },
        [metrics](const QRectF &bounds, const SettingsChildren &children) { return metrics.place(bounds, children); },
        parent);
}

} // namespace Vorazar
