/*
 * Soak test that runs the window and hot-key services against a simulated desktop for thousands of
 * random steps on virtual time. One seeded generator makes the choices, so a failure can be
 * replayed from its seed. Each step acts on the desktop, the preferences or the services;
 * callbacks from the window service meanwhile count completions and record which transitions began
 * and were reported. The invariant checks read those records, and the first failure is kept and
 * returned with the latest log lines. A final stop and drain then demands that nothing is left
 * open.
 */
#include "Preferences/PreferencesStore.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/WindowRestoreSizeMemory.h"
#include "Features/Diagnostics/WindowTransitionIdentifier.h"
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Features/Shortcuts/HotKeyService.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimHotKeys.h"
#include "Platform/Sim/SimWindow.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QMap>
#include <QSet>

#include <deque>
#include <memory>
#include <optional>
#include <random>

using namespace Vorazar;

namespace {

// The window service, the hot-key service and a Sim desktop on virtual time, driven by seeded
// random steps: window commands, hot keys, focus changes, windows opening, closing and vanishing
// mid-move, accessibility faults, display changes, switches and preference changes. After every
// step it checks the transition and restore-memory invariants; the first broken one ends the run.
class Soak {
public:
    explicit Soak(std::uint64_t seed)
        : m_seed(seed)
        , m_random(seed)
    {
        // The desktop gets its display and three applications before the services exist, so they
        // start in a populated world.
        desktop.addDisplay();
        for (int i = 0; i < 3; ++i)
            addApplication();
        service = std::make_unique<WindowManagerService>(
            preferences,
            WindowManagerService::System{desktop.accessibility(), desktop.workspace(), desktop.windowServer(),
                                         desktop.displays(), scheduler});
        // Both handlers are set before start(), so a transition cannot begin or be reported
        // unrecorded.
        service->setOnTransitionCompleted([this](const WindowTransitionReport &report) { noteReport(report); });
        service->setDiagnosticEventHandler([this](const IssueDemoEvent &event) { noteEvent(event); });
        service->start();
        // Hot keys go through the same perform() as direct commands, so their requests are
        // numbered and their completions counted too.
        hotKeys = std::make_unique<HotKeyService>(preferences, notifications, simHotKeys, scheduler,
                                                  [this](WindowAction action) { perform(action, "hot key"); });
        hotKeys->start();
    }

    // The services go first, the hot-key service before the window service its callback uses. Left
    // to member order, the completion and report records, declared after the services, would be
    // destroyed before them while callbacks could still write there. The last call drains work
    // left in the scheduler while the desktop still exists.
    ~Soak()
    {
        hotKeys.reset();
        service.reset();
        scheduler.runUntilIdle();
    }

    // Nothing when every step kept the invariants; else what broke, with the seed and the last steps.
    std::optional<QString> run(int steps)
    {
        for (m_step = 0; m_step < steps; ++m_step) {
            step();
            // Runs work that is already due without moving time, so its callbacks can still set a
            // failure that counts against this step.
            scheduler.runDue();
            // Only stopAndStart() reads this log, and it clears the log itself first; emptying it
            // here keeps it from growing over a long run.
            desktop.clearAccessibilityLog();
            if (m_failure)
                return failure();
        }
        // Reached only when all steps passed. The drain may set a failure of its own, so it is
        // checked once more.
        finish();
        if (m_failure)
            return failure();
        return std::nullopt;
    }

    int reportCount() const { return int(m_reported.size()); }
    int requestCount() const { return int(m_completions.size()); }
    // Reports by placement and animation, to see what a run exercised.
    QString outcomes() const
    {
        QStringList lines;
        for (auto it = m_outcomes.cbegin(); it != m_outcomes.cend(); ++it)
            lines << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        return lines.join(QStringLiteral(", "));
    }

private:
    // Gives 0 to bound - 1. A bound of 0 returns 0 without a division by zero and without using up
    // a random number, but 0 is no valid index into an empty container, so callers check for that
    // first.
    std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : m_random() % bound; }
    // Picks with equal chance per entry, so a repeated value weighs more: {0.0, 0.0, 0.02, 0.3}
    // gives 0 half the time. The list must not be empty.
    template <typename T>
    T pick(std::initializer_list<T> choices)
    {
        return *(choices.begin() + below(choices.size()));
    }

