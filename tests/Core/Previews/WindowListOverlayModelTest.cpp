/*
 * Exercises the list model behind a window overlay, then the thumbnail state rule and a small
 * badge widget. The model holds windows, a selection index, thumbnails, loading marks and a scroll
 * counter, and announces changes through one will-change signal. Tests set this state directly,
 * call one operation, and compare both the values and, where it matters, the number of
 * announcements. Thumbnail results arrive with the descriptors they were requested for, and the
 * model checks those against its current list before accepting an image.
 */
#include "Core/Capture/WindowThumbnailPresentation.h"
#include "Core/Previews/OtherSpaceBadge.h"
#include "Core/Previews/WindowListOverlayModel.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

// Id, process and number together decide whether a thumbnail result still belongs to a window, so
// each can be varied. Passing no number makes a window that cannot be captured by number.
WindowDescriptor window(const QString &id, std::int32_t pid = 10, std::optional<std::uint32_t> number = 1)
{
    WindowDescriptor d;
    d.id = id;
    d.processIdentifier = pid;
    d.windowID = number;
    return d;
}

QImage image(QColor color)
{
    QImage i(2, 2, QImage::Format_ARGB32_Premultiplied);
    i.fill(color);
    return i;
}

// Indexes run from 0 for "a" to 4 for "e", which the expected values below rely on.
QList<WindowDescriptor> five()
{
    return {window("a", 1, 1), window("b", 1, 2), window("c", 1, 3), window("d", 1, 4), window("e", 1, 5)};
}

// Counts objectWillChange sends and records the scroll counter.
struct Observed {
    WindowListOverlayModel model;
    int changes = 0;
    // The callback captures this, so an Observed must stay where it was built. Declared last, the
    // subscription is destroyed before the counter and the model it refers to.
    Subscription subscription = model.objectWillChange.connect([this] { ++changes; });
};

TEST(WindowListOverlayModelTest, StartsWithTheDefaultShortcutsAndAnEmptyList)
{
    WindowListOverlayModel model;
    EXPECT_EQ(model.switcherShortcuts.value(), defaultCommandShortcuts());
    EXPECT_TRUE(model.windows.value().isEmpty());
    EXPECT_EQ(model.selectionIndex.value(), 0);
    EXPECT_EQ(model.selectionScrollRequest.value(), 0);
    // Index 0 is the resting value even with no windows, so the selection has to be checked
    // against the list size.
    EXPECT_FALSE(model.selectedWindow());
}

