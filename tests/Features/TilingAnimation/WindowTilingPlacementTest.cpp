/*
 * Runs WindowTilingPlacement over scripted windows on a virtual clock and checks the count it
 * returns, the callbacks it makes and their order. The fixture turns destinations, optional source
 * frames and its own fields into the geometry and closures of a run; the closures find a window by
 * its index and record what happens to it. run() then moves the clock on and gives back the count,
 * or nothing if the run is still waiting. Windows, fields and records outlive a run, so a test
 * that runs again has to clear what it will compare.
 */
#include "Features/TilingAnimation/TilingTestDisplay.h"
#include "Features/TilingAnimation/WindowTilingPlacement.h"
#include "ScriptedTilingWindow.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

using Attribute = WindowAccessibilityAttribute;
using Platform::AXError;

using TilingTest::display;
// The halves of a 1000 by 800 area, meeting at x = 500. The expected frames below are worked out
// from these numbers.
const Rect leftTile{0, 0, 500, 800};
const Rect rightTile{500, 0, 500, 800};

// What one didFinish call reported. A missing frame goes with a window whose settle reads all
// failed.
struct Finish {
    qsizetype index;
    std::optional<Rect> frame;
    bool verified;
    std::optional<WindowAccessibilityWriteErrors> errors;

    bool operator==(const Finish &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Finish. A window that could not be read prints as "0 none 0 -".
void PrintTo(const Finish &f, std::ostream *os)
{
    *os << f.index << " " << (f.frame ? toString(*f.frame).toStdString() : "none") << " " << f.verified << " "
        << (f.errors ? QStringLiteral("%1/%2").arg(f.errors->position).arg(f.errors->size).toStdString() : "-");
}

// Windows scripted one by one; every callback is logged in order.
class PlacementFixture : public testing::Test {
protected:
    ScriptedTilingWindow &add(Rect frame)
    {
        // The returned reference is good until the next add, since growing the list may move its
        // elements. Tests therefore script the window in the same statement.
        windows.append(ScriptedTilingWindow{&scheduler, frame});
        return windows.last();
    }

    // Fills *out in one step when the task ends, so an empty *out means the run has not finished.
    static QCoro::Task<> into(QCoro::Task<int> task, std::optional<int> *out) { *out = co_await std::move(task); }

    std::optional<int> run(QList<Rect> destinations, bool preflight = false)
    {
        WindowTilingPlacement::RunGeometry geometry;
        geometry.destinations = std::move(destinations);
        geometry.displayFrame = display;
        // With these frames the run goes straight to submitting; without them it reads each window
        // first.
        if (preflight) {
            QList<std::optional<Rect>> sources;
            for (const auto &w : windows)
                sources << w.frame;
            geometry.preflightSources = sources;
        }
        // Replaces the list above even when it is empty itself, which is how a test gives fewer
        // sources than destinations.
        if (preflightOverride)
            geometry.preflightSources = preflightOverride;
        WindowTilingPlacement::RunClosures c;
        // Looks up the field at each call, so a test can change the check between runs. An unset
        // check counts as current.
        c.isCurrent = [this] { return isCurrent ? isCurrent() : true; };
        c.ledger = ledger;
        c.move = move;
        // Elements are numbered from 1, so the ledger entry of windows[0] is found under
        // AXElement{1}.
        c.window = [](qsizetype i) { return Platform::AXElement{std::uint64_t(i) + 1}; };
        c.verifyResizeBeforePosition = [] { return false; };
        c.read = [this](qsizetype i) {
            log << QStringLiteral("read %1").arg(i);
            return windows[i].read();
        };
        // Writes are counted, not logged: placing one window can take several, and the expected
        // logs would otherwise depend on that number.
        c.write = [this](qsizetype i, Attribute a) {
            ++writeCount;
            return windows[i].write(a);
        };
        c.didSubmit = [this](qsizetype i, Rect) { log << QStringLiteral("submit %1").arg(i); };
        c.didSettleWrites = [this] { log << QStringLiteral("settle"); };
        c.didObserve = [this](qsizetype i, Rect) {
            ++observeCount;
            (void)i;
        };
        c.willCorrect = [this](qsizetype i, Rect, Rect to) {
            log << QStringLiteral("correct %1").arg(i);
            correctionTargets << to;
        };
        c.recoverUnverifiedResize = [](qsizetype, Rect, std::optional<Rect>) { return false; };
        // Left unset when rounds is false, so the run also meets the case of having nobody to ask,
        // as opposed to an answer of nothing.
        if (rounds)
            c.roundedSize = [this](qsizetype i, Size requested) { return roundedSize(i, requested); };
        c.didFinish = [this](qsizetype i, std::optional<Rect> frame, bool verified,
                             std::optional<WindowAccessibilityWriteErrors> errors) {
            log << QStringLiteral("finish %1").arg(i);
            finishes << Finish{i, frame, verified, errors};
        };
        std::optional<int> result;
        start = scheduler.now();
        auto task =
            into(WindowTilingPlacement::run(scheduler, std::move(geometry), std::move(c), stop.get_token()), &result);
        // The task started when it was made and gets past its waits only as this clock moves. The
        // clock ends 5 seconds on even if nothing was waiting.
        scheduler.advance(5);
        return result;
    }

    // A window with size steps tells its rounding; one without tells nothing.
    QCoro::Task<std::optional<Size>> roundedSize(qsizetype i, Size requested)
    {
        ++roundingAsked;
        if (windows[i].step > 0)
            co_return windows[i].applied(requested);
        co_return std::nullopt;
    }

    // The windows are given a pointer to this clock, so it is declared before them and destroyed
    // after them.
    VirtualScheduler scheduler;
    bool rounds = true; // off: no window tells its rounding
    std::shared_ptr<WindowFrameWriteLedger> ledger = std::make_shared<WindowFrameWriteLedger>();
    QUuid move = QUuid::createUuid();
    int roundingAsked = 0;
    // A requested stop cannot be taken back, so the run that is stopped has to be the last one in
    // its test.
    std::stop_source stop;
    QList<ScriptedTilingWindow> windows;
    std::optional<QList<std::optional<Rect>>> preflightOverride;
    std::function<bool()> isCurrent;
    QStringList log;
    QList<Finish> finishes;
    QList<Rect> correctionTargets;
    int writeCount = 0;
    int observeCount = 0;
    double start = 0;
};

TEST_F(PlacementFixture, EmptyOrMismatchedInputDoesNothing)
{
    EXPECT_EQ(run({}), 0);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(scheduler.now(), start + 5);

    add({0, 0, 100, 100});
    // A list with no entries against one destination. An unset list would not be a mismatch: the
    // run would read the frame itself.
    preflightOverride = QList<std::optional<Rect>>{};
    EXPECT_EQ(run({leftTile}), 0);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(writeCount, 0);
}

TEST_F(PlacementFixture, PlacesEveryReadableWindowAndSkipsTheUnreadable)
{
    add({100, 100, 300, 300});
    add({0, 0, 100, 100}).neverReadable = true;
    add({200, 200, 300, 300});
    EXPECT_EQ(run({leftTile, rightTile, {0, 0, 1000, 400}}), 2);
    EXPECT_EQ(windows[0].frame, leftTile);
    EXPECT_TRUE(windows[1].writes.isEmpty());
    // Reads come first for all three windows, then the submissions, then one settle. After that
    // each window is read and finished before the next. The skipped window leaves a gap in the
    // numbers: the last one is still 2.
    EXPECT_EQ(log,
              (QStringList{"read 0", "read 1", "read 2", "submit 0", "submit 2", "settle", "read 0", "finish 0",
                           "read 2", "finish 2"}));
    EXPECT_EQ(finishes[0], (Finish{0, leftTile, true, std::nullopt}));
}

// Whether or not the windows tell their rounding, every tile asked is noted for the move.
TEST_F(PlacementFixture, EveryTileAskedIsNotedForTheMoveWithOrWithoutRounding)
{
    for (const bool withRounding : {true, false}) {
        SCOPED_TRACE(withRounding);
        windows.clear();
        // A fresh ledger for each pass, because the move stays the same and notes from the first
        // pass would satisfy the second.
        ledger = std::make_shared<WindowFrameWriteLedger>();
        rounds = withRounding;
        add({100, 100, 300, 300});
        add({200, 200, 300, 300});
        EXPECT_EQ(run({leftTile, rightTile}), 2);
        EXPECT_EQ(ledger->asked(move, Platform::AXElement{1}).frames.value(0), leftTile);
        EXPECT_EQ(ledger->asked(move, Platform::AXElement{2}).frames.value(0), rightTile);
    }
}

TEST_F(PlacementFixture, SettleOutcomesPerWindow)
{
    struct Case {
        const char *name;
        std::function<void(ScriptedTilingWindow &)> script;
        Rect source;
        Rect destination;
        int expected;
        Finish finish;
        // A full attempt costs five writes and one read. A window that ignores writes gets the
        // first attempt and four corrections: 25 writes and 5 reads. A failing write ends the
        // attempt at 1.
        int writes;
        int reads;
        int corrections;
    };
    // Steps of 7 turn 500 by 800 into 497 by 798, which is 3 and 2 short and passes within 4
    // points. Steps of 12 give 492 by 792, 8 short both ways, which passes because the window told
    // that rounding.
    const Case cases[] = {
        {"already in place: no write",
         [](ScriptedTilingWindow &) {},
         leftTile,
         leftTile,
         1,
         {0, leftTile, true, std::nullopt},
         0,
         1,
         0},
        {"writes failed yet within 4 points",
         [](ScriptedTilingWindow &w) { w.writeAnswers = {AXError::failure}; },
         {3, 0, 500, 800},
         leftTile,
         1,
         {0, Rect{3, 0, 500, 800}, true, std::nullopt},
         1,
         1,
         0},
        {"writes failed and off: no correction",
         [](ScriptedTilingWindow &w) { w.writeAnswers = {AXError::failure}; },
         {100, 100, 300, 300},
         leftTile,
         0,
         {0, Rect{100, 100, 300, 300}, false, WindowAccessibilityWriteErrors{-25200, 0}},
         1,
         1,
         0},
        {"settle reads all fail",
         [](ScriptedTilingWindow &w) { w.unreadable = 100; },
         {100, 100, 300, 300},
         leftTile,
         0,
         {0, std::nullopt, false, std::nullopt},
         5,
         5,
         0},
        {"never lands: four corrections",
         [](ScriptedTilingWindow &w) { w.ignoresWrites = true; },
         {100, 100, 300, 300},
         leftTile,
         0,
         {0, Rect{100, 100, 300, 300}, false, std::nullopt},
         25,
         5,
         4},
        {"size steps land within 4 points",
         [](ScriptedTilingWindow &w) { w.step = 7; },
         {100, 100, 300, 300},
         leftTile,
         1,
         {0, Rect{0, 0, 497, 798}, true, std::nullopt},
         5,
         1,
         0},
        {"size steps a cell short: verified at the window's rounding",
         [](ScriptedTilingWindow &w) { w.step = 12; },
         {100, 100, 300, 300},
         leftTile,
         1,
         {0, Rect{0, 0, 492, 792}, true, std::nullopt},
         5,
         1,
         0},
        {"lagging application verified after a correction",
         [](ScriptedTilingWindow &w) { w.lag = 0.030; },
         {100, 100, 300, 300},
         leftTile,
         1,
         {0, leftTile, true, std::nullopt},
         10,
         2,
         1},
        {"minimum width kept at its tile",
         [](ScriptedTilingWindow &w) {
             // The tile is 500 wide, the window refuses less than 600. At x = 0 the extra 100
             // still fits, so the position stays.
             w.minimumSize = {600, 0};
         },
         {100, 100, 300, 300},
         leftTile,
         1,
         {0, Rect{0, 0, 600, 800}, true, std::nullopt},
         13,
         3,
         2},
        {"minimum width written back inside the display",
         [](ScriptedTilingWindow &w) {
             // At x = 500 a 600 wide window would end at 1100. It is moved to 1000 - 600 = 400,
             // which costs one more correction, write and read than the case above.
             w.minimumSize = {600, 0};
         },
         {100, 100, 300, 300},
         rightTile,
         1,
         {0, Rect{400, 0, 600, 800}, true, std::nullopt},
         14,
         4,
         3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        windows.clear();
        finishes.clear();
        correctionTargets.clear();
        c.script(add(c.source));
        // Sources are given, so the counted reads are those of the settle pass alone.
        EXPECT_EQ(run({c.destination}, true), c.expected);
        // Has to stop the test here: the next line indexes the list.
        ASSERT_EQ(finishes.size(), 1);
        EXPECT_EQ(finishes[0], c.finish);
        EXPECT_EQ(windows[0].writes.size(), c.writes);
        EXPECT_EQ(windows[0].reads, c.reads);
        EXPECT_EQ(correctionTargets.size(), c.corrections);
    }
}

TEST_F(PlacementFixture, LosingCurrencyOrCancellingEndsTheRunEarly)
{
    add({100, 100, 300, 300});
    add({600, 100, 300, 300});
    int checks = 0;
    // Current for the first window's submission only.
    isCurrent = [&] { return log.isEmpty() || !log.contains("submit 0"); };
    // The result counts verified windows, not written ones. Window 0 was submitted, but the run
    // ended before it could settle.
    EXPECT_EQ(run({leftTile, rightTile}, true), 0);
    EXPECT_EQ(log, QStringList{"submit 0"});
    EXPECT_TRUE(windows[1].writes.isEmpty());

    // Not current from the start: nothing is written, and nothing waits.
    log.clear();
    isCurrent = [&] {
        ++checks;
        return false;
    };
    EXPECT_EQ(run({leftTile, rightTile}, true), 0);
    EXPECT_TRUE(log.isEmpty());

    // Cancelled during the settle pass after the first window verified.
    windows.clear();
    add({100, 100, 300, 300});
    add({600, 100, 300, 300});
    log.clear();
    finishes.clear();
    isCurrent = {};
    // The currency check serves as a hook into the settle pass. It still answers true, so the stop
    // token alone ends the run.
    auto stopAfterFirst = [&] {
        if (finishes.size() == 1)
            stop.request_stop();
        return true;
    };
    isCurrent = stopAfterFirst;
    // The window verified before the stop keeps its place in the count.
    EXPECT_EQ(run({leftTile, rightTile}, true), 1);
    EXPECT_EQ(finishes.size(), 1);
}

} // namespace
} // namespace Vorazar
