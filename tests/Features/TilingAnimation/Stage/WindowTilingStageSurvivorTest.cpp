/*
 * Covers what happens to a running stage when some of its windows drop out. A stage of four
 * windows is brought into motion, then either retargeted to fewer windows with their owners given,
 * or told to keep a verified subset. Both ways require at least two windows, fewer than the stage
 * has, with unchanged owner processes. A refusal must leave the group as it was, and an accepted
 * change must remove all that the stage kept for the windows that left.
 */
#include "TilingStageFixture.h"

#include "Core/Overlays/Layer.h"
#include "Features/Animations/WindowAnimationCompletion.h"

namespace Vorazar {
namespace {

using Stage = WindowTilingOverlayStage;
using Details = QMap<QString, QString>;
using Owners = WindowTilingStage::Owners;

// Four windows of one application, their stage moving and seen on screen.
class WindowTilingStageSurvivorTest : public Testing::TilingStageFixture {
public:
    WindowTilingStageSurvivorTest()
    {
        windows << &app.addWindow({.title = QStringLiteral("D"), .frame = {700, 400, 500, 400}});
    }

    // Pairs each window's present frame with one of four columns, each 360 wide, which together
    // span 1440 points.
    QList<Item> four() const
    {
        const QList<Rect> tiles{{0, 25, 360, 875}, {360, 25, 360, 875}, {720, 25, 360, 875}, {1080, 25, 360, 875}};
        QList<Item> list;
        for (int i = 0; i < 4; ++i)
            list << Item{windows[i]->windowNumber(), app.processIdentifier(), windows[i]->frame(), tiles[i]};
        return list;
    }

    static Owners ownersOf(const QList<Item> &list)
    {
        // The map is keyed by window, so a list that names a window twice gives a smaller map than
        // list.
        Owners owners;
        for (const Item &item : list)
            owners.insert(item.windowID, item.ownerProcessIdentifier);
        return owners;
    }

