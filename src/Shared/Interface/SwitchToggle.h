#pragma once

#include <QAbstractButton>

namespace Vorazar {

// The on/off switch of the settings rows and the menu-bar panel: a track in the accent colour
// while on, a neutral one while off, and a round knob on the side of the state. It is a
// checkable button: a click, Space or setChecked() flips it.
class SwitchToggle : public QAbstractButton {
public:
    explicit SwitchToggle(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override;
};

} // namespace Vorazar
