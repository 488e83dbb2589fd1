/*
 * Exercises the handoff record that ties a prepared overlay stage to one window, one owner and one
 * screen layout. The tests build it from a shared set of valid arguments, then change one thing at
 * a time to show which values must match exactly and which may drift by up to 4 points. Ownership
 * is a pair of generation and transition id. It moves on through transfer() or associate(), and
 * accepts(), canAbandon() and canRetire() then answer for the new owner. The last tests cover the
 * static helpers, among them a coroutine that picks a window catalog and is driven here by
 * scripted answers.
 */
#include "Features/Animations/WindowProxyPreparationHandoff.h"
#include "support/NumericValues.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

using Handoff = WindowProxyPreparationHandoff;
using Completion = Handoff::Completion;
using DisplayFrames = Handoff::DisplayFrames;

// Two distinct ids are enough: one for the transition that first holds the stage, one for the run
// that takes it over.
const QUuid retaining = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000a1}"));
const QUuid runner = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000b2}"));

// Lies wholly inside left, and leaves room for the small offsets used below.
const Rect published{100, 100, 800, 600};
const Rect left{0, 0, 1440, 900};
const Rect right{1440, 0, 1920, 1080};
// The whole desktop. Most cases put a panel on display 1 only, so display 2 shows how screens
// without a panel are treated.
const DisplayFrames screens{{1, left}, {2, right}};

// The eleven arguments, so a case changes one of them.
struct Arguments {
    std::uint64_t generation = 7;
    QUuid transitionID = retaining;
    std::uint32_t windowID = 42;
    std::int32_t processIdentifier = 300;
    Rect publishedFrame = published;
    // Deliberately not equal to the published frame: 2 and 3 points off is within the 4-point
    // tolerance, so the defaults also prove that the two may differ a little.
    Rect presentationFrame = published.offsetBy(2, -3);
    // Has to be a subset of desktopDisplayFrames, with identical frames for the ids they share.
    DisplayFrames displayFrames{{1, left}};
    DisplayFrames desktopDisplayFrames = screens;
    double primaryDisplayHeight = 900;
    QSet<std::uint32_t> overlayWindowIDs;
    // Differs from processIdentifier, so a mix-up of window owner and overlay owner would show.
    std::int32_t overlayProcessIdentifier = 9;

    // Empty when the factory refuses the arguments; the refusal test relies on that instead of on
    // exceptions.
    std::optional<Handoff> make() const
    {
        return Handoff::make(generation, transitionID, windowID, processIdentifier, publishedFrame, presentationFrame,
                             displayFrames, desktopDisplayFrames, primaryDisplayHeight, overlayWindowIDs,
                             overlayProcessIdentifier);
    }
};

// Meant for arguments that make() accepts. Called without any, it gives the default record:
// generation 7, window 42, process 300, one panel on display 1.
Handoff contract(const Arguments &arguments = {})
{
    const auto made = arguments.make();
    EXPECT_TRUE(made.has_value());
    return *made;
}

