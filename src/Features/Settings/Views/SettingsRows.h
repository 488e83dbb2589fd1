#pragma once

#include "Features/Settings/Views/SettingsBinding.h"
#include "Features/Settings/Views/SettingsStyle.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;

namespace Vorazar {

class SwitchToggle;

// A wrapping text in one of the text roles, optionally in the secondary colour.
QLabel *makeSettingsText(const QString &text, const QFont &font, bool secondary, QWidget *parent = nullptr);

// The thin line between two parts of a group.
QFrame *makeSettingsDivider(QWidget *parent = nullptr);

// A button of a group's row, as wide as its title and on the leading side.
QPushButton *makeSettingsLeadingButton(const QString &title);

// A label that reports clicks; it never takes focus.
class SettingsClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit SettingsClickableLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A switch row of a page: the label on the leading side (a click on it flips the switch, it
// takes no focus) and the switch on the trailing side.
class SettingsToggleRow
    : public QWidget
    , public SettingsBoundView {
public:
    SettingsToggleRow(const QString &label, SettingsBinding<bool> value, const SettingsEnvironment &environment,
                      QWidget *parent = nullptr);

    SwitchToggle &toggle() const { return *m_toggle; }
    QLabel &label() const { return *m_label; }
    void refresh() override;

private:
    SettingsBinding<bool> m_value;
    SettingsClickableLabel *m_label;
    SwitchToggle *m_toggle;
};

// A labelled value: the label in the secondary colour, the value on the trailing side.
class SettingsValueRow : public QWidget {
public:
    SettingsValueRow(const QString &label, const QString &value, const SettingsEnvironment &environment,
                     QWidget *parent = nullptr);
    QLabel &value() const { return *m_value; }

private:
    QLabel *m_value;
};

// The standard label of a setting row: optional symbol, title and optional explanation. It is a
// search anchor of its title.
class SettingsLabel : public QWidget {
public:
    SettingsLabel(const QString &title, std::optional<QString> detail, std::optional<QString> systemImage,
                  const SettingsEnvironment &environment, std::optional<QColor> tint = std::nullopt,
                  QWidget *parent = nullptr);
};

// The title and formatted value above a slider.
class SettingsSliderHeader : public QWidget {
public:
    SettingsSliderHeader(const QString &title, const QString &value, const SettingsEnvironment &environment,
                         QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const;

private:
    QLabel *m_value;
};

} // namespace Vorazar