    // Keeps the last 50 lines, in the form "12 @3.250 cancel animations": step, uptime, action.
    // The text is filled in last so that a percent marker inside it is not replaced.
    void log(const QString &what)
    {
        m_steps.push_back(QStringLiteral("%1 @%2 %3").arg(m_step).arg(scheduler.uptime(), 0, 'f', 3).arg(what));
        if (m_steps.size() > 50)
            m_steps.pop_front();
    }

    // Keeps the first failure, since later ones may only follow from it. It does not stop
    // anything, so callbacks can call it from inside the service; run() looks at the result after
    // the step.
    void fail(const QString &what)
    {
        if (!m_failure)
            m_failure = what;
    }

    // Call only when a failure is set, since the optional is dereferenced unchecked.
    QString failure() const
    {
        QString text =
            QStringLiteral("%1\nreplay with VORAZAR_SOAK_SEED=%2; the last steps:\n").arg(*m_failure).arg(m_seed);
        for (const QString &step : m_steps)
            text += QStringLiteral("  ") + step + QLatin1Char('\n');
        return text;
    }

    // --- The world --------------------------------------------------------------------------

    void addApplication()
    {
        // The serial only grows, so a replacement never reuses the identifier of a terminated
        // application.
        SimApplication &app = desktop.addApplication(QStringLiteral("com.example.app%1").arg(++m_applicationSerial));
        m_applications.push_back(&app);
        openWindow(app);
    }

    // Built afresh on each call because windows open and close between steps. Closed windows are
    // filtered out, as an application's list may still hold them.
    QList<SimWindow *> liveWindows() const
    {
        QList<SimWindow *> windows;
        for (SimApplication *app : m_applications)
            for (SimWindow *window : app->windows())
                if (!window->isClosed())
                    windows << window;
        return windows;
    }

    // Returns null when every window is closed, which random closing can bring about; callers then
    // skip their action.
    SimWindow *anyWindow()
    {
        const auto windows = liveWindows();
        return windows.isEmpty() ? nullptr : windows[qsizetype(below(windows.size()))];
    }

    void openWindow(SimApplication &app)
    {
        SimWindowConfig config;
        config.title = QStringLiteral("Window %1").arg(++m_windowSerial);
        // x is 0 to 899, y 25 to 524, width 200 to 1099 and height 150 to 749, so a window may
        // start smaller than the 400 by 300 minimum it can draw below.
        config.frame =
            Rect(double(below(900)), double(25 + below(500)), double(200 + below(900)), double(150 + below(600)));
        // Half of the windows answer writes without delay and two in three apply them in one step.
        // The rest stretch a move over time, which lets later steps interrupt it.
        config.writeLatency = pick({0.0, 0.0, 0.02, 0.3});
        config.writeSteps = int(pick({1, 1, 3}));
        config.writeStepInterval = config.writeSteps > 1 ? 0.01 : 0;
        config.sizeIncrement = pick({Size{0, 0}, Size{7, 13}});
        config.minimumSize = pick({Size{1, 1}, Size{400, 300}});
        SimWindow &window = app.addWindow(config);
        // The new window becomes the focused one of the frontmost application, the same window
        // closeWindow() looks for while a move is running.
        app.setFocusedWindow(&window);
        desktop.activate(app);
        window.raise();
        log(QStringLiteral("open %1 in %2 at %3").arg(config.title, app.name(), toString(config.frame)));
    }

    // Each request gets the next index in m_completions, and its callback raises that count. A
    // second completion fails at once; a missing one can only be told in finish(), after
    // everything has drained.
    void perform(WindowAction action, const char *source)
    {
        const auto mode = pick({WindowTransitionFallbackMode::sampledAX, WindowTransitionFallbackMode::immediateAX,
                                WindowTransitionFallbackMode::snapDrop});
        const int request = int(m_completions.size());
        // The slot must exist before the service is called, in case the completion fires inside
        // that call. The callback keeps the index and not a reference, because the vector may move
        // its storage as later requests are added.
        m_completions.push_back(0);
        log(QStringLiteral("%1 %2 (%3), request %4")
                .arg(QLatin1String(source), rawValue(action), toString(mode))
                .arg(request));
        service->perform(action, mode, [this, request, action](bool) {
            if (++m_completions[std::size_t(request)] > 1)
                fail(
                    QStringLiteral("the completion of request %1 (%2) fired twice").arg(request).arg(rawValue(action)));
        });
    }

