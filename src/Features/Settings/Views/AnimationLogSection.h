#pragma once

#include "Features/Diagnostics/AnimationLogSnapshot.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Shared/Subscription.h"
#include "Shared/TaskSlot.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QVBoxLayout;

namespace Vorazar {

class AnimationLogStore;
class Scheduler;
class UserDefaults;
struct AnimationLogEvent;
struct WindowTransitionSummary;

// "Window animations": what the animation event log holds, read back through its own store. A
// placement summary, the event count with Refresh, Copy All and Clear Events, the events 10 per
// page, and a footer on what the list covers. While shown it refreshes at once and then 5 s
// after each refresh ends; a copy confirms in place of the caption for 2 s after the latest copy.
class AnimationLogSection : public QWidget {
public:
    struct Environment {
        UserDefaults &defaults; // holds the clearing mark
        Scheduler &scheduler; // the waits, on its continuous clock
        // Reads the log: AnimationLogReader::loader over the application's animation log.
        AnimationLogLoad load;
        // The wall clock of the clearing mark; none: the system clock.
        std::function<QDateTime()> now = {};
        // Puts text on the clipboard, true when it is there; none: the application clipboard.
        std::function<bool(const QString &)> copy = {};
    };

    static constexpr int pageSize = 10;

    AnimationLogSection(Environment environment, const SettingsEnvironment &settings, QWidget *parent = nullptr);
    ~AnimationLogSection() override;

    // The section came into view / went out of it (shown and hidden do this on their own). The
    // store is made at the first appearance; the refresh loop runs from appearance to
    // disappearance.
    void appear();
    void disappear();
    bool isAppeared() const { return m_appeared; }

    // None before the first appearance.
    AnimationLogStore *store() const { return m_store.get(); }
    int page() const { return m_page; }
    std::optional<QString> copyFeedback() const { return m_copyFeedback; }

    // The button actions.
    void refreshNow();
    void copyAll();
    void clearEvents();
    void showPreviousPage();
    void showNextPage();
    void copySummary();
    void copyEvent(const AnimationLogEvent &event);

    static int pageCount(int eventCount);
    static int currentPage(int page, int eventCount);
    static QString eventCountText(int eventCount);
    // "<first>–<last> of <n> events · Page <p> of <pages>"
    static QString pagerText(int currentPage, int eventCount);
    // Application clipboard: cleared, set, and read back.
    static bool copyToClipboard(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void copy(const QString &text, const QString &confirmation);
    void restartFeedbackClear();
    void scheduleRender();
    void render();
    QWidget *makeSummary(const WindowTransitionSummary &summary);
    QWidget *makeCountRow();
    QWidget *makeError();
    QWidget *makeEmptyState();
    QWidget *makeEvents();
    QWidget *makeEventList(const QList<AnimationLogEvent> &visible);
    QWidget *makeEventRow(const AnimationLogEvent &event);
    QString footerText() const;

    static QCoro::Task<> refreshLoop(QPointer<AnimationLogSection> section, std::stop_token token);
    static QCoro::Task<> clearFeedbackLater(QPointer<AnimationLogSection> section, int sequence, std::stop_token token);

    Environment m_environment;
    SettingsEnvironment m_settings;
    std::unique_ptr<AnimationLogStore> m_store;
    Subscription m_storeChange;

    int m_page = 0;
    std::optional<QString> m_copyFeedback;
    int m_copySequence = 0;

    bool m_appeared = false;
    TaskSlot m_refreshLoop;
    TaskSlot m_feedbackClear;
    bool m_renderPending = false;

    // Kept across the rebuilds of each refresh.
    bool m_breakdownExpanded = false;
    QSet<QString> m_expandedEvents;
    int m_listScroll = 0;
    // The event list of the last rebuild and the ids of its rows: a refresh showing the same
    // events keeps it, so a selection in an event's details survives.
    std::unique_ptr<QWidget> m_keptList;
    QStringList m_keptListIds;

    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
};

} // namespace Vorazar
