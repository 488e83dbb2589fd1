#pragma once

#include "Features/Settings/Views/SettingsStyle.h"

#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace Vorazar {

// The rounded box of a group: control background, a hairline border (stronger at increased
// contrast), 16 points of padding around its rows.
class SettingsBox : public QWidget {
public:
    explicit SettingsBox(InterfaceContrast contrast, QWidget *parent = nullptr);
    QVBoxLayout &rows() const { return *m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    InterfaceContrast m_contrast;
    QVBoxLayout *m_rows;
};

// A titled box of controls inside a page. With a title alone, the group is a search anchor of it.
class SettingsGroup : public QWidget {
public:
    struct Options {
        QString header; // empty: no header
        QString footer; // empty: no footer
        std::optional<QString> anchor; // none: not an anchor
    };

    SettingsGroup(const QString &title, const SettingsEnvironment &environment, QWidget *parent = nullptr);
    SettingsGroup(Options options, const SettingsEnvironment &environment, QWidget *parent = nullptr);

    // Adds a row under the previous ones, 16 points apart.
    void addRow(QWidget *row);
    SettingsBox &box() const { return *m_box; }

private:
    SettingsBox *m_box;
};

// The strip a page pins under its scroll area: a divider, then the content in the page's column.
class SettingsInspectorBar : public QWidget {
public:
    explicit SettingsInspectorBar(QWidget *content, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Vorazar
