#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace Vorazar {

// Marks a view as the search anchor `title`: the page can scroll to it by that name and draws its
// highlight while it is the target.
void settingsAnchor(QWidget &view, const QString &title);
// The same with a title, nothing without one.
void optionalSettingsAnchor(QWidget &view, const std::optional<QString> &title);
std::optional<QString> settingsAnchorTitle(const QWidget &view);

// The anchors of one page, found among the descendants of its root, and the current target.
class SettingsAnchorRegistry : public QObject {
public:
    explicit SettingsAnchorRegistry(QWidget &root);

    // The first anchor of that name, in creation order; null when none.
    QWidget *anchor(const QString &title) const;
    std::optional<QString> target() const { return m_target; }
    // Highlights the anchor of that name and clears every other highlight.
    void setTarget(std::optional<QString> target);

private:
    QPointer<QWidget> m_root;
    std::optional<QString> m_target;
};

} // namespace Vorazar