    // --- Steps --------------------------------------------------------------------------------

    void step()
    {
        // One roll from 0 to 99 chooses the step, and the limits below are cumulative: under 22 is
        // a 22% chance, the next branch up to 34 a further 12%. Changing one limit therefore also
        // changes the share of the branch after it.
        const auto roll = below(100);
        if (roll < 22) {
            // Half of them layouts, which move the window; the rest any command at all.
            static const auto layouts = [] {
                std::vector<WindowAction> actions;
                for (const WindowAction action : allWindowActions)
                    if (hasFixedWindowFrame(action))
                        actions.push_back(action);
                return actions;
            }();
            perform(below(2) == 0 ? layouts[below(layouts.size())] : allWindowActions[below(allWindowActions.size())],
                    "perform");
        } else if (roll < 34) {
            const auto &registrations = simHotKeys.registrations();
            if (registrations.empty()) {
                log(QStringLiteral("hot key: none registered"));
                return;
            }
            const auto &chosen = registrations[below(registrations.size())];
            simHotKeys.press(chosen.keyCode, chosen.modifiers);
        } else if (roll < 54) {
            // Most of these are shorter than the slower window writes, so the next step often
            // lands in the middle of a move. Zero only runs what is already due.
            const double seconds = pick({0.0, 0.001, 0.016, 0.05, 0.2, 0.7});
            log(QStringLiteral("advance %1 s").arg(seconds));
            scheduler.advance(seconds);
        } else if (roll < 61) {
            focusChange();
        } else if (roll < 66) {
            // Twelve live windows is the ceiling, so a long run does not keep piling them up.
            if (liveWindows().size() < 12 && !m_applications.empty())
                openWindow(*m_applications[below(m_applications.size())]);
        } else if (roll < 72) {
            closeWindow();
        } else if (roll < 73) {
            terminateApplication();
        } else if (roll < 83) {
            injectFault();
        } else if (roll < 85) {
            displayChange();
        } else if (roll < 88 || (!preferences.masterEnabled.value() && roll < 97)) {
            // Switched off now and then, and back on soon after.
            preferences.masterEnabled = !preferences.masterEnabled.value();
            log(QStringLiteral("master switch %1").arg(preferences.masterEnabled.value() ? "on" : "off"));
        } else if (roll < 91 || (!preferences.windowAnimationsEnabled.value() && roll < 97)) {
            preferences.windowAnimationsEnabled = !preferences.windowAnimationsEnabled.value();
            log(QStringLiteral("animations %1").arg(preferences.windowAnimationsEnabled.value() ? "on" : "off"));
        } else if (roll < 95) {
            preferenceChange();
        } else if (roll < 97) {
            log(QStringLiteral("cancel animations"));
            service->cancelAnimations();
        } else {
            stopAndStart();
        }
        check();
    }

    void focusChange()
    {
        SimWindow *window = anyWindow();
        if (!window)
            return;
        SimApplication &app = *window->application();
        app.setFocusedWindow(window);
        desktop.activate(app);
        window->raise();
        log(QStringLiteral("focus %1 of %2").arg(window->title(), app.name()));
    }

    void closeWindow()
    {
        // Mid-move when a run is current: the window moving is the frontmost application's focused one.
        SimWindow *window = nullptr;
        // The null check matters because the desktop may have no frontmost application; a missing
        // or closed focused window then falls back to any live one.
        if (service->isFrameAnimationActive() && desktop.frontmostApplication())
            window = desktop.frontmostApplication()->focusedWindow();
        if (!window || window->isClosed())
            window = anyWindow();
        if (!window)
            return;
        // Logged before close(), which may itself end the animation that "mid-move" reports.
        log(QStringLiteral("close %1%2").arg(window->title(), service->isFrameAnimationActive() ? " mid-move" : ""));
        SimApplication &app = *window->application();
        window->close();
        // Most applications focus another of their windows; some leave none focused.
        for (SimWindow *other : app.windows()) {
            // Each window still open has an even chance as the loop reaches it: with two others,
            // the first gets focus half the time, the second a quarter, and a quarter of the time
            // neither does.
            if (!other->isClosed() && below(2) == 0) {
                app.setFocusedWindow(other);
                break;
            }
        }
    }

