#pragma once

#include "Features/Diagnostics/AnimationLogSnapshot.h"
#include "Shared/Published.h"
#include "Shared/Signal.h"

#include <QObject>

namespace Vorazar {

class UserDefaults;
struct WindowTransitionSummary;

// The animation event log as the diagnostics section shows it: the events of the last query,
// whether one runs, its error, the two flags, when it last succeeded, and the clearing mark,
// kept in user defaults. Clearing only moves the mark: later queries start after it, in this
// launch and later ones. One refresh runs at a time. Main thread only.
class AnimationLogStore : public QObject {
public:
    using Now = std::function<QDateTime()>;

    static constexpr const char *clearedThroughKey = "animationDiagnostics.clearedThrough";
    static QString readFailureMessage(); // "Could not read the stored events. Try refreshing."

    // The mark is read from defaults now. now dates the mark and the last refresh.
    AnimationLogStore(UserDefaults &defaults, Now now, AnimationLogLoad load, QObject *parent = nullptr);

    // Sent before any published property changes.
    Signal<> objectWillChange;

    Published<QList<AnimationLogEvent>> events{{}, &objectWillChange}; // newest first
    Published<bool> isLoading{false, &objectWillChange};
    Published<std::optional<QString>> errorMessage{{}, &objectWillChange};
    Published<bool> currentLaunchOnly{false, &objectWillChange};
    Published<bool> reachedLimit{false, &objectWillChange};
    Published<std::optional<QDateTime>> lastUpdated{{}, &objectWillChange};
    Published<std::optional<QDateTime>> clearedThrough{{}, &objectWillChange};

    // Queries the log after the mark and publishes the result. Does nothing while another
    // refresh runs. A stop of the token, or a clear while the query runs, publishes nothing;
    // a failed query keeps the events and shows readFailureMessage().
    QCoro::Task<> refresh(std::stop_token token = {});
    // Moves the mark to now, stores it and empties the list.
    void clear();

    // The copy texts of every event, one per line.
    QString copyText() const;
    // Over the finished transitions among the events.
    WindowTransitionSummary summary() const;

private:
    void publish(const AnimationLogSnapshot &snapshot);

    UserDefaults &m_defaults;
    Now m_now;
    AnimationLogLoad m_load;
};

} // namespace Vorazar
