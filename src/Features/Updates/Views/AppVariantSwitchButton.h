#pragma once

#include "Shared/Subscription.h"

#include <QPushButton>
#include <QString>

class QAction;

namespace Vorazar {

class AppVariantCoordinatorInterface;
class IssueDemoRecorderInterface;

// The switch to the other copy: present in the development copy or once the other copy exists,
// enabled only when it exists and the issue-demo recorder is idle. As a push button (settings)
// and as a menu item (the panel's and the application menus).
class AppVariantSwitchButton final : public QPushButton {
public:
    struct Services {
        AppVariantCoordinatorInterface &variants; // whether the other copy exists; the switch
        IssueDemoRecorderInterface &recorder; // no switch while it records or is busy
    };

    struct State {
        bool present = false;
        bool enabled = false;
        QString title;

        bool operator==(const State &) const = default;
    };

    // "Return to Installed App" in the development copy, "Switch to Development App" otherwise.
    static QString title(bool isDevelopment);
    static State state(bool isDevelopment, bool hasCounterpart, bool recorderBusy, bool recorderRecording);
    static State state(const Services &services, bool isDevelopment);
    static void apply(const State &state, QAction &item);

    // Follows the recorder; its click switches through the coordinator.
    AppVariantSwitchButton(Services services, bool isDevelopment, QWidget *parent = nullptr);
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Services m_services;
    bool m_isDevelopment;
    Subscription m_recorderChanges;
};

} // namespace Vorazar