    void terminateApplication()
    {
        if (m_applications.size() < 2)
            return;
        const auto index = below(m_applications.size());
        SimApplication *app = m_applications[index];
        log(QStringLiteral("terminate %1%2").arg(app->name(), service->isFrameAnimationActive() ? " mid-move" : ""));
        app->terminate();
        // Dropping the pointer keeps later steps from choosing the terminated application, and the
        // replacement holds the number of applications steady.
        m_applications.erase(m_applications.begin() + std::ptrdiff_t(index));
        addApplication();
    }

    // Cases 0, 1 and the default add a fault with a small random count. The others change the
    // window's own state, which stays that way until a later step draws the same case for the same
    // window.
    void injectFault()
    {
        SimWindow *window = anyWindow();
        if (!window)
            return;
        switch (below(6)) {
        case 0:
            window->addFault({SimCall::write, QString(), Platform::AXError::cannotComplete, int(1 + below(3))});
            log(QStringLiteral("%1: writes fail with -25204").arg(window->title()));
            break;
        case 1:
            window->addFault({SimCall::any, QString(), Platform::AXError::invalidUIElement, int(1 + below(2))});
            log(QStringLiteral("%1: calls fail with -25202").arg(window->title()));
            break;
        case 2:
            // The two flags are drawn separately, so a window may accept a new size but not a new
            // position, or the reverse.
            window->state().positionSettable = below(2) == 0;
            window->state().sizeSettable = below(2) == 0;
            log(QStringLiteral("%1: position settable %2, size settable %3")
                    .arg(window->title())
                    .arg(window->state().positionSettable)
                    .arg(window->state().sizeSettable));
            break;
        case 3:
            window->state().ignoresFrameWrites = !window->state().ignoresFrameWrites;
            log(QStringLiteral("%1: ignores writes %2").arg(window->title()).arg(window->state().ignoresFrameWrites));
            break;
        case 4:
            // 2 seconds is longer than the longest ordinary advance of 0.7, so such a write can
            // stay outstanding across several steps.
            window->state().writeLatency = pick({0.0, 0.05, 0.5, 2.0});
            log(QStringLiteral("%1: write latency %2 s").arg(window->title()).arg(window->state().writeLatency));
            break;
        default:
            window->addFault({SimCall::read, QString(), Platform::AXError::cannotComplete, int(1 + below(4))});
            log(QStringLiteral("%1: reads fail with -25204").arg(window->title()));
            break;
        }
    }

    // Keeps between one and three displays. When adding or removing is not possible at the current
    // count, the choice falls through to setting the main display.
    void displayChange()
    {
        const auto displays = desktop.displayList();
        const auto choice = below(3);
        if (choice == 0 && displays.size() < 3) {
            SimDisplayConfig config;
            // Each existing display counts as 1440 wide here, so with two present the third starts
            // at x = 2880 whatever their real widths are.
            config.frame =
                Rect(1440.0 * displays.size(), 0, pick({1440.0, 1920.0, 800.0}), pick({900.0, 1080.0, 600.0}));
            config.refreshRate = pick({60.0, 120.0, 0.0});
            desktop.addDisplay(config);
            log(QStringLiteral("add a display at %1").arg(toString(config.frame)));
        } else if (choice == 1 && displays.size() > 1) {
            const auto id = displays[qsizetype(below(displays.size()))]->id();
            desktop.removeDisplay(id);
            log(QStringLiteral("remove display %1").arg(id));
        } else if (!displays.isEmpty()) {
            const auto id = displays[qsizetype(below(displays.size()))]->id();
            desktop.setMainDisplay(id);
            log(QStringLiteral("main display %1").arg(id));
        }
    }

