#pragma once

#include "Features/Settings/Views/SettingsBinding.h"
#include "Shared/TaskSlot.h"

#include <QComboBox>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stop_token>

namespace Vorazar {

class Scheduler;

// How the pop-up takes keyboard focus and tells whether it holds it; tests hand in a window that
// refuses for a while.
struct PositionPopUpFocus {
    std::function<void(QWidget &)> focus;
    std::function<bool(const QWidget &)> hasFocus;

    // setFocus; held while the window is active and the button is its focus widget.
    static PositionPopUpFocus standard();
};

// The "k of N" pop-up of the island's position picker. A focus request is served once: up to 30
// tries 16 ms apart while the button is enabled and shown, then the token is reported back.
class PositionPopUpButton : public QComboBox {
public:
    static constexpr int focusAttempts = 30;

    PositionPopUpButton(Scheduler &scheduler, PositionPopUpFocus focus = PositionPopUpFocus::standard(),
                        QWidget *parent = nullptr);
    ~PositionPopUpButton() override;

    // A new token (or none) replaces the one being worked on and cancels its delivery.
    void requestFocus(std::optional<QUuid> request);
    std::function<void(QUuid)> onFocusRequestHandled;

    std::optional<QUuid> focusRequest() const { return m_focusRequest; }
    std::optional<QUuid> deliveredFocusRequest() const { return m_deliveredFocusRequest; }
    bool isDeliveringFocus() const { return m_focusDelivery.hasTask(); }
    // Where a chosen index goes; a disabled button writes nothing.
    SettingsBinding<int> position;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void scheduleFocus();
    static QCoro::Task<> deliverFocus(QPointer<PositionPopUpButton> button, QUuid request, std::stop_token token);

    Scheduler &m_scheduler;
    PositionPopUpFocus m_focus;
    std::optional<QUuid> m_focusRequest;
    std::optional<QUuid> m_deliveredFocusRequest;
    TaskSlot m_focusDelivery;
};

// What the owner hands the picker on every update.
struct SnapIslandPositionPickerInputs {
    SettingsBinding<int> position; // 0-based
    int actionsCount = 0;
    QString accessibilityLabel;
    std::optional<QUuid> focusRequest;
    std::function<void(QUuid)> onFocusRequestHandled;
    bool enabled = true;
};

// The position pop-up of the selected island layout: lists 1 to N and writes the chosen index,
// also when it is the current one. The button keeps the latest position binding.
namespace SnapIslandPositionPicker {

PositionPopUpButton *create(Scheduler &scheduler, PositionPopUpFocus focus = PositionPopUpFocus::standard(),
                            QWidget *parent = nullptr);
// Items are rebuilt only when the count changes.
void update(PositionPopUpButton &button, const SnapIslandPositionPickerInputs &inputs);

} // namespace SnapIslandPositionPicker

} // namespace Vorazar
