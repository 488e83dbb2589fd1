#include "App/WindowManagerPresenceNotice.h"

#include "Platform/DesktopWindowManager.h"
#include "Shared/NotificationCenter.h"
#include "Shared/UserNotice.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace Vorazar {
namespace {

using Platform::WindowManagerProbe;

// A refusal of `window`'s, in a move of its own.
PlacementRefusal refused(const QString &text, std::uint64_t window = 1) { return {text, window, QUuid::createUuid()}; }

using Refusals = QList<PlacementRefusal>;

// The display's window manager as a test sets it: whether one holds the display, whether it
// answers, and whether it may have changed.
class ScriptedWindowManager final : public Platform::DesktopWindowManager {
public:
    std::optional<WindowManagerProbe> probe = WindowManagerProbe::asked;
    bool answers = true;
    bool changed = false;
    int probes = 0;

    std::optional<Platform::WindowManagerEdgeTiling> edgeTiling() override { return std::nullopt; }
    std::optional<WindowManagerProbe> probeWindowManager() override
    {
        ++probes;
        return probe;
    }
    bool windowManagerAnswered() override { return answers; }
    bool windowManagerChanged() override { return std::exchange(changed, false); }
    void setHeard(std::function<void()> heard) override { m_heard = std::move(heard); }

    // The server's answer to the probe arrives, as the display's connection tells it.
    void answer()
    {
        answers = true;
        if (m_heard)
            m_heard();
    }

private:
    std::function<void()> m_heard;
};

// A notice on a scripted window manager, with what it tells and passes on.
struct NoticeRig {
    // A key that placed nothing, then the time the window manager has to answer: the titles
    // told meanwhile.
    QStringList notCarriedOut()
    {
        const qsizetype before = told.size();
        notice.notCarriedOut();
        scheduler.advance(WindowManagerPresenceNotice::answerSeconds);
        return told.mid(before);
    }

