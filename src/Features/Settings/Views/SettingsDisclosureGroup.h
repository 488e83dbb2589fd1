#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

namespace Vorazar {

// A label with a disclosure arrow over content that shows only while expanded. The arrow and
// the label toggle it.
class SettingsDisclosureGroup : public QWidget {
public:
    // contentSpacing: points between the label and the content.
    SettingsDisclosureGroup(QWidget *label, QWidget *content, bool expanded = false, int contentSpacing = 8,
                            QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // Called after every change of the expansion.
    void onExpandedChanged(std::function<void(bool)> callback) { m_changed = std::move(callback); }
    QToolButton &arrow() const { return *m_arrow; }
    QWidget &content() const { return *m_content; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *m_arrow;
    QWidget *m_label;
    QWidget *m_content;
    bool m_expanded = false;
    std::function<void(bool)> m_changed;
};

} // namespace Vorazar