    void preferenceChange()
    {
        switch (below(4)) {
        case 0:
            // The choices include a negative and a very large gap, and the duration below a
            // negative one: the invariants must hold for odd preference values as well. The log
            // prints what the preference reads back.
            preferences.snapGap = pick({0.0, 8.0, 20.0, -5.0, 500.0});
            log(QStringLiteral("gap %1").arg(preferences.snapGap.value()));
            break;
        case 1:
            preferences.windowAnimationDuration = pick({0.0, 0.05, 0.18, 1.0, -1.0});
            log(QStringLiteral("duration %1").arg(preferences.windowAnimationDuration.value()));
            break;
        case 2:
            preferences.cycleSplitWidthsWithArrowShortcuts = !preferences.cycleSplitWidthsWithArrowShortcuts.value();
            log(QStringLiteral("cycle split widths %1").arg(preferences.cycleSplitWidthsWithArrowShortcuts.value()));
            break;
        default:
            preferences.preferNativeWindowTiling = !preferences.preferNativeWindowTiling.value();
            log(QStringLiteral("prefer native tiling %1").arg(preferences.preferNativeWindowTiling.value()));
            break;
        }
    }

    // No run outlives stop(): nothing current afterwards and no frame written while stopped.
    void stopAndStart()
    {
        log(QStringLiteral("stop and start the service"));
        service->stop();
        if (service->isFrameAnimationActive())
            fail(QStringLiteral("a frame animation is still current after stop()"));
        // Cleared after stop() returns, so that only writes made while the service is stopped are
        // counted.
        desktop.clearAccessibilityLog();
        // Three seconds is longer than the slowest write latency of 2, giving a leftover timer
        // time to fire and show up in the log.
        scheduler.advance(3);
        for (const SimCallRecord &call : desktop.accessibilityLog())
            if (call.call == SimCall::write)
                fail(QStringLiteral("a frame was written after stop(): %1").arg(call.attributes.join(',')));
        service->start();
    }

    // --- Invariants ---------------------------------------------------------------------------

    void noteEvent(const IssueDemoEvent &event)
    {
        // Events without a transition id, or with one that does not parse, are ignored.
        const auto text = event.details.value(QStringLiteral("transition_id"));
        if (text.isEmpty())
            return;
        // Only the first sighting is stored. Storing a later one would restart the 30-second limit
        // in check(), and adding an id already reported would leave an entry that no report
        // removes.
        if (const auto id = parseUuidText(text); id && !m_reported.contains(*id) && !m_unreported.contains(*id))
            m_unreported.insert(*id, scheduler.uptime());
    }

    // Closes the record opened by noteEvent(). The id stays in m_reported for the whole run, so a
    // second report is caught however late it comes.
    void noteReport(const WindowTransitionReport &report)
    {
        const QUuid id = report.transition.id;
        if (m_reported.contains(id))
            fail(QStringLiteral("transition %1 reported twice").arg(uuidText(id)));
        m_reported.insert(id);
        m_unreported.remove(id);
        ++m_outcomes[rawValue(report.placement) + QLatin1Char('/') + toString(report.animation)];
    }

    // Reads state only and so can run after any step. The memory limits come from the classes
    // under test, and reaching a limit exactly is allowed.
    void check()
    {
        const auto &memory = service->restoreSizes();
        if (memory.order().size() > WindowRestoreSizeMemory::maximumEntries)
            fail(QStringLiteral("the restore memory holds %1 windows").arg(memory.order().size()));
        if (memory.tombstoneCount() > WindowRestoreSizeMemory::maximumTombstones)
            fail(QStringLiteral("the restore memory holds %1 tombstones").arg(memory.tombstoneCount()));
        if (service->pendingRestoreRecordCount() > WindowManagerService::maximumPendingRestoreRecords)
            fail(QStringLiteral("%1 restore records wait for reports").arg(service->pendingRestoreRecordCount()));
        // A transition that is not the current run has no reason to stay unreported for long.
        const double now = scheduler.uptime();
        for (auto it = m_unreported.cbegin(); it != m_unreported.cend(); ++it) {
            if (service->activeTransitionID() == it.key())
                continue;
            // Measured in virtual time: a transition first seen at 100 fails once the clock is
            // past 130, unless it is still the active one.
            if (now - it.value() > 30)
                fail(QStringLiteral("transition %1 began at %2 and was never reported")
                         .arg(uuidText(it.key()))
                         .arg(it.value()));
        }
    }