TEST(WindowProxyPreparationHandoffTest, TheInitializerRefusesEveryBrokenInvariant)
{
    struct Case {
        const char *name;
        std::function<void(Arguments &)> change;
    };
    // Each entry spoils an otherwise valid set. The lambdas edit a fresh copy, so no entry sees
    // the change of another.
    const Case cases[] = {
        {"window 0", [](Arguments &a) { a.windowID = 0; }},
        {"overlay process 0", [](Arguments &a) { a.overlayProcessIdentifier = 0; }},
        {"overlay process negative", [](Arguments &a) { a.overlayProcessIdentifier = -1; }},
        {"published frame empty",
         [](Arguments &a) {
             a.publishedFrame = {100, 100, 0, 600};
         }},
        {"published frame null", [](Arguments &a) { a.publishedFrame = Rect::null(); }},
        {"presentation frame NaN",
         [](Arguments &a) {
             a.presentationFrame = {notANumber, 100, 800, 600};
         }},
        {"presentation edge overflows",
         [](Arguments &a) {
             // The right edge is 1e308 + 1.7e308, which exceeds the largest double and becomes
             // infinite although x and width are finite. Both frames get the same value so that
             // their distance from each other is not what differs.
             a.publishedFrame = a.presentationFrame = {1e308, 0, 1.7e308, 10};
         }},
        {"presentation 4.5 points off", [](Arguments &a) { a.presentationFrame = published.offsetBy(4.5, 0); }},
        {"no panels", [](Arguments &a) { a.displayFrames.clear(); }},
        {"panel on display 0",
         [](Arguments &a) {
             a.displayFrames = {{0, left}};
         }},
        {"panel frame infinite",
         [](Arguments &a) {
             a.displayFrames = {{1, Rect::infinite()}};
         }},
        {"no screens", [](Arguments &a) { a.desktopDisplayFrames.clear(); }},
        {"screen 0", [](Arguments &a) { a.desktopDisplayFrames.insert(0, right); }},
        {"screen empty",
         [](Arguments &a) {
             // Display 2 carries no panel, so this shows that every desktop frame has to be
             // usable, not just those under a panel.
             a.desktopDisplayFrames[2] = {1440, 0, 0, 1080};
         }},
        {"panel not a screen",
         [](Arguments &a) {
             a.displayFrames = {{3, left}};
         }},
        {"panel half a point off its screen",
         [](Arguments &a) {
             // The 4-point tolerance is for window frames only. A panel has to equal its screen
             // frame, so even 0.5 is refused.
             a.displayFrames = {{1, {0, 0.5, 1440, 900}}};
         }},
        {"height NaN", [](Arguments &a) { a.primaryDisplayHeight = notANumber; }},
        {"height infinite", [](Arguments &a) { a.primaryDisplayHeight = infinite; }},
        {"height 0", [](Arguments &a) { a.primaryDisplayHeight = 0; }},
        {"overlay window 0",
         [](Arguments &a) {
             // One valid id beside the zero: a single bad member is enough to refuse the set.
             a.overlayWindowIDs = {5, 0};
         }},
    };
    // The untouched defaults must pass first; otherwise the refusals below would prove nothing
    // about the changes. ASSERT ends the test in that case.
    ASSERT_TRUE(Arguments{}.make().has_value());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Arguments arguments;
        c.change(arguments);
        EXPECT_FALSE(arguments.make().has_value());
    }

    // The owner process itself is not checked here: accepts() needs it present and equal.
    Arguments unowned;
    // Zero is refused for the overlay process but allowed for the window's own process.
    unowned.processIdentifier = 0;
    EXPECT_TRUE(unowned.make().has_value());
}

