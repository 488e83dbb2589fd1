#pragma once

#include "Features/Settings/SettingKeyPath.h"
#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/Settings/Views/SettingsStyle.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QPushButton;

namespace Vorazar {

struct FeatureOption;
class PreferencesStore;
class SettingsChoiceTile;

// One tile of a choice picker. Its value is its identity; a detail, even an empty one, widens the
// tiles.
struct SettingsChoice {
    QVariant value;
    QString title;
    std::optional<QString> detail;
};

// A titled group of selectable tiles over a caller's value, with an optional "Reset" and full
// keyboard use: arrows move the selection round, Space and Return select. A search anchor of its
// title.
class SettingsChoicePicker
    : public QWidget
    , public SettingsBoundView {
public:
    struct Options {
        QString title;
        std::optional<QString> detail;
        std::optional<QVariant> defaultSelection;
        std::function<void()> onRestore; // none: no "Reset"
    };

    SettingsChoicePicker(Options options, SettingsBinding<QVariant> selection, QList<SettingsChoice> choices,
                         const SettingsEnvironment &environment, QWidget *parent = nullptr);

    // max(96, or 160 when any choice has a detail, widest title + 48) in the measuring font.
    static double minimumChoiceWidth(const QList<SettingsChoice> &choices, const QFont &font);
    double minimumChoiceWidth() const;

    int count() const { return int(m_tiles.size()); }
    QWidget *tile(int index) const;
    int hoveredIndex() const { return m_hovered; }
    // Null without onRestore.
    QPushButton *resetButton() const { return m_reset; }

    void refresh() override;

    // Used by the tiles.
    void select(int index);
    bool handleKey(int index, QKeyEvent &event);
    void setHovered(int index);
    bool isSelected(int index) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    int indexOf(const QVariant &value) const;

    Options m_options;
    SettingsBinding<QVariant> m_selection;
    QList<SettingsChoice> m_choices;
    InterfaceContrast m_contrast;
    double m_minimumChoiceWidth = 96;
    QList<SettingsChoiceTile *> m_tiles;
    QPushButton *m_reset = nullptr;
    int m_hovered = -1;
};

// The picker of one Boolean feature option, restoring its registered default.
class FeatureOptionPicker : public SettingsChoicePicker {
public:
    FeatureOptionPicker(const FeatureOption &option, PreferencesStore &preferences,
                        const SettingsEnvironment &environment, QWidget *parent = nullptr);
};

} // namespace Vorazar