    // Stopping ends every run: each begun transition has its one report, each request its one completion.
    void finish()
    {
        log(QStringLiteral("finish: stop and drain"));
        // Hot keys stop first, so no new request can reach the window service as it shuts down.
        hotKeys->stop();
        service->stop();
        // Longer than the 30 seconds check() allows; runUntilIdle() then runs whatever is due even
        // later.
        scheduler.advance(60);
        scheduler.runUntilIdle();
        // Unlike in check(), the active transition gets no exemption here, because nothing may
        // still be running.
        for (auto it = m_unreported.cbegin(); it != m_unreported.cend(); ++it)
            fail(QStringLiteral("transition %1 ended without a report").arg(uuidText(it.key())));
        for (std::size_t request = 0; request < m_completions.size(); ++request)
            if (m_completions[request] != 1)
                fail(QStringLiteral("request %1 completed %2 times").arg(request).arg(m_completions[request]));
        check();
    }

    // Kept apart from the generator, whose state moves on with each draw, so that a failure can
    // name the seed.
    std::uint64_t m_seed;
    std::mt19937_64 m_random;
    int m_step = 0;
    std::deque<QString> m_steps;
    std::optional<QString> m_failure;

    // Members are built in this order: the desktop takes the scheduler's address and the
    // preferences use the defaults and the notification center, so each must come after what it
    // uses.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SimHotKeys simHotKeys;
    // Held by pointer so the constructor can create the services after the desktop is filled, and
    // the destructor can end them in a chosen order.
    std::unique_ptr<WindowManagerService> service;
    std::unique_ptr<HotKeyService> hotKeys;

    // Plain pointers to applications the desktop created; terminateApplication() removes one when
    // its application ends.
    std::vector<SimApplication *> m_applications;
    int m_applicationSerial = 0;
    int m_windowSerial = 0;
    // Indexed by request number; each value is how often that request completed, and must be
    // exactly 1 at the end.
    std::vector<int> m_completions;
    QHash<QUuid, double> m_unreported; // seen in an event, not reported yet: first seen (uptime)
    QSet<QUuid> m_reported;
    // A sorted map, so the summary lists its outcomes in the same order on every run.
    QMap<QString, int> m_outcomes;
};

// An unset variable, or one that is not a number fitting an int, gives the fallback.
int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// VORAZAR_SOAK_STEPS sets a longer run, VORAZAR_SOAK_SEED replays one.
TEST(WindowServiceSoak, RandomStepsKeepEveryTransitionAndRestoreInvariant)
{
    const int steps = environmentNumber("VORAZAR_SOAK_STEPS", 10000);
    const auto seed = std::uint64_t(environmentNumber("VORAZAR_SOAK_SEED", 63));
    // Thousands of transitions: their log lines would drown a failure.
    QLoggingCategory::setFilterRules(QStringLiteral("*.Windowing=false"));
    QElapsedTimer clock;
    clock.start();
    Soak soak(seed);
    const auto failure = soak.run(steps);
    // The message is evaluated only when the assertion fails, so the empty optional of a good run
    // is never dereferenced.
    ASSERT_FALSE(failure) << failure->toStdString();
    const double seconds = double(clock.elapsed()) / 1000;
    // The lower bound of 1 ms avoids a division by zero when a very short run measures 0 ms.
    std::printf("soak: %d steps, %d requests, %d reports in %.2f s (%.0f steps per second)\n  %s\n", steps,
                soak.requestCount(), soak.reportCount(), seconds, steps / qMax(seconds, 0.001),
                qPrintable(soak.outcomes()));
    // Without any transition the invariants would hold trivially, so a run that reports none
    // counts as a failure.
    EXPECT_GT(soak.reportCount(), 0) << "the run never moved a window";
}

} // namespace
