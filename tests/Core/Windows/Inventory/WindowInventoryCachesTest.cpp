/*
 * Tests the ageing and invalidation of the cached application list, window list and metadata
 * buckets, and how buckets are built from a list. The caches get their clock and data through a
 * Source of callbacks; the fixture backs these with plain fields, so a test moves time by setting
 * a number and sees each real read in a counter. Buckets are derived from the window list, which
 * is why their reads show up in the list counter.
 */
#include "Core/Windows/Inventory/WindowInventoryCaches.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// A source on the test's clock that counts its reads.
class WindowInventoryCachesTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture, not its values, so later changes to now, applications or
    // list are seen by caches already built.
    WindowInventoryCaches::Source source()
    {
        WindowInventoryCaches::Source s;
        s.uptime = [this] { return now; };
        s.regularRunningApplications = [this] {
            ++applicationReads;
            return applications;
        };
        s.windowList = [this] {
            ++listReads;
            return list;
        };
        return s;
    }

    double now = 10;
    int applicationReads = 0;
    int listReads = 0;
    QList<Platform::RunningApplication> applications{Platform::RunningApplication{}};
    QList<CGWindowListEntry> list{{10, 1, "a", {0, 0, 100, 100}, true, 1, 0}};
    // Declared last: members are initialized in order, so the fields its source refers to exist
    // before it and outlive it.
    WindowInventoryCaches caches{source()};
};

// Each cache is reused up to its limit inclusive and read again just past it.
TEST_F(WindowInventoryCachesTest, EachCacheLivesUpToItsLimit)
{
    struct Case {
        const char *name;
        double limit;
        std::function<void(WindowInventoryCaches &)> read;
        // A reference to the fixture's counter, so the value is current each time it is compared.
        const int &reads;
    };
    const QList<Case> cases{
        {"applications", WindowInventoryCaches::runningApplicationsMaximumAge,
         [](WindowInventoryCaches &c) { c.regularRunningApplications(); }, applicationReads},
        {"window list", WindowInventoryCaches::windowMetadataMaximumAge,
         [](WindowInventoryCaches &c) { c.cachedWindowList(); }, listReads},
        {"buckets", WindowInventoryCaches::windowMetadataMaximumAge,
         [](WindowInventoryCaches &c) { c.cachedBuckets(); }, listReads},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowInventoryCaches fresh(source());
        // The counters run on through the cases and the window list and buckets share one, so only
        // the difference counts.
        const int before = c.reads;
        // From uptime 0, so that the age at the limit is the limit exactly.
        now = 0;
        c.read(fresh);
        now = c.limit;
        c.read(fresh);
        EXPECT_EQ(c.reads, before + 1) << "reused at the limit";
        now = c.limit + 0.001;
        c.read(fresh);
        EXPECT_EQ(c.reads, before + 2) << "read again past it";
    }
}

TEST_F(WindowInventoryCachesTest, BucketsStayTheSameObjectUntilTheListIsReadAgain)
{
    // Shared pointers are compared here: equality means the same object, not merely equal
    // contents.
    const auto buckets = caches.cachedBuckets();
    EXPECT_EQ(caches.cachedBuckets(), buckets);
    EXPECT_EQ(buckets->timestamp, now);
    EXPECT_EQ(listReads, 1);

    caches.invalidateRunningApplications();
    EXPECT_EQ(caches.cachedBuckets(), buckets) << "the applications are another cache";

    // The clock has not moved since the first read, so the rebuild below is due to this call
    // alone.
    caches.invalidateWindowList();
    list << CGWindowListEntry{11, 2, "b", {0, 0, 200, 100}, false, 0.5, 3};
    const auto rebuilt = caches.cachedBuckets();
    EXPECT_NE(rebuilt, buckets);
    EXPECT_EQ(listReads, 2);
    EXPECT_EQ(rebuilt->windowOrder.value(11), 1);
    // A rebuild leaves the earlier object untouched, so whoever still holds it keeps a consistent
    // snapshot.
    EXPECT_FALSE(buckets->windowOrder.contains(11));
}

TEST(WindowMetadataBuckets, GroupTheListByOwner)
{
    const QList<CGWindowListEntry> list{
        {10, 1, "a", {0, 0, 100, 100}, true, 1, 0},
        {11, 2, "b", {0, 0, 200, 100}, false, 0.5, 3},
        {12, 1, "c", {5, 5, 100, 100}, true, 1, 0},
        {10, 1, "a", {0, 0, 100, 100}, true, 1, 0},
    };
    const auto buckets = WindowMetadataBuckets::make(list, 7.5);
    EXPECT_EQ(buckets.timestamp, 7.5);
    // Owner 1 has three entries, 10, 12 and 10 again: a repeated record is not merged in the
    // candidates, only in windowOrder.
    ASSERT_EQ(buckets.candidatesByPID.value(1).size(), 3);
    EXPECT_EQ(buckets.candidatesByPID.value(1)[1], (WindowMetadataMatchCandidate{12, 1, "c", {5, 5, 100, 100}}));
    EXPECT_EQ(buckets.otherSpaceCandidatesByPID.value(2),
              (QList<OtherSpaceWindowCandidate>{{11, 2, "b", {0, 0, 200, 100}, false, 0.5, 3}}));
    // A number listed twice keeps its last position.
    EXPECT_EQ(buckets.windowOrder.value(10), 3);
    EXPECT_EQ(buckets.windowOrder.value(11), 1);
}

} // namespace