    ScriptedWindowManager windowManager;
    VirtualScheduler scheduler;
    NotificationCenter notifications;
    QStringList told;
    QStringList messages;
    QStringList withdrawn;
    const Subscription observing =
        notifications.observe(userNoticeNotification, [this](const Notification &notification) {
            told << notification.userInfo.value(QStringLiteral("title")).toString();
            messages << notification.userInfo.value(QStringLiteral("message")).toString();
        });
    const Subscription observingWithdrawals =
        notifications.observe(userNoticeWithdrawnNotification, [this](const Notification &notification) {
            withdrawn << notification.userInfo.value(QStringLiteral("title")).toString();
        });
    WindowManagerPresenceNotice notice{&windowManager, scheduler, notifications};
    Signal<PlacementRefusal> refusals;
    Signal<> carriedOut;
    Signal<PlacementRefusal> landedLate;
    Refusals passedOn;
    Refusals takenBack; // refusals passed on whose window landed late
    const Subscription following = [this] {
        notice.followPlacements(refusals, carriedOut, landedLate);
        return notice.unexplainedRefusals.connect([this](const PlacementRefusal &refusal) { passedOn << refusal; });
    }();
    const Subscription followingLandings =
        notice.refusalsLandedLate.connect([this](const PlacementRefusal &refusal) { takenBack << refusal; });
};

class WindowManagerPresenceNoticeTest
    : public ::testing::Test
    , protected NoticeRig {};

const QStringList none{QStringLiteral("No window manager")};
const QStringList notAnswering{QStringLiteral("Window manager not answering")};

// What the display shows at each key that placed nothing, and what that key tells. The real
// display's watch reports each way a window manager may change hands as a change.
TEST_F(WindowManagerPresenceNoticeTest, EachStateIsToldOnceUntilTheWindowManagerMayHaveChanged)
{
    struct Step {
        const char *name;
        std::optional<WindowManagerProbe> probe;
        bool answers;
        bool changedBefore;
        QStringList told;
        bool carriedOutBefore = false;
        bool answeredLateBefore = false; // the last probe's answer came after its deadline
    };
    const Step steps[] = {
        {"an answering window manager", WindowManagerProbe::asked, true, false, {}},
        {"none", WindowManagerProbe::none, true, false, none},
        {"none again", WindowManagerProbe::none, true, false, {}},
        {"unreadable", std::nullopt, true, false, {}},
        // Openbox back and killed again with no key between: its taking the selection re-arms.
        {"one came and went", WindowManagerProbe::none, true, true, none},
        {"a client holds the selection and manages nothing", WindowManagerProbe::managesNothing, true, true,
         notAnswering},
        {"still nothing managed", WindowManagerProbe::managesNothing, true, false, {}},
        {"a stopped window manager", WindowManagerProbe::asked, false, true, notAnswering},
        {"still stopped", WindowManagerProbe::asked, false, false, {}},
        {"an answering one took over", WindowManagerProbe::asked, true, true, {}},
        {"then stopped", WindowManagerProbe::asked, false, false, notAnswering},
        {"its selection's owner destroyed", WindowManagerProbe::none, true, true, none},
        {"another stopped", WindowManagerProbe::asked, false, true, notAnswering},
        {"its client gone", WindowManagerProbe::none, true, true, none},
        {"one without the selection stopped", WindowManagerProbe::asked, false, true, notAnswering},
        {"its check window destroyed", WindowManagerProbe::none, true, true, none},
        {"one stopped", WindowManagerProbe::asked, false, true, notAnswering},
        // Let go on, it placed a window; stopped again, nothing changed hands.
        {"a placement carried out between two failures", WindowManagerProbe::asked, false, false, notAnswering, true},
        {"killed after a placement, no change seen", WindowManagerProbe::none, true, false, none, true},
        {"another stopped", WindowManagerProbe::asked, false, true, notAnswering},
        // Let go on with no key between: the first probe's late answer re-arms.
        {"stopped again after it answered late", WindowManagerProbe::asked, false, false, notAnswering, false, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        windowManager.probe = step.probe;
        windowManager.answers = step.answers;
        windowManager.changed = step.changedBefore;
        if (step.carriedOutBefore)
            carriedOut.send();
        if (step.answeredLateBefore) {
            windowManager.answer();
            windowManager.answers = step.answers;
        }
        EXPECT_EQ(notCarriedOut(), step.told);
    }
    ASSERT_EQ(messages.size(), 15);
    EXPECT_TRUE(messages.front().startsWith(QStringLiteral("No window manager answers on this display")));
    EXPECT_TRUE(messages.at(12).startsWith(QStringLiteral("No window manager answers on this display")));
    EXPECT_TRUE(messages.at(2).startsWith(QStringLiteral("The window manager on this display does not answer")));
}

// A window manager that takes the display while the probe waits is not the one asked; keys while
// a probe waits ask nothing more.
TEST_F(WindowManagerPresenceNoticeTest, AProbeWaitsForItsAnswerAlone)
{
    windowManager.answers = false;
    notice.notCarriedOut();
    notice.notCarriedOut();
    EXPECT_EQ(windowManager.probes, 1);
    windowManager.changed = true;
    scheduler.advance(WindowManagerPresenceNotice::answerSeconds);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(notCarriedOut(), notAnswering);
    EXPECT_EQ(windowManager.probes, 2);
}

// A key whose placement is carried out soon asks nothing; one still waiting has the window
// manager looked at beside it, so a stopped one is told long before a slow placement gives up.
// A placement carried out while the probe waits tells that the window manager answers.
TEST_F(WindowManagerPresenceNoticeTest, AKeyStillWaitingHasTheWindowManagerLookedAt)
{
    windowManager.answers = false;
    notice.keyPressed();
    scheduler.advance(WindowManagerPresenceNotice::lookAfterSeconds / 2);
    carriedOut.send();
    scheduler.advance(WindowManagerPresenceNotice::lookAfterSeconds + WindowManagerPresenceNotice::answerSeconds);
    EXPECT_EQ(windowManager.probes, 0);
    EXPECT_TRUE(told.isEmpty());

    notice.keyPressed();
    scheduler.advance(WindowManagerPresenceNotice::lookAfterSeconds);
    EXPECT_EQ(windowManager.probes, 1);
    carriedOut.send();
    scheduler.advance(WindowManagerPresenceNotice::answerSeconds);
    EXPECT_TRUE(told.isEmpty()) << "it carried a placement out meanwhile";

    notice.keyPressed();
    scheduler.advance(WindowManagerPresenceNotice::lookAfterSeconds + WindowManagerPresenceNotice::answerSeconds);
    EXPECT_EQ(told, notAnswering) << "told while the key still waits";
    // The key gives up later: its failure and its refusal tell nothing more.
    refusals.send(refused(QStringLiteral("The window manager did not put the window there")));
    notice.notCarriedOut();
    scheduler.advance(WindowManagerPresenceNotice::answerSeconds);
    EXPECT_EQ(told, notAnswering);
    EXPECT_TRUE(passedOn.isEmpty());
}

// The window manager placed a window while a key's probe waited, then died, and the next key
// failed before the probe's end: that key has the display looked at again, and is told.
TEST_F(WindowManagerPresenceNoticeTest, AWindowManagerThatGoesWhileAProbeWaitsIsLookedAtAgain)
{
    windowManager.answers = false; // its answer is not in before the probe's end
    notice.keyPressed();
    scheduler.advance(WindowManagerPresenceNotice::lookAfterSeconds);
    carriedOut.send();
    windowManager.changed = true;
    windowManager.probe = WindowManagerProbe::none;
    refusals.send(refused(QStringLiteral("The window manager did not put the window there")));
    notice.notCarriedOut();
    scheduler.advance(WindowManagerPresenceNotice::answerSeconds);
    EXPECT_EQ(told, none);
    EXPECT_EQ(windowManager.probes, 2);
    EXPECT_TRUE(passedOn.isEmpty());
}

// A refusal looks at the window manager too (a placement refused after its frame write). The
// notice that says why is the one told: the refusal goes on to the generic note only once the
// window manager answered, as soon as its answer comes; one answering after the deadline has
// its "not answering" withdrawn and the refusal's own text passed on.
TEST_F(WindowManagerPresenceNoticeTest, ARefusalGoesOnOnlyWhereNoNoticeSaysWhy)
{
    const PlacementRefusal refusal = refused(QStringLiteral("Needs two windows"));
    struct Case {
        const char *name;
        WindowManagerProbe probe;
        std::optional<double> answerAfter; // seconds after the refusal; none: never heard
        bool answersUnheard; // answered where the platform does not tell when
        QStringList told;
        Refusals passedOn;
        QStringList withdrawn = {};
    };
    const Case cases[] = {
        {"no window manager", WindowManagerProbe::none, std::nullopt, false, none, {}},
        {"one that answers, unheard until the deadline", WindowManagerProbe::asked, std::nullopt, true, {}, {refusal}},
        {"one that answers within the second", WindowManagerProbe::asked, 0.05, false, {}, {refusal}},
        {"one that answers after the second",
         WindowManagerProbe::asked,
         1.5,
         false,
         notAnswering,
         {refusal},
         notAnswering},
        // Last: its refusal waits for an answer that never comes.
        {"a stopped one", WindowManagerProbe::asked, std::nullopt, false, notAnswering, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        passedOn.clear();
        withdrawn.clear();
        windowManager.changed = true;
        windowManager.probe = c.probe;
        windowManager.answers = c.answersUnheard;
        refusals.send(refusal);
        EXPECT_TRUE(passedOn.isEmpty()) << "not before the look ended";
        if (c.answerAfter) {
            scheduler.advance(*c.answerAfter);
            windowManager.answer();
            EXPECT_EQ(passedOn, c.passedOn) << "as the answer comes";
        }
        scheduler.advance(WindowManagerPresenceNotice::answerSeconds * 2);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(passedOn, c.passedOn);
        EXPECT_EQ(withdrawn, c.withdrawn);
    }
}

// Stopped, a key: told. Let go on, its late answer takes the note back and ends what it
// explained: a refusal after it (an Edge Snap drop, a layout picked in the panel) is told with its
// own text. Stopped again with no key between, a key: told again.
TEST_F(WindowManagerPresenceNoticeTest, ALateAnswerWithdrawsTheNoteAndEndsWhatItExplained)
{
    windowManager.answers = false;
    notice.keyPressed();
    scheduler.advance(WindowManagerPresenceNotice::lookAfterSeconds + WindowManagerPresenceNotice::answerSeconds);
    ASSERT_EQ(told, notAnswering);
    // The key gives up meanwhile: its failure is the notice's.
    refusals.send(refused(QStringLiteral("The window manager did not put the window there")));
    notice.notCarriedOut();
    scheduler.advance(WindowManagerPresenceNotice::answerSeconds);
    EXPECT_TRUE(passedOn.isEmpty());

    scheduler.advance(2);
    windowManager.answer();
    EXPECT_EQ(withdrawn, notAnswering) << "within the turn the answer came";
    const PlacementRefusal refusal = refused(QStringLiteral("Edge Snap needs two windows"));
    refusals.send(refusal);
    windowManager.answer();
    EXPECT_EQ(told, notAnswering);
    EXPECT_EQ(passedOn, Refusals{refusal});

    windowManager.answers = false;
    scheduler.advance(4);
    notice.keyPressed();
    scheduler.advance(WindowManagerPresenceNotice::lookAfterSeconds + WindowManagerPresenceNotice::answerSeconds);
    EXPECT_EQ(told, (QStringList{notAnswering.front(), notAnswering.front()}));
}

// What a refusal becomes when the answer, the key's wait and the window's landing come in each
// order: the generic note only for a refusal the window manager gave while answering, as soon as
// its answer is read, and taken back when the window lands after all.
TEST(WindowManagerPresenceNoticeOrders, EachRefusalIsToldAtOnceOnceAndOnlyWhileItHolds)
{
    const PlacementRefusal failure = refused(QStringLiteral("The window manager did not put the window there"));
    const PlacementRefusal other = refused(QStringLiteral("Needs two windows"), 2);
    // Another window refused in the same words.
    const PlacementRefusal sameWords = refused(failure.text, 3);
    const double look = WindowManagerPresenceNotice::lookAfterSeconds;
    const double deadline = WindowManagerPresenceNotice::answerSeconds;
    struct Case {
        const char *name;
        std::function<void(NoticeRig &)> run;
        Refusals passedOn; // right after the run, before any deadline
        QStringList told = {};
        Refusals takenBack = {};
        Refusals passedOnInTheEnd = passedOn;
    };
    const Case cases[] = {
        {"an answer another read took in ends the probe at once",
         [&](NoticeRig &r) {
             r.windowManager.answers = false;
             r.refusals.send(other);
             r.windowManager.answers = true; // read, and not yet told
             r.notice.notCarriedOut();
         },
         {other}},
        {"a key's failure while its wait's probe is unanswered, then an answer within the second",
         [&](NoticeRig &r) {
             r.windowManager.answers = false;
             r.notice.keyPressed();
             r.scheduler.advance(look + 0.4);
             r.refusals.send(failure);
             r.notice.notCarriedOut();
             r.scheduler.advance(0.3);
             r.windowManager.answer();
         },
         {}},
        {"the same with the key's end told before its refusal",
         [&](NoticeRig &r) {
             r.windowManager.answers = false;
             r.notice.keyPressed();
             r.scheduler.advance(look + 0.4);
             r.notice.notCarriedOut();
             r.refusals.send(failure);
             r.scheduler.advance(0.3);
             r.windowManager.answer();
         },
         {}},
        {"a key's failure after its wait's probe was answered goes on",
         [&](NoticeRig &r) {
             r.notice.keyPressed();
             r.scheduler.advance(look);
             r.windowManager.answer();
             r.scheduler.advance(0.3);
             r.refusals.send(failure);
             r.notice.notCarriedOut();
             r.windowManager.answer();
         },
         {failure}},
        {"another refusal while the key's probe waits goes on at the answer",
         [&](NoticeRig &r) {
             r.windowManager.answers = false;
             r.notice.keyPressed();
             r.scheduler.advance(0.1);
             r.refusals.send(other);
             r.scheduler.advance(0.3);
             r.windowManager.answer();
         },
         {other}},
        {"a late landing takes the generic note back",
         [&](NoticeRig &r) {
             r.refusals.send(failure);
             r.windowManager.answer();
             r.landedLate.send(failure);
         },
         {failure},
         {},
         {failure}},
        {"a refusal held for a late answer whose window landed is never told",
         [&](NoticeRig &r) {
             r.windowManager.answers = false;
             r.refusals.send(other);
             r.scheduler.advance(deadline);
             r.landedLate.send(other);
             r.scheduler.advance(1);
             r.windowManager.answer();
         },
         {},
         notAnswering},
        {"another window's landing in the same words leaves a held refusal held",
         [&](NoticeRig &r) {
             r.refusals.send(failure);
             r.windowManager.answer();
             r.windowManager.answers = false;
             r.refusals.send(sameWords);
             r.landedLate.send(failure);
             r.windowManager.answer();
         },
         {failure, sameWords},
         {},
         {failure}},
        {"another window's landing in the same words leaves a refusal kept for a late answer",
         [&](NoticeRig &r) {
             r.refusals.send(sameWords);
             r.windowManager.answer();
             r.windowManager.answers = false;
             r.refusals.send(failure);
             r.scheduler.advance(deadline);
             r.landedLate.send(sameWords);
             r.scheduler.advance(1);
             r.windowManager.answer();
         },
         {sameWords, failure},
         notAnswering,
         {sameWords}},
        {"a refusal after a late answer is told",
         [&](NoticeRig &r) {
             r.windowManager.answers = false;
             r.notice.keyPressed();
             r.scheduler.advance(look + deadline);
             r.scheduler.advance(1);
             r.windowManager.answer();
             r.refusals.send(other);
             r.windowManager.answer();
         },
         {other},
         notAnswering},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NoticeRig rig;
        c.run(rig);
        EXPECT_EQ(rig.passedOn, c.passedOn);
        rig.scheduler.advance(look + deadline * 2);
        EXPECT_EQ(rig.passedOn, c.passedOnInTheEnd);
        EXPECT_EQ(rig.told, c.told);
        EXPECT_EQ(rig.takenBack, c.takenBack);
    }
}

} // namespace
} // namespace Vorazar
