#pragma once

#include "Features/DockPreviews/FinderDisk.h"
#include "Shared/Subscription.h"

#include <QAbstractButton>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QTimer;

namespace Vorazar {

class FinderDiskController;

// What one disk row shows for the controller's state.
struct FinderDiskRowState {
    QString status; // "Ejecting…", "Couldn't eject. Try again." or the mount path
    bool statusIsFailure = false; // drawn orange
    bool showsSpinner = false; // in place of the eject button
    bool enabled = true; // the open and eject buttons
    QString openLabel; // the open button's accessibility label and help
    QString ejectLabel; // the eject button's accessibility label
    QString ejectHelp;
    QString spinnerLabel; // the spinner's accessibility label

    static FinderDiskRowState of(const FinderDisk &disk, const std::optional<QString> &ejectingID,
                                 const QSet<QString> &failedIDs, bool isEjecting);
    bool operator==(const FinderDiskRowState &) const = default;
};

// What the header's eject-all button shows.
struct FinderDiskHeaderState {
    QString title; // "Eject All" or "Ejecting…"
    bool showsSpinner = false;
    bool enabled = true;
    QString accessibleLabel;
    QString help;

    static FinderDiskHeaderState of(bool isEjectingAll, bool isEjecting);
    bool operator==(const FinderDiskHeaderState &) const = default;
};

class FinderDiskSpinnerClock;

// A button drawn by its owner's paint function (the rows' open and eject buttons, eject all),
// given the button's bounds in points. `rootScale` is the section's: points a logical pixel.
class FinderDiskButton final : public QAbstractButton {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &, const FinderDiskButton &, const QRectF &bounds)>;
    FinderDiskButton(Painter painter, const double &rootScale, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Painter m_painter;
    const double &m_rootScale;
};

// One disk: the open button (icon, name, status) and the eject button or a spinner.
class FinderDiskRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 60;
    static constexpr int inset = 12;
    static constexpr int controlSize = 30;

    FinderDiskRow(FinderDisk disk, const FinderDiskSpinnerClock &clock, const double &rootScale, QWidget *parent);
    void setState(const FinderDiskRowState &state);
    // Sizes and places the row's parts for the section's scale.
    void relayout();

    const FinderDisk &disk() const { return m_disk; }
    const FinderDiskRowState &state() const { return m_state; }
    FinderDiskButton &openButton() { return *m_open; }
    FinderDiskButton &ejectButton() { return *m_eject; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    FinderDisk m_disk;
    FinderDiskRowState m_state;
    const FinderDiskSpinnerClock &m_clock;
    const double &m_rootScale;
    FinderDiskButton *m_open = nullptr;
    FinderDiskButton *m_eject = nullptr;
};

// The file manager preview's disk list: a divider, a header with the number of disks and
// "Eject All", and one row a disk, three rows before the list scrolls. It draws what the
// controller publishes and hands every action to its owner; it keeps no state of its own.
class FinderDiskSection final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const FinderDisk &)> open;
        std::function<void(const FinderDisk &)> eject;
        std::function<void()> ejectAll;
    };

    FinderDiskSection(std::shared_ptr<FinderDiskController> model, Actions actions, double availableHeight,
                      QWidget *parent = nullptr);
    ~FinderDiskSection() override;

    // Points a logical pixel: the window's ratio where the preview is laid out one point a device
    // pixel, else 1. Heights, the layout and the paint are in points.
    void setRootScale(double scale);
    void setAvailableHeight(double height);
    // min(the policy's height for the listed disks, the available height), in whole points.
    int sectionHeight() const;
    QSize sizeHint() const override;

    // Reads the controller again; runs on the turn after each of its changes.
    void sync();

    QList<FinderDiskRow *> rows() const { return m_rows; }
    FinderDiskButton &ejectAllButton() { return *m_ejectAll; }
    const FinderDiskHeaderState &headerState() const { return m_headerState; }
    QScrollArea &list() { return *m_list; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChildren();
    void sizeEjectAll();
    void updateSpinnerTimer();

    std::shared_ptr<FinderDiskController> m_model;
    Actions m_actions;
    double m_availableHeight = 0;
    double m_rootScale = 1;
    QSizeF m_ejectAllSize; // in points
    Subscription m_modelSubscription;
    bool m_syncQueued = false;
    std::unique_ptr<FinderDiskSpinnerClock> m_clock;
    QTimer *m_spinnerTimer = nullptr;
    FinderDiskHeaderState m_headerState;
    FinderDiskButton *m_ejectAll = nullptr;
    QScrollArea *m_list = nullptr;
    QWidget *m_listContent = nullptr;
    QList<FinderDiskRow *> m_rows;
};

} // namespace Vorazar
