/*
 * Collects what a window service reports while a test drives it, and sets up and inspects the
 * simulated desktop around it. The first call of service() ties the recorders to the lists at the
 * end of the class; press() then performs an action and moves the scheduler on until a new report
 * lands in them. Nothing here empties those lists, so a test tells new entries from old by
 * comparing sizes. The display helpers work as a pair: change() alters the row that
 * addThreeDisplays() built, and restore() puts it back under the same ids. The others build
 * requests, compute expected frames and filter the recorded events and accessibility calls.
 */
#pragma once

#include "Core/Windows/WindowManagerServiceFixture.h"

#include "Core/Windows/ScreenGeometry.h"
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Features/Layouts/WindowLayoutDestination.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

namespace Vorazar::Testing {

// A window service whose events, reports and journal entries the test reads back.
class WindowTransitionFixture : public WindowManagerServiceFixture {
protected:
    // The arguments of one call to the size recorder, kept as they came; the bundle identifier may
    // be absent.
    struct AdoptedSize {
        QUuid transitionID;
        std::optional<QString> bundleIdentifier;
        Rect requested;
        Rect observed;
        Rect adopted;
    };

    // Only the first call installs the recorders, so a test with its own collaborators passes them
    // there, before request() or another helper calls this without any.
    WindowManagerService &service(WindowManagerService::Collaborators collaborators = {})
    {
        const bool fresh = !m_made;
        m_made = true;
        if (fresh) {
            // Has to be set before the collaborators are moved into the base call below, and
            // replaces a recorder the caller may have put there.
            collaborators.placementEnvironment.recordAdoptedApplicationSize =
                [this](const QUuid &id, const std::optional<QString> &bundle, Rect requested, Rect observed,
                       Rect adopted) {
                    adoptedSizes << AdoptedSize{id, bundle, requested, observed, adopted};
                };
        }
        WindowManagerService &s = WindowManagerServiceFixture::service(std::move(collaborators));
        if (fresh) {
            s.setDiagnosticEventHandler([this](const IssueDemoEvent &event) { events << event; });
            s.setOnTransitionCompleted([this](const WindowTransitionReport &report) { reports << report; });
        }
        return s;
    }

    // The key pressed, falling back to the immediate write; answers once its report came.
    void press(WindowManagerService &s, WindowAction action)
    {
        // Taken before the action, so that reports of earlier presses don't end the wait.
        const qsizetype before = reports.size();
        ASSERT_TRUE(s.perform(action, WindowTransitionFallbackMode::immediateAX));
        // Waits at most 400 steps of 0.01, 4 in scheduler time. A report that arrives during
        // perform() itself skips the loop.
        for (int step = 0; step < 400 && reports.size() == before; ++step)
            scheduler.advance(0.01);
        // Fails on no report and on two alike. An ASSERT leaves only this helper, so the calling
        // test runs on with the failure recorded.
        ASSERT_EQ(reports.size(), before + 1);
    }

    // Three displays in a row, 1280, 640 and 640 points wide, and what a display table does to them.
    struct ThreeDisplays {
        // The frames touch: 0 + 1280 = 1280, 1280 + 640 = 1920, and the row ends at 2560, where
        // change() puts the added display.
        static constexpr Rect leftFrame{0, 0, 1280, 800};
        static constexpr Rect middleFrame{1280, 0, 640, 800};
        static constexpr Rect rightFrame{1920, 0, 640, 800};
        std::uint32_t left = 0;
        std::uint32_t middle = 0;
        std::uint32_t right = 0;
        // Holds an id only between an addedElsewhere change and the next restore().
        std::optional<std::uint32_t> extra;
    };
    enum class DisplayChange { middleRemoved, middleReframed, addedElsewhere, leftRemoved, rightRemoved };
    static const char *name(DisplayChange change)
    {
        switch (change) {
        case DisplayChange::middleRemoved:
            return "the middle display removed";
        case DisplayChange::middleReframed:
            return "the middle display reframed";
        case DisplayChange::addedElsewhere:
            return "a display added elsewhere";
        case DisplayChange::leftRemoved:
            return "the left display removed";
        case DisplayChange::rightRemoved:
            return "the right display removed";
        }
        // Reached only by a value outside the enumeration, as each enumerator returns above.
        return "";
    }
    ThreeDisplays addThreeDisplays()
    {
        ThreeDisplays displays;
        displays.left = desktop.addDisplay({.frame = ThreeDisplays::leftFrame}).id();
        displays.middle = desktop.addDisplay({.frame = ThreeDisplays::middleFrame}).id();
        displays.right = desktop.addDisplay({.frame = ThreeDisplays::rightFrame}).id();
        return displays;
    }
    // The removals return at once; the reframing and the addition break out to the screen change
    // note at the end.
    void change(ThreeDisplays &displays, DisplayChange change)
    {
        switch (change) {
        case DisplayChange::middleRemoved:
            desktop.removeDisplay(displays.middle);
            return;
        case DisplayChange::middleReframed:
            // Only the height changes, 800 to 480, so the display still touches both neighbours.
            desktop.display(displays.middle)->config().frame = {1280, 0, 640, 480};
            break;
        case DisplayChange::addedElsewhere:
            // One id is kept: a second addition before restore() would overwrite the first, and
            // restore() would remove just the later one.
            displays.extra = desktop.addDisplay({.frame = {2560, 0, 640, 800}}).id();
            break;
        case DisplayChange::leftRemoved:
            desktop.removeDisplay(displays.left);
            return;
        case DisplayChange::rightRemoved:
            desktop.removeDisplay(displays.right);
            return;
        }
        desktop.noteScreensChanged();
    }
    // The three displays as they were, the one added gone.
    void restore(ThreeDisplays &displays)
    {
        // The exchange empties the field while handing out the id, so a second restore() doesn't
        // remove the display again.
        if (displays.extra)
            desktop.removeDisplay(*std::exchange(displays.extra, std::nullopt));
        for (const auto &[id, frame] : {std::pair(displays.left, ThreeDisplays::leftFrame),
                                        std::pair(displays.middle, ThreeDisplays::middleFrame),
                                        std::pair(displays.right, ThreeDisplays::rightFrame)}) {
            // Added back under its old id, which keeps the ids held in displays valid for the next
            // change.
            if (!desktop.display(id))
                desktop.addDisplay({.frame = frame, .id = id});
            // Needed for a display that was reframed but not removed; for one just added back it
            // repeats the same frame.
            desktop.display(id)->config().frame = frame;
        }
        // Noted once, after all three frames are in place, then the scheduler is run until idle so
        // that the test goes on with nothing pending.
        desktop.noteScreensChanged();
        scheduler.runUntilIdle();
    }