TEST(WindowProxyPreparationHandoffTest, AcceptsOnlyTheWorldItWasMadeIn)
{
    // Made once and shared by all rows, which works because accepts() only asks and leaves the
    // record as it was.
    const Handoff c = contract();
    struct Case {
        const char *name;
        std::uint64_t generation;
        std::uint32_t windowID;
        std::optional<std::int32_t> process;
        Rect source;
        DisplayFrames displays;
        double height;
        bool expected;
    };
    // The first row matches in everything, and each later row departs from it in one argument. The
    // window may be off by 4 in every component, as {104, 96, 804, 596} shows against {100, 100,
    // 800, 600}, but not by 5. Height and displays have no such slack: 900.5 for 900 or a screen
    // moved by 1 point is refused. So is an added or removed display.
    const Case cases[] = {
        {"same world", 7, 42, 300, published, screens, 900, true},
        {"window 4 points off", 7, 42, 300, {104, 96, 804, 596}, screens, 900, true},
        {"window 5 points off", 7, 42, 300, published.offsetBy(5, 0), screens, 900, false},
        {"another generation", 8, 42, 300, published, screens, 900, false},
        {"another window", 7, 43, 300, published, screens, 900, false},
        {"another process", 7, 42, 301, published, screens, 900, false},
        {"no process", 7, 42, std::nullopt, published, screens, 900, false},
        {"height changed", 7, 42, 300, published, screens, 900.5, false},
        {"height NaN", 7, 42, 300, published, screens, notANumber, false},
        {"display added", 7, 42, 300, published, {{1, left}, {2, right}, {3, {0, 900, 800, 600}}}, 900, false},
        {"display removed", 7, 42, 300, published, {{1, left}}, 900, false},
        {"display moved", 7, 42, 300, published, {{1, left}, {2, right.offsetBy(0, 1)}}, 900, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(c.accepts(k.generation, k.windowID, k.process, k.source, k.displays, k.height), k.expected);
    }
}

TEST(WindowProxyPreparationHandoffTest, TransferMovesTheOwnerOnlyWhenTheOldOwnerIsAccepted)
{
    Handoff c = contract();
    // A full copy, so that the comparison after the refused calls covers the whole record and not
    // just its generation.
    const Handoff before = c;
    // The first argument names the owner expected now, the second the next one. They have to
    // differ, or the old owner could not be told from the new.
    EXPECT_FALSE(c.transfer(7, 7, runner, 42, 300, published, screens, 900)); // same generation
    EXPECT_FALSE(c.transfer(6, 8, runner, 42, 300, published, screens, 900)); // not the owner
    EXPECT_FALSE(c.transfer(7, 8, runner, 42, std::nullopt, published, screens, 900));
    EXPECT_FALSE(c.transfer(7, 8, runner, 42, 300, published.offsetBy(0, 5), screens, 900));
    // A refused transfer must be all or nothing: after four refusals no part of the record has
    // changed.
    EXPECT_EQ(c, before);

    // The same call as the refused ones, now with the right owner, a new generation and a world
    // that accepts() would take.
    ASSERT_TRUE(c.transfer(7, 8, runner, 42, 300, published, screens, 900));
    EXPECT_EQ(c.generation(), 8u);
    EXPECT_EQ(c.transitionID(), runner);
    // Only the ownership pair moves; the frame the stage was built for stays.
    EXPECT_EQ(c.publishedFrame(), published);
    // The old owner is no longer accepted.
    EXPECT_FALSE(c.accepts(7, 42, 300, published, screens, 900));
    // Checked with the same world as the line before, so the generation alone decides between the
    // two answers.
    EXPECT_TRUE(c.accepts(8, 42, 300, published, screens, 900));

    // Unlike transfer(), this takes no window, screens or old generation to check against, and
    // simply sets the new pair. Here it hands the stage back to the first transition under
    // generation 9.
    c.associate(retaining, 9);
    EXPECT_EQ(c.generation(), 9u);
    EXPECT_EQ(c.transitionID(), retaining);
}

TEST(WindowProxyPreparationHandoffTest, OnlyTheCurrentTransitionAbandonsWhileItsStageIsActive)
{
    Handoff c = contract();
    // Id, generation and the active flag are all needed: each of the next three lines breaks one
    // of them and is refused.
    EXPECT_TRUE(c.canAbandon(retaining, 7, true));
    EXPECT_FALSE(c.canAbandon(retaining, 7, false));
    EXPECT_FALSE(c.canAbandon(retaining, 8, true));
    EXPECT_FALSE(c.canAbandon(runner, 7, true));
    // After a run took the stage over, the retaining transition abandons nothing.
    ASSERT_TRUE(c.transfer(7, 8, runner, 42, 300, published, screens, 900));
    EXPECT_FALSE(c.canAbandon(retaining, 7, true));
    // Knowing the new generation does not help the old transition, because the id has to match as
    // well.
    EXPECT_FALSE(c.canAbandon(retaining, 8, true));
    EXPECT_TRUE(c.canAbandon(runner, 8, true));
}

TEST(WindowProxyPreparationHandoffTest, RetiresOnlyWhenTheReplacementShowsTheSamePicture)
{
    Arguments arguments;
    // Panels on both displays, so that a replacement can be right on one and wrong on the other.
    arguments.displayFrames = screens;
    const Handoff c = contract(arguments);
    // The default offset of 2 and -3 makes this {102, 97, 800, 600}. The rows measure from here,
    // not from the published frame.
    const Rect pose = c.presentationFrame();
    struct Case {
        const char *name;
        std::uint64_t generation;
        Rect source;
        Rect pose;
        DisplayFrames replacement;
        bool expected;
    };
    // Three rules meet here. The owner and window must still be accepted, the pose may be off by
    // up to 4 points, and each own panel needs an identical one in the replacement. A panel 0.01
    // points taller already fails, while additional displays do no harm.
    const Case cases[] = {
        {"same panels and pose", 7, published, pose, screens, true},
        {"pose 4 points off", 7, published, pose.offsetBy(-4, 4), screens, true},
        {"replacement on more displays", 7, published, pose, {{1, left}, {2, right}, {3, {0, 900, 10, 10}}}, true},
        {"pose 4.5 points off", 7, published, pose.offsetBy(4.5, 0), screens, false},
        {"one panel a fraction off", 7, published, pose, {{1, left}, {2, {1440, 0, 1920, 1080.01}}}, false},
        {"one panel missing", 7, published, pose, {{1, left}}, false},
        {"another generation", 8, published, pose, screens, false},
        {"window moved", 7, published.offsetBy(5, 0), pose, screens, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The desktop stays at screens in every row, even where the replacement covers a third
        // display, so a refusal never comes from a changed layout.
        EXPECT_EQ(c.canRetire(k.generation, 42, 300, k.source, k.pose, screens, 900, k.replacement), k.expected);
    }
}

TEST(WindowProxyPreparationHandoffTest, OverlayOwnersMustBeListedExactlyOnceByThisProcess)
{
    using W = Handoff::CatalogWindow;
    // With no overlay windows to find, any catalog fits, be it empty or full of windows from other
    // processes.
    EXPECT_TRUE(contract().hasExactOverlayOwners({}));
    EXPECT_TRUE(contract().hasExactOverlayOwners({{5, std::nullopt}, {6, 1}}));

    Arguments arguments;
    // Both ids have to be listed under process 9, the default overlay process.
    arguments.overlayWindowIDs = {5, 6};
    const Handoff c = contract(arguments);
    struct Case {
        const char *name;
        QList<W> windows;
        bool expected;
    };
    // Order and unrelated windows do not matter. Being listed twice is as bad as being absent,
    // even with the right owner both times, so a plain lookup by id would not be enough.
    const Case cases[] = {
        {"both ours among others", {{1, 300}, {6, 9}, {2, std::nullopt}, {5, 9}}, true},
        {"one missing", {{5, 9}, {1, 300}}, false},
        {"one owned by another process", {{5, 9}, {6, 300}}, false},
        {"one without an owner", {{5, 9}, {6, std::nullopt}}, false},
        {"one listed twice", {{5, 9}, {6, 9}, {6, 9}}, false},
        {"empty catalog", {}, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(c.hasExactOverlayOwners(k.windows), k.expected);
    }
}

TEST(WindowProxyPreparationHandoffTest, CaptureDisplaysMustHoldEveryPanelExactly)
{
    Arguments arguments;
    arguments.displayFrames = screens;
    const Handoff c = contract(arguments);
    EXPECT_TRUE(c.hasCaptureDisplays(screens));
    // Displays without a panel may be present; the check runs from the panels to the given
    // displays and not the other way.
    EXPECT_TRUE(c.hasCaptureDisplays({{1, left}, {2, right}, {3, {0, 900, 10, 10}}}));
    EXPECT_FALSE(c.hasCaptureDisplays({{1, left}}));
    // Display 2 is there, but half a point off, and there is no tolerance for panels.
    EXPECT_FALSE(c.hasCaptureDisplays({{1, left}, {2, right.offsetBy(0, -0.5)}}));
    EXPECT_FALSE(c.hasCaptureDisplays({}));
}

TEST(WindowProxyPreparationHandoffTest, CompletionTable)
{
    struct Case {
        const char *name;
        std::optional<std::uint64_t> current;
        std::optional<std::uint64_t> active;
        std::optional<std::uint64_t> bridge;
        bool predecessorIsActive;
        bool retaining;
        Completion expected;
    };
    // Generation 5 is the one that completes in every row. If the current owner is not 5 the
    // result is ignore, even with the retaining flag set, so a late completion cannot touch the
    // stage of its successor. Retain is expected in the single row where owner, active stage and
    // bridge are all 5 and both flags are true; the other rows still owned by 5 end in finish.
    const Case cases[] = {
        {"replaced owner, even when retaining", 6, 5, 5, true, true, Completion::ignore},
        {"no owner", std::nullopt, 5, 5, true, true, Completion::ignore},
        {"settled stage kept", 5, 5, 5, true, true, Completion::retain},
        {"an ordinary run ends", 5, 5, 5, true, false, Completion::finish},
        {"bridge not the active stage", 5, 5, 5, false, true, Completion::finish},
        {"bridge moved to another generation", 5, 5, 6, true, true, Completion::finish},
        {"no bridge", 5, 5, std::nullopt, false, true, Completion::finish},
        {"no active stage", 5, std::nullopt, 5, false, true, Completion::finish},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(Handoff::completion(5, k.current, k.active, k.bridge, k.predecessorIsActive, k.retaining),
                  k.expected);
    }
    EXPECT_EQ(toString(Completion::retain), QStringLiteral("retain"));
}

TEST(WindowProxyPreparationHandoffTest, RebasedCoverageKeepsItsOrderAndScreenPlace)
{
    const QList<Rect> coverage{{10, 20, 30, 40}, {0, 0, 5, 5}};
    const Rect from{100, 200, 1000, 800};
    const Rect to{40, 250, 1000, 800};
    // The rectangles are relative to their window, and the shift keeps them still on screen. The
    // first has x = 100 + 10 - 40 = 70 and y = 200 + 20 - 250 = -30. Negative results are kept
    // rather than clipped, and the sizes stay as they are.
    EXPECT_EQ(Handoff::rebaseVisualCoverage(coverage, from, to), (QList<Rect>{{70, -30, 30, 40}, {60, -50, 5, 5}}));
    EXPECT_EQ(Handoff::rebaseVisualCoverage(coverage, from, from), coverage);
    EXPECT_TRUE(Handoff::rebaseVisualCoverage({}, from, to).isEmpty());
}

// A catalog stand-in, told apart by its id.
struct Catalog {
    int id = 0;
};

// Drives catalog() with scripted answers and counts the refreshes and acceptances.
struct CatalogRun {
    // Once the list is used up the answer is true, so an empty list means ownership is never lost.
    QList<bool> current; // answers of isCurrent(), in turn
    QSet<int> exact; // catalogs whose owners fit
    // Empty stands for a refresh that failed.
    std::optional<Catalog> refreshed;
    int refreshes = 0;
    QList<int> accepted;

    std::optional<Catalog> run(Catalog cached)
    {
        // Two layers: the outer optional tells whether the task finished, the inner one whether it
        // produced a catalog.
        std::optional<std::optional<Catalog>> out;
        collect(Handoff::catalog<Catalog>(
                    cached, [this] { return current.isEmpty() ? true : current.takeFirst(); },
                    [this](const Catalog &k) { return exact.contains(k.id); },
                    [this]() -> QCoro::Task<std::optional<Catalog>> { return refresh(); },
                    [this](const Catalog &k) { accepted.append(k.id); }),
                &out);
        // Nothing here suspends for real: the task has finished.
        EXPECT_TRUE(out.has_value());
        return out.value_or(std::nullopt);
    }

    // Takes the task by value, so the coroutine frame keeps it alive while it is awaited. The
    // result goes through a pointer because the caller is not a coroutine and cannot await.
    static QCoro::Task<> collect(QCoro::Task<std::optional<Catalog>> task, std::optional<std::optional<Catalog>> *out)
    {
        *out = co_await task;
    }

    QCoro::Task<std::optional<Catalog>> refresh()
    {
        // Counted before the result is handed over, so a refresh that yields nothing counts too.
        ++refreshes;
        co_return refreshed;
    }
};

// Catalog has no equality operator, so results are compared by id, with an empty optional for no
// catalog.
std::optional<int> id(const std::optional<Catalog> &catalog)
{
    return catalog ? std::optional<int>(catalog->id) : std::nullopt;
}

TEST(WindowProxyPreparationHandoffTest, CatalogIsRefreshedOnceWhenTheCachedOneNoLongerFits)
{
    {
        CatalogRun r{{}, {1}, Catalog{2}};
        EXPECT_EQ(id(r.run(Catalog{1})), 1); // fits: no refresh
        EXPECT_EQ(r.refreshes, 0);
    }
    {
        // Only catalog 2 fits, so the cached one is dropped; the accept callback is then told
        // about the refreshed catalog, once.
        CatalogRun r{{}, {2}, Catalog{2}};
        EXPECT_EQ(id(r.run(Catalog{1})), 2);
        EXPECT_EQ(r.refreshes, 1);
        EXPECT_EQ(r.accepted, QList<int>{2});
    }
    {
        // Catalog 1 would fit, so the lost ownership alone is what withholds it, and no refresh is
        // spent on it.
        CatalogRun r{{false}, {1}, Catalog{2}}; // the run no longer owns the stage
        EXPECT_EQ(id(r.run(Catalog{1})), std::nullopt);
        EXPECT_EQ(r.refreshes, 0);
    }
    {
        CatalogRun r{{}, {}, std::nullopt}; // the refresh failed
        EXPECT_EQ(id(r.run(Catalog{1})), std::nullopt);
        EXPECT_TRUE(r.accepted.isEmpty());
    }
    {
        CatalogRun r{{}, {}, Catalog{3}}; // the refreshed catalog does not fit either
        EXPECT_EQ(id(r.run(Catalog{1})), std::nullopt);
        EXPECT_TRUE(r.accepted.isEmpty());
    }
    {
        // The first answer lets the refresh start and the second is asked after it. Catalog 3
        // fits, so without that second question it would be accepted for a stage that now belongs
        // to another run.
        CatalogRun r{{true, false}, {3}, Catalog{3}}; // ownership lost during the refresh
        EXPECT_EQ(id(r.run(Catalog{1})), std::nullopt);
        EXPECT_TRUE(r.accepted.isEmpty());
    }
}

} // namespace