    std::shared_ptr<Stage> moving(const QList<Item> &list)
    {
        auto stage = makeStage(list);
        stage->show();
        stage->startAnimation(0.3);
        std::optional<bool> presented;
        into(stage->waitForPresentation([] { return true; }), &presented);
        while (!presented)
            scheduler.advance(1.0 / 60);
        EXPECT_TRUE(*presented);
        // Goes a third of the way into the 0.3 motion, so the proxies show between source and tile
        // when a test takes over.
        scheduler.advance(0.1);
        return stage;
    }
};

TEST_F(WindowTilingStageSurvivorTest, SurvivorRetargetRefusesAnythingButASmallerGroupOfItsOwnWindows)
{
    const QList<Item> all = four();
    const Owners owners = ownersOf(all);
    struct Case {
        const char *reason;
        QList<Item> items;
        Owners owners;
    };
    // Three entries are fewer than the stage's four, so the size rule is met and only the repeated
    // window can be the cause of the refusal.
    QList<Item> twice = all.mid(0, 2);
    twice << all[0];
    Item stranger = all[1];
    stranger.windowID = 999;
    Owners otherOwner = ownersOf(all.mid(0, 2));
    otherOwner[all[1].windowID] = 4242;
    // Each case breaks one rule. The stranger, for example, comes with a matching owner map, so
    // only its window number is wrong, while the last case has known windows but another process
    // for one of them.
    const Case cases[] = {
        {"insufficient_stage_survivors", all.mid(0, 1), ownersOf(all.mid(0, 1))},
        {"stage_not_a_smaller_group", all, owners},
        {"duplicate_retarget_id", twice, ownersOf(all.mid(0, 2))},
        {"stage_participant_changed", {all[0], stranger}, ownersOf({all[0], stranger})},
        {"stage_owner_changed", all.mid(0, 2), otherOwner},
    };
    const auto stage = moving(all);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        Details details;
        const auto shown = stage->visibleAccessibilityFrames();
        EXPECT_FALSE(stage->retarget(c.items, 0.3, {}, false, c.owners, [&](Details d) { details = d; }));
        EXPECT_EQ(details.value("reason"), c.reason);
        EXPECT_EQ(details.value("retargeted"), "false");
        // Checked after each refusal: the stage still has its four windows and their owners, so
        // nothing was removed before the request had been judged.
        EXPECT_EQ(stage->windowIDs().size(), 4);
        EXPECT_EQ(stage->owners(), owners);
    }
    // A plain retarget takes the whole group only.
    EXPECT_FALSE(stage->retarget(all.mid(0, 3), 0.3, {}, false, std::nullopt, {}));
    EXPECT_TRUE(stage->retarget(all, 0.3, {}, false, std::nullopt, {}));
    stage->close();
}

TEST_F(WindowTilingStageSurvivorTest, DuplicatesAreReportedBeforeThePresentation)
{
    const QList<Item> all = four();
    const auto stage = makeStage(all); // never shown
    QList<Item> twice = all.mid(0, 2);
    twice << all[1];
    Details details;
    const auto diagnose = [&](Details d) { details = d; };
    // The stage is not presented either, so two reasons apply. The duplicate is named first, and
    // the missing presentation detail shows that the check stopped before that point.
    EXPECT_FALSE(stage->retarget(twice, 0.3, {}, false, ownersOf(all.mid(0, 2)), diagnose));
    EXPECT_EQ(details.value("reason"), "duplicate_retarget_id");
    EXPECT_FALSE(details.contains("stage_presented"));
    EXPECT_FALSE(stage->retarget(all.mid(0, 2), 0.3, {}, false, ownersOf(all.mid(0, 2)), diagnose));
    EXPECT_EQ(details.value("reason"), "stage_not_presented");
    EXPECT_EQ(details.value("stage_presented"), "false");
    EXPECT_FALSE(stage->retainVerifiedSurvivors({all[0].windowID, all[1].windowID}, ownersOf(all.mid(0, 2))));
    stage->close();
}

TEST_F(WindowTilingStageSurvivorTest, RetargetedSurvivorsLeaveNoTraceOfTheRemovedWindows)
{
    const QList<Item> all = four();
    const auto stage = moving(all);
    // Gives each window observed coverage, so the checks for leftovers at the end have something
    // that could have been left.
    for (const Item &item : all)
        stage->includeObservedFrame(item.destination, item.windowID);
    // Held here because the stage no longer returns this shield once its window is removed, and
    // the test still has to see that it was hidden.
    const auto removedShield = stage->shield(all[1].windowID);
    ASSERT_TRUE(removedShield && removedShield->isVisible());
    const auto previous = stage->motionCompletion();

    // The removed windows are 2nd and 4th; the survivors go on in another order.
    QList<Item> survivors{all[2], all[0]};
    // The two survivors now share the width as halves of 720 points, in swapped places.
    survivors[0].destination = {0, 25, 720, 875};
    survivors[1].destination = {720, 25, 720, 875};
    Details details;
    ASSERT_TRUE(stage->retarget(survivors, 0.3, {}, true, ownersOf(survivors), [&](Details d) { details = d; }));
    for (const Item &item : survivors) {
        EXPECT_EQ(stage->proxyLayer(item.windowID)->model().frame(),
                  Stage::stageFrame(item.destination, screen().frame, desktop.primaryHeight()));
        EXPECT_TRUE(stage->proxyLayer(item.windowID)->animation(Stage::motionKey));
    }
    std::optional<bool> finished;
    into(stage->waitForMotion(), &finished);
    scheduler.advance(0.5);
    EXPECT_EQ(previous->result(), std::optional(false));
    EXPECT_EQ(finished, std::optional(true)); // the survivors' motion ends the new completion

    // Removed windows are listed in ascending order of their numbers, whereas the requested ones
    // keep the order of the request: the third window, then the first.
    const QStringList ids{QString::number(std::min(all[1].windowID, all[3].windowID)),
                          QString::number(std::max(all[1].windowID, all[3].windowID))};
    EXPECT_EQ(details.value("reason"), "retargeted");
    EXPECT_EQ(details.value("retargeted"), "true");
    EXPECT_EQ(details.value("removed_ids"), ids.join(u','));
    EXPECT_EQ(details.value("requested_window_ids"), QStringLiteral("%1,%2").arg(all[2].windowID).arg(all[0].windowID));
    EXPECT_EQ(details.value("stage_opacity"), "1.0");
    EXPECT_EQ(details.value("stage_presented"), "true");

    EXPECT_EQ(stage->windowIDs(), (QSet<std::uint32_t>{all[0].windowID, all[2].windowID}));
    EXPECT_EQ(stage->owners(), ownersOf(survivors));
    EXPECT_FALSE(removedShield->isVisible());
    // Goes through the state kept per window: proxy, shield, destination, motion start, input
    // coverage and both kinds of retained coverage. An entry left in any of them would keep a
    // removed window's place masked or shielded.
    for (const std::uint32_t gone : {all[1].windowID, all[3].windowID}) {
        EXPECT_EQ(stage->proxyLayer(gone), nullptr);
        EXPECT_FALSE(stage->shield(gone));
        EXPECT_FALSE(stage->destinations().contains(gone));
        EXPECT_FALSE(stage->animationStarts().contains(gone));
        EXPECT_FALSE(stage->currentInputCoverage().contains(gone));
        EXPECT_FALSE(stage->retainedCoverage().framesByWindow.contains(gone));
        EXPECT_FALSE(stage->retainedInputCoverage().framesByWindow.contains(gone));
    }
    const auto &layers = stage->root()->sublayers();
    EXPECT_EQ(layers.size(), 3u); // backdrop and two proxies
    stage->close();
}

TEST_F(WindowTilingStageSurvivorTest, VerifiedSurvivorsAreKeptFrozenWhereTheyShow)
{
    const QList<Item> all = four();
    const auto stage = moving(all);
    const Owners kept = ownersOf({all[0], all[3]});
    // Refused in turn: a single survivor, the whole group, and a right subset in which one window
    // has another owner. The count below shows that none of them removed a window.
    EXPECT_FALSE(stage->retainVerifiedSurvivors({all[0].windowID}, ownersOf({all[0]})));
    EXPECT_FALSE(stage->retainVerifiedSurvivors(stage->windowIDs(), ownersOf(all)));
    Owners changed = kept;
    changed[all[3].windowID] = 4242;
    EXPECT_FALSE(stage->retainVerifiedSurvivors({all[0].windowID, all[3].windowID}, changed));
    EXPECT_EQ(stage->windowIDs().size(), 4);
    // The motion is still running here, so its absence afterwards is the work of the call below.
    ASSERT_TRUE(stage->proxyLayer(all[0].windowID)->animation(Stage::motionKey));

    const auto shown = stage->visibleAccessibilityFrames();
    ASSERT_TRUE(stage->retainVerifiedSurvivors({all[0].windowID, all[3].windowID}, kept));
    EXPECT_EQ(stage->windowIDs(), (QSet<std::uint32_t>{all[0].windowID, all[3].windowID}));
    EXPECT_EQ(stage->owners(), kept);
    for (const std::uint32_t id : {all[0].windowID, all[3].windowID}) {
        // The motion is taken off, yet the visible frame equals the one read before the call. The
        // proxies therefore stay where they showed and neither jump to their tiles nor return to
        // their sources.
        EXPECT_FALSE(stage->proxyLayer(id)->animation(Stage::motionKey));
        EXPECT_EQ(stage->visibleAccessibilityFrames().value(id), shown.value(id));
    }
    EXPECT_FALSE(stage->shield(all[1].windowID));
    stage->close();
}

} // namespace
} // namespace Vorazar
