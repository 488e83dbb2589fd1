#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace Vorazar {

// The size a child answers when offered a width (none: its ideal width); the height is always
// left to the child.
using SettingsChildMeasure = std::function<QSizeF(std::optional<double> width)>;
using SettingsChildren = QList<SettingsChildMeasure>;

// Where a child goes: its top leading corner and the size it is proposed.
using SettingsPlacements = QList<QRectF>;

// Two columns side by side, one above the other when narrower than 2 M + H.
struct SettingsColumnsLayout {
    double minimumColumnWidth = 340;
    double horizontalSpacing = 24;
    double verticalSpacing = 24;

    bool usesColumns(double width) const;
    QSizeF sizeThatFits(std::optional<double> width, const SettingsChildren &children) const;
    SettingsPlacements place(const QRectF &bounds, const SettingsChildren &children) const;
};

// A label on the leading side and a control on the trailing side, stacked when both don't fit.
struct SettingsControlRowLayout {
    struct Sizes {
        QSizeF label;
        QSizeF control;
        bool horizontal = false;
    };

    double minimumLabelWidth = 180;
    double spacing = 16;

    Sizes sizes(double width, const SettingsChildren &children) const; // exactly two children
    QSizeF sizeThatFits(std::optional<double> width, const SettingsChildren &children) const;
    SettingsPlacements place(const QRectF &bounds, const SettingsChildren &children) const;
};

// Buttons that wrap onto further lines like text.
struct SettingsActionLayout {
    double spacing = 8;

    SettingsPlacements items(double width, const SettingsChildren &children) const;
    QSizeF sizeThatFits(std::optional<double> width, const SettingsChildren &children) const;
    SettingsPlacements place(const QRectF &bounds, const SettingsChildren &children) const;
};

// Equal-width tiles in as many columns as fit.
struct SettingsTileGridMetrics {
    int maximumColumns = 5;
    double minimumTileWidth = 104;
    static constexpr double spacing = 8;

    struct Metrics {
        int columns = 1;
        double tileWidth = 0;
        QList<double> heights; // one per row
    };

    double idealWidth() const;
    Metrics metrics(std::optional<double> width, const SettingsChildren &children) const;
    QSizeF sizeThatFits(std::optional<double> width, const SettingsChildren &children) const;
    SettingsPlacements place(const QRectF &bounds, const SettingsChildren &children) const;
};

// The tiles of a choice picker: one row when they all fit at their minimum width, else a column
// of full-width tiles.
struct SettingsChoicesLayout {
    double minimumChoiceWidth = 96;
    double spacing = 8;

    bool usesRow(double width, int count) const;
    QList<QSizeF> sizes(double width, const SettingsChildren &children) const;
    QSizeF sizeThatFits(std::optional<double> width, const SettingsChildren &children) const;
    SettingsPlacements place(const QRectF &bounds, const SettingsChildren &children) const;
};

// The column of a settings page: at most `maximumWidth` wide, inset by the padding, centred.
struct SettingsPageColumnLayout {
    double maximumWidth = 1100;
    double horizontalPadding = 24;
    double verticalPadding = 24;

    QSizeF sizeThatFits(std::optional<double> width, const SettingsChildren &children) const;
    SettingsPlacements place(const QRectF &bounds, const SettingsChildren &children) const;
};

} // namespace Vorazar