TEST(WindowListOverlayModelTest, SelectionMovesWrapAndCountScrollRequests)
{
    struct Case {
        const char *name;
        enum { offset, number, id } kind;
        std::int64_t start;
        std::int64_t argument;
        QString idArgument;
        std::int64_t expected;
        bool scrolls;
    };
    // Offsets wrap modulo 5: 1 + 7 = 8 gives 3, and -12 gives 3 because the remainder is brought
    // back to 0..4. The largest 64-bit value leaves 2, and the smallest leaves -3, which is also
    // 2. Numbers count from 1, so 5 means index 4, and those outside 1..5 are refused rather than
    // wrapped. Choosing by id moves the selection without asking for a scroll.
    const Case cases[] = {
        {"+1 from last wraps to first", Case::offset, 4, 1, {}, 0, true},
        {"-1 from first wraps to last", Case::offset, 0, -1, {}, 4, true},
        {"+7 from 1 moves by 2", Case::offset, 1, 7, {}, 3, true},
        {"-12 from 0", Case::offset, 0, -12, {}, 3, true},
        {"largest offset", Case::offset, 0, std::numeric_limits<std::int64_t>::max(), {}, 2, true},
        {"smallest offset", Case::offset, 0, std::numeric_limits<std::int64_t>::min(), {}, 2, true},
        {"number 0", Case::number, 2, 0, {}, 2, false},
        {"number -2", Case::number, 2, -2, {}, 2, false},
        {"number 6", Case::number, 2, 6, {}, 2, false},
        {"number 5", Case::number, 2, 5, {}, 4, true},
        {"id not listed", Case::id, 2, 0, "zz", 2, false},
        {"listed id", Case::id, 0, 0, "d", 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Observed o;
        o.model.windows = five();
        o.model.selectionIndex = c.start;
        o.model.selectionScrollRequest = 41;
        // The assignments above publish too, so the count starts again just before the call under
        // test.
        o.changes = 0;
        switch (c.kind) {
        case Case::offset:
            o.model.selectOffset(c.argument);
            break;
        case Case::number:
            o.model.selectNumber(c.argument);
            break;
        case Case::id:
            o.model.selectID(c.idArgument);
            break;
        }
        EXPECT_EQ(o.model.selectionIndex.value(), c.expected);
        // Starting from 41 shows that a move raises the counter by exactly one, not merely to some
        // nonzero value.
        EXPECT_EQ(o.model.selectionScrollRequest.value(), c.scrolls ? 42 : 41);
        // This singles out the refused numbers 0, -2 and 6, which must not even announce a change.
        if (c.expected == c.start && !c.scrolls && c.kind != Case::id) {
            EXPECT_EQ(o.changes, 0) << "nothing published";
        }
    }
}

TEST(WindowListOverlayModelTest, SelectionEdgesOfTheListAndTheCounter)
{
    Observed o;
    o.model.selectOffset(1);
    EXPECT_EQ(o.changes, 0) << "an empty list changes nothing, not even the counter";

    o.model.windows = five();
    // Signed overflow is undefined in C++, so a plain increment would not guarantee this step from
    // the largest value to the smallest.
    o.model.selectionScrollRequest = std::numeric_limits<std::int64_t>::max();
    o.model.selectOffset(1);
    EXPECT_EQ(o.model.selectionScrollRequest.value(), std::numeric_limits<std::int64_t>::min()) << "wraps";

    // An owner-assigned shorter list leaves the index out of range: nothing is selected.
    o.model.selectionIndex = 4;
    // Assigning the list does not clamp the index: 4 remains while only index 0 is valid. The
    // lookup therefore checks both ends of the range, as -1 below shows.
    o.model.windows.set({window("a")});
    EXPECT_FALSE(o.model.selectedWindow());
    o.model.selectionIndex = -1;
    EXPECT_FALSE(o.model.selectedWindow());
    o.model.selectionIndex = 0;
    EXPECT_EQ(o.model.selectedWindow()->id, "a");
}

TEST(WindowListOverlayModelTest, RemovalKeepsTheSelectionOnASensibleCard)
{
    struct Case {
        const char *name;
        QList<WindowDescriptor> list;
        std::int64_t selection;
        QString removed;
        bool result;
        std::int64_t expected;
    };
    // Removing a card before the selection lowers the index by one, 3 to 2, so "d" stays selected.
    // Removing the selected card leaves the index at 2, where its successor now stands. Only at
    // the end is the index pulled back, from 4 to 3, and an emptied list rests at 0.
    const Case cases[] = {
        {"before the selection: same window", five(), 3, "b", true, 2},
        {"the selected card: its successor", five(), 2, "c", true, 2},
        {"the selected last card: the new last", five(), 4, "e", true, 3},
        {"after the selection", five(), 1, "e", true, 1},
        {"the only card", {window("a")}, 0, "a", true, 0},
        {"not listed", five(), 2, "zz", false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Observed o;
        o.model.windows = c.list;
        o.model.selectionIndex = c.selection;
        // The removed id gets an image and a loading mark even when it is not listed, so the last
        // case also shows that an unlisted id publishes no cleanup.
        o.model.thumbnails.set({{c.removed, image(Qt::red)}, {"a", image(Qt::blue)}});
        o.model.thumbnailLoadingIDs.set({c.removed});
        // Taken before the removal, since afterwards the same index may stand for another window.
        const auto selectedBefore = o.model.selectedWindow();
        o.changes = 0;

        EXPECT_EQ(o.model.remove(c.removed), c.result);
        EXPECT_EQ(o.model.selectionIndex.value(), c.expected);
        if (!c.result) {
            EXPECT_EQ(o.changes, 0) << "publishes nothing";
            // The checks below assume that one card is gone, which does not hold for a refused
            // removal.
            continue;
        }
        EXPECT_EQ(o.model.windows.value().size(), c.list.size() - 1);
        EXPECT_FALSE(o.model.thumbnails.value().contains(c.removed));
        EXPECT_FALSE(o.model.thumbnailLoadingIDs.value().contains(c.removed));
        if (selectedBefore && selectedBefore->id != c.removed) {
            EXPECT_EQ(o.model.selectedWindow()->id, selectedBefore->id);
        }
    }
}

TEST(WindowListOverlayModelTest, ApplyingThumbnailsSkipsStaleResultsAndLeavesTheirMarks)
{
    WindowListOverlayModel model;
    model.windows.set({window("kept", 1, 1), window("moved", 1, 2), window("renumbered", 1, 3), window("noimage", 1, 4),
                       window("nonumber", 1, std::nullopt)});
    model.thumbnails.set({{"noimage", image(Qt::gray)}});
    model.thumbnailLoadingIDs.set({"kept", "gone", "moved", "renumbered", "noimage", "nonumber"});

    // Three of these no longer fit the list: "gone" is not in it, "moved" has process 2 instead of
    // 1, and "renumbered" has number 30 instead of 3. The other three match, "nonumber" by having
    // no number on both sides.
    const QList<WindowDescriptor> requested = {window("kept", 1, 1),    window("gone", 1, 9),
                                               window("moved", 2, 2),   window("renumbered", 1, 30),
                                               window("noimage", 1, 4), window("nonumber", 1, std::nullopt)};
    // "noimage" was requested but has no result, while "unrequested" has a result but no
    // descriptor to check it against. Neither may change the stored images.
    model.applyThumbnails({{"kept", image(Qt::red)},
                           {"gone", image(Qt::red)},
                           {"moved", image(Qt::red)},
                           {"renumbered", image(Qt::red)},
                           {"nonumber", image(Qt::green)},
                           {"unrequested", image(Qt::red)}},
                          requested);

    EXPECT_EQ(model.thumbnails.value().value("kept"), image(Qt::red));
    EXPECT_EQ(model.thumbnails.value().value("noimage"), image(Qt::gray)) << "no image keeps the old one";
    EXPECT_EQ(model.thumbnails.value().value("nonumber"), image(Qt::green)) << "two absent numbers are equal";
    for (const char *stale : {"gone", "moved", "renumbered", "unrequested"})
        EXPECT_FALSE(model.thumbnails.value().contains(stale)) << stale;
    // Marks are cleared for each request that still matches, with or without an image, so
    // "noimage" stops loading too.
    EXPECT_EQ(model.thumbnailLoadingIDs.value(), (QSet<QString>{"gone", "moved", "renumbered"}))
        << "stale results leave their marks";
}

TEST(WindowListOverlayModelTest, ApplyingIndexesTheLaterOfTwoListedDescriptors)
{
    WindowListOverlayModel model;
    // Two windows share one id, and the lookup by id keeps the last. Process 1 with number 1 is
    // then compared with process 2 and number 2 and refused, although the first card would match.
    model.windows.set({window("dup", 1, 1), window("dup", 2, 2)});
    model.applyThumbnails({{"dup", image(Qt::red)}}, {window("dup", 1, 1)});
    EXPECT_FALSE(model.thumbnails.value().contains("dup")) << "the later descriptor is another window";
    model.applyThumbnails({{"dup", image(Qt::red)}}, {window("dup", 2, 2)});
    EXPECT_TRUE(model.thumbnails.value().contains("dup"));
}

TEST(WindowListOverlayModelTest, InstallingCachedThumbnailsAndResetting)
{
    WindowListOverlayModel model;
    model.thumbnails.set({{"kept", image(Qt::gray)}, {"dropped", image(Qt::gray)}, {"replaced", image(Qt::gray)}});
    model.thumbnailLoadingIDs.set({"old"});
    // The first argument names the old images to keep, the second brings cached ones, and the
    // third is the list that decides the loading marks. "replaced" is in both of the first two,
    // and the cached image takes over.
    model.installCachedThumbnails(
        {"kept", "replaced"}, {{"replaced", image(Qt::red)}, {"new", image(Qt::blue)}},
        {window("kept", 1, 1), window("new", 1, 2), window("waiting", 1, 3), window("nonumber", 1, std::nullopt)});
    EXPECT_EQ(model.thumbnails.value().keys().size(), 3);
    EXPECT_EQ(model.thumbnails.value().value("replaced"), image(Qt::red)) << "the cached image wins";
    EXPECT_FALSE(model.thumbnails.value().contains("dropped"));
    // A mark needs a window number and no image: "kept" and "new" have images, and "nonumber" has
    // no number, which leaves "waiting".
    EXPECT_EQ(model.thumbnailLoadingIDs.value(), QSet<QString>{"waiting"})
        << "no number is never loading; old marks are cleared";

    // Shortcuts and counter get values of the test's own, so that keeping them can be told from
    // starting over.
    model.switcherShortcuts.set({});
    model.windows = five();
    model.selectionIndex = 3;
    model.selectionScrollRequest = 7;
    model.resetPresentation();
    EXPECT_TRUE(model.windows.value().isEmpty());
    EXPECT_EQ(model.selectionIndex.value(), 0);
    EXPECT_TRUE(model.thumbnails.value().isEmpty());
    EXPECT_TRUE(model.thumbnailLoadingIDs.value().isEmpty());
    EXPECT_TRUE(model.switcherShortcuts.value().empty()) << "kept";
    EXPECT_EQ(model.selectionScrollRequest.value(), 7) << "kept";
}

TEST(WindowListOverlayModelTest, WillChangeComesBeforeTheNewValue)
{
    WindowListOverlayModel model;
    model.windows = five();
    std::int64_t seen = -1;
    // Every announcement overwrites the value seen, so only the last one of a call is checked.
    // Choosing by number sends two, first for the index and then for the counter; choosing by id
    // sends only the one for the index.
    auto subscription = model.objectWillChange.connect([&] { seen = model.selectionIndex.value(); });
    model.selectNumber(3);
    EXPECT_EQ(seen, 2) << "the last will-change (the counter's) sees the new index";
    // Both checks expect 2, so the value is cleared to keep the first result from passing the
    // second.
    seen = -1;
    model.selectID("a");
    EXPECT_EQ(seen, 2) << "the selection's will-change sees the old index";
}

// An existing image wins even while a new one is loading, so a refresh does not replace a visible
// picture with a loading state.
TEST(WindowThumbnailPresentationTest, ThumbnailThenLoadingThenUnavailable)
{
    using WindowThumbnailPresentation::Kind;
    EXPECT_EQ(WindowThumbnailPresentation::resolve(true, true), Kind::thumbnail);
    EXPECT_EQ(WindowThumbnailPresentation::resolve(true, false), Kind::thumbnail);
    EXPECT_EQ(WindowThumbnailPresentation::resolve(false, true), Kind::loading);
    EXPECT_EQ(WindowThumbnailPresentation::resolve(false, false), Kind::unavailable);
}

TEST(OtherSpaceBadgeTest, PadsTheSymbolAndNameOnACapsule)
{
    OtherSpaceBadge badge("Desktop 2");
    EXPECT_EQ(badge.name(), "Desktop 2");
    EXPECT_EQ(badge.labelFont().weight(), QFont::DemiBold);
    EXPECT_LT(badge.labelFont().pointSizeF(), badge.font().pointSizeF());
    const QFontMetricsF metrics(badge.labelFont());
    // The hint must leave room around the text, and more than that in width, where the symbol sits
    // beside the name.
    EXPECT_GE(badge.sizeHint().height(), metrics.height() + 8);
    EXPECT_GT(badge.sizeHint().width(), metrics.horizontalAdvance("Desktop 2") + 14);

    // No layout sizes the badge here, so it takes its own hint before the image is made to match.
    badge.resize(badge.sizeHint());
    QImage painted(badge.size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from full transparency, any alpha found afterwards was painted by the badge itself;
    // the empty render flags keep the window background out.
    painted.fill(Qt::transparent);
    badge.render(&painted, {}, {}, QWidget::RenderFlags());
    EXPECT_EQ(qAlpha(painted.pixel(0, 0)), 0) << "the capsule leaves its corners clear";
    EXPECT_GT(qAlpha(painted.pixel(painted.width() / 2, 1)), 0);
    EXPECT_LT(qAlpha(painted.pixel(painted.width() / 2, 1)), 255) << "translucent";
}

} // namespace
