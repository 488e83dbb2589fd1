#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Shared/Interface/InterfaceContrast.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace Vorazar {

// One choice tile of the zone editor: the glyphs of its segments over its title. A click, Space
// or Return saves it; arrows along its axis step its preview; hovering previews the segment under
// the pointer. It keeps only the hovered segment: the editor hands it every other value.
class SnapAssignmentChoice : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 7;
    static constexpr double padding = 12;
    static constexpr double glyphRowHeight = 24;
    static constexpr double glyphMaximumWidth = 40;
    static constexpr double spacing = 4;
    static constexpr double titleMinimumHeight = 32;
    static constexpr double checkmarkSize = 10;
    static constexpr double outsidePreviewOpacity = 0.45;

    struct Values {
        QString title;
        QList<WindowAction> actions;
        bool isSelected = false;
        QString identifier;
        QString scrollIdentifier;
        std::optional<WindowAction> previewAction;
        Qt::Orientation segmentAxis = Qt::Vertical;
        InterfaceContrast contrast;
    };

    struct Actions {
        std::function<void()> select;
        std::function<void(int)> movePreview;
        std::function<void(std::optional<WindowAction>)> hoverPreview;
        // Keyboard focus came (true) or left the editor's tiles (false).
        std::function<void(bool)> focusChanged;
    };

    SnapAssignmentChoice(Values values, Actions actions, QWidget *parent = nullptr);

    const Values &values() const { return m_values; }
    void setValues(Values values);
    // Calls nothing more (its editor is going away).
    void clearActions() { m_actions = {}; }
    std::optional<int> hoveredSegment() const { return m_hoveredSegment; }

    // Full opacity for the previewed glyph, or for every glyph without a preview.
    double glyphOpacity(WindowAction action) const;
    QString helpText() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QFont titleFont() const;
    QRectF titleRect(double width) const;
    void refreshDescription();

    Values m_values;
    Actions m_actions;
    std::optional<int> m_hoveredSegment;
    bool m_pressed = false;
};

} // namespace Vorazar
