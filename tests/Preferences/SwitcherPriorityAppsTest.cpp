/*
 * These tests drive the add, remove and move edits of the switcherPriorityApps list through a real
 * PreferencesStore. The fixture's storeWith builds a store for each case, fills the list, then
 * starts counting publications and forgets the writes made so far. A test then edits the list,
 * compares the result and calls expectAssignments, which ties the edit to the number of values
 * published and writes recorded. storeWith has to run before each case, because both counts and
 * the stored list carry over otherwise.
 */
#include "PreferencesStoreFixture.h"

#include <set>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

SwitcherPriorityApp app(const char *identifier, const char *name = nullptr)
{
    // Without a name the identifier stands in for it, which is also the entry expected when an
    // added application has a blank name.
    return {QString::fromUtf8(identifier), QString::fromUtf8(name ? name : identifier)};
}

const QList<SwitcherPriorityApp> abcd{app("a", "A"), app("b", "B"), app("c", "C"), app("d", "D")};

QString names(const QList<SwitcherPriorityApp> &apps)
{
    QStringList result;
    for (const auto &entry : apps)
        result.append(entry.displayName);
    return result.join(QLatin1Char(','));
}

// A store whose list is `initial`, with the writes of setting it up forgotten.
class SwitcherPriorityApps : public ::testing::Test {
protected:
    PreferencesStore &storeWith(const QList<SwitcherPriorityApp> &initial)
    {
        // The domain is shared by the stores of successive cases, so the new store may find the
        // previous case's list there; the assignment below replaces it.
        m_store = std::make_unique<PreferencesStore>(m_domain, m_notifications);
        m_store->switcherPriorityApps = initial;
        m_published = 0;
        // The first value reaches the subscriber on subscribing and is dropped. If it were an
        // edit's value instead, expectAssignments(1) would count zero.
        m_subscription = m_store->switcherPriorityApps.publisher().dropFirst().subscribe(
            [this](const QList<SwitcherPriorityApp> &) { ++m_published; });
        m_domain.writes.clear();
        return *m_store;
    }

    // One assignment publishes once and writes once; none does neither.
    void expectAssignments(int count)
    {
        EXPECT_EQ(m_published, count);
        EXPECT_EQ(m_domain.writes.size(), count);
        // After an assignment the stored JSON must decode to the same list the store holds, so a
        // write of stale or partial data fails here too.
        if (count > 0) {
            EXPECT_EQ(SwitcherPriorityApp::decodeList(*storedJson(m_domain, QStringLiteral("switcherPriorityApps"))),
                      m_store->switcherPriorityApps.value());
        }
    }

    // Members are destroyed in reverse order, so the subscription goes before the store, and the
    // store before the domain and notification center it was built on.
    RecordingUserDefaults m_domain;
    NotificationCenter m_notifications;
    std::unique_ptr<PreferencesStore> m_store;
    Subscription m_subscription;
    int m_published = 0;
};

} // namespace

