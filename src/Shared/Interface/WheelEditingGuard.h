#pragma once

#include <QObject>

class QWidget;

namespace Vorazar {

// A wheel over a value control (slider, spin box, combo box) under `root` scrolls what holds the
// control unless the control has keyboard focus; such controls take focus by a click or Tab, never
// by the wheel. Controls added under `root` later are covered as they are polished.
class WheelEditingGuard final : public QObject {
public:
    // The guard is a child of `root`; one per root is enough, a second does nothing more.
    static void install(QWidget &root);

    // A slider (not a scroll bar), a spin box or a combo box.
    static bool isValueControl(const QObject *object);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelEditingGuard(QWidget &root);
    void adopt(QWidget &widget);
};

} // namespace Vorazar