    // A frame change of the window from where it is, with a fresh transition.
    WindowManagerService::FrameTransitionRequest request(SimWindow &window, Rect target)
    {
        WindowManagerService &s = service();
        WindowManagerService::FrameTransitionRequest r;
        // Read at the time of the call: a window moved afterwards no longer matches the request.
        r.start = window.frame();
        r.target = target;
        r.element = window.handle();
        r.transition = s.beginTransition(std::nullopt);
        // Scheduler time, the clock that press() advances.
        r.requestedAt = scheduler.uptime();
        return r;
    }

    // The names of the events recorded so far, in order.
    QStringList eventNames() const
    {
        QStringList names;
        for (const IssueDemoEvent &event : events)
            names << event.name;
        return names;
    }

    // Copies in recorded order, empty if no event has the name.
    QList<IssueDemoEvent> eventsNamed(const QString &name) const
    {
        QList<IssueDemoEvent> found;
        for (const IssueDemoEvent &event : events)
            if (event.name == name)
                found << event;
        return found;
    }

    // The frame layouts fill on the main display, accessibility space.
    Rect visibleFrame()
    {
        // Built anew from the current displays on each call, so the result follows change() and
        // restore().
        const ScreenGeometry geometry(desktop.displays());
        return geometry.accessibilityRect(geometry.placementFrame(geometry.screens().value(0)));
    }

    Rect layoutFrame(WindowAction action, const Rect &from)
    {
        // The result is dereferenced unchecked, so the action must be one that has a layout frame.
        // The gap is the preference's value at this moment.
        return *WindowLayoutDestination::frame(action, from, visibleFrame(), preferences.snapGap.value());
    }

    // The position and size writes the window received, by attribute name, in order.
    QStringList frameWriteNames(const SimWindow &window) const
    {
        QStringList names;
        // Selects by kind of call and element, not by attribute: a write of another attribute to
        // this window would be listed as well.
        for (const SimCallRecord &call : desktop.accessibilityLog())
            if (call.call == SimCall::write && call.element == window.handle())
                names << call.attributes;
        return names;
    }

    // A completion that counts its calls and keeps the last value.
    struct CompletionLog {
        int calls = 0;
        // Empty until the first call, which tells "not called" from "called with false".
        std::optional<bool> value;
        // Events recorded before the first call.
        qsizetype eventsBefore = -1;
    };
    // The log is captured by reference and must outlive every call of the completion.
    WindowManagerService::ActionCompletion completion(CompletionLog &log)
    {
        return [this, &log](bool succeeded) {
            // With three events recorded, the first call stores 3 and makes calls 1; a second call
            // makes it 2 and replaces the value, but leaves the 3.
            if (log.calls++ == 0)
                log.eventsBefore = events.size();
            log.value = succeeded;
        };
    }

    QList<IssueDemoEvent> events;
    QList<WindowTransitionReport> reports;
    QList<AdoptedSize> adoptedSizes;

private:
    // Set by the first service() call and not reset, so the handlers are installed once.
    bool m_made = false;
};

} // namespace Vorazar::Testing