TEST_F(SwitcherPriorityApps, AddAppendsNewApplicationsNormalised)
{
    struct Case {
        const char *name;
        QList<SwitcherPriorityApp> initial;
        QList<SwitcherPriorityApp> added;
        QList<SwitcherPriorityApp> expected;
    };
    // In the last case "b" is already listed, so only d and a are appended. "D" becomes "d" after
    // trimming and lowercasing and repeats the entry just added, so the name stays "D" and "D2" is
    // lost.
    const Case cases[] = {
        {"identifier differing in case and spaces changes nothing",
         {app("com.example.mail", "Mail")},
         {app(" COM.Example.Mail\n", "Other")},
         {app("com.example.mail", "Mail")}},
        {"blank identifier has no effect",
         {app("com.example.mail", "Mail")},
         {app("  ", "Blank")},
         {app("com.example.mail", "Mail")}},
        {"empty addition has no effect", {app("com.example.mail", "Mail")}, {}, {app("com.example.mail", "Mail")}},
        {"identifier lowercased and trimmed, name trimmed",
         {},
         {app("  Com.Example.Notes ", " Notes\t")},
         {app("com.example.notes", "Notes")}},
        {"blank name becomes the identifier", {}, {app("com.example.notes", " \n")}, {app("com.example.notes")}},
        {"new ones appended in order, repeats collapse to the first",
         {app("b", "B")},
         {app("d", "D"), app("a", "A"), app("D", "D2"), app("b", "B2")},
         {app("b", "B"), app("d", "D"), app("a", "A")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PreferencesStore &store = storeWith(c.initial);
        store.addSwitcherPriorityApps(c.added);
        EXPECT_EQ(store.switcherPriorityApps.value(), c.expected);
        // An addition that leaves the list as it was must not assign at all, so it neither
        // publishes nor writes.
        expectAssignments(c.expected == c.initial ? 0 : 1);
    }
}

TEST_F(SwitcherPriorityApps, RemoveMatchesTheIdExactlyAndAlwaysWrites)
{
    struct Case {
        const char *id;
        const char *expected;
    };
    // Ids that match nothing leave all four entries in place, yet each removal still counts as one
    // assignment, unlike an add or a move without effect.
    const Case cases[] = {
        {"b", "A,C,D"},
        {"com.example.absent", "A,B,C,D"},
        {"B", "A,B,C,D"}, // callers pass an id, which is lowercased
        {"", "A,B,C,D"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        PreferencesStore &store = storeWith(abcd);
        store.removeSwitcherPriorityApp(QString::fromUtf8(c.id));
        EXPECT_EQ(names(store.switcherPriorityApps), QLatin1String(c.expected));
        expectAssignments(1);
    }
}

TEST_F(SwitcherPriorityApps, MoveInsertsTheBlockBeforeTheDestination)
{
    struct Case {
        // A set keeps the offsets sorted and unique, so the moved block keeps its order from the
        // list.
        std::set<qsizetype> offsets;
        qsizetype destination;
        const char *expected;
    };
    // The destination counts positions in the list before anything is taken out: offset 0 to 2
    // puts A before C and gives B,A,C,D. Destinations 9 and -3 are clamped to the end and the
    // start. Offset 1 to 1 or 2 lands where it was. One offset out of range cancels the whole
    // move, as {0, -1} to 3 shows, where moving 0 alone would give B,C,A,D.
    const Case cases[] = {
        {{0}, 2, "B,A,C,D"},          {{3}, 0, "D,A,B,C"},    {{0, 2}, 4, "B,D,A,C"}, {{1}, 9, "A,C,D,B"},
        {{2}, -3, "C,A,B,D"},         {{1, 3}, 0, "B,D,A,C"}, {{1}, 1, "A,B,C,D"},    {{1}, 2, "A,B,C,D"},
        {{0, 1, 2, 3}, 2, "A,B,C,D"}, {{}, 0, "A,B,C,D"},     {{4}, 0, "A,B,C,D"},    {{0, -1}, 3, "A,B,C,D"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("to %1 gives %2").arg(c.destination).arg(QLatin1String(c.expected)).toStdString());
        PreferencesStore &store = storeWith(abcd);
        store.moveSwitcherPriorityApps(c.offsets, c.destination);
        EXPECT_EQ(names(store.switcherPriorityApps), QLatin1String(c.expected));
        expectAssignments(QLatin1String(c.expected) == QLatin1String("A,B,C,D") ? 0 : 1);
    }
}

TEST_F(SwitcherPriorityApps, MoveOnAnEmptyListDoesNothing)
{
    PreferencesStore &store = storeWith({});
    // With no entries, offset 0 is already out of range, and a destination past the end does no
    // harm when nothing is moved.
    store.moveSwitcherPriorityApps({}, 5);
    store.moveSwitcherPriorityApps({0}, 0);
    EXPECT_TRUE(store.switcherPriorityApps.value().isEmpty());
    expectAssignments(0);
}
