/*
 * Pins how PreferencesStore loads, converts, writes and publishes settings. The parameterized
 * tests seed a domain, launch a store on it and compare the loaded values and the remaining stored
 * ones, once in memory and once on an INI file. The write tests build a store directly on a
 * recording domain and inspect the writes it logged. The tables tie both halves together: one
 * lists the registered defaults, the others pair a store property with its setting, so a new
 * setting needs a row in the matching tables. Rows seeded or assigned in a loop share one domain.
 */
#include "PreferencesStoreFixture.h"

#include "Shared/UserNotice.h"

#include <QJsonDocument>

#include <cmath>
#include <iterator>
#include <limits>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

struct Registration {
    const char *key;
    // The kind counts as well as the value: numbers must be written as double literals, because 4
    // instead of 4.0 would be held as an int and fail the typeId comparison.
    QVariant value;
};

// The registered defaults as a fresh installation must see them, in registration order.
const Registration expectedRegistration[] = {
    {"masterEnabled", true},
    {"edgeSnapEnabled", true},
    {"edgeSnapAnywhereWithOption", true},
    {"edgeSnapRestoresSizeOnDragAway", true},
    {"snapIslandEnabled", true},
    {"snapIslandOnlyNearNotch", true},
    {"snapIslandOnlyNotchedDisplays", false},
    {"commandTabEnabled", true},
    {"dockPreviewEnabled", true},
    {"flickDockEnabled", true},
    {"aeroShakeEnabled", true},
    {"missionControlEnabled", true},
    {"appExposeRestoreWindows", true},
    {"switcherIncludesOtherSpaces", true},
    {"switcherLargeAppIcons", true},
    {"switcherAppColorTint", true},
    {"switcherAppNameFirst", true},
    {"switcherFullWindowPreview", false},
    {"dockPreviewIncludesOtherSpaces", true},
    {"dockPreviewSwapsMinimizedWindowClicks", false},
    {"dockPreviewFinderDisks", true},
    {"dockPreviewFullWindowPreview", false},
    {"snapGap", 8.0},
    {"maximumTiledWindows", 4.0},
    {"edgeThreshold", 12.0},
    {"edgeCornerZoneSize", 22.0},
    {"dockHoverDelay", 0.45},
    {"shakeSensitivity", 1.0},
    {"windowAnimationsEnabled", true},
    {"windowAnimationDuration", 0.18},
    {"preferNativeWindowTiling", true},
    {"cycleSplitWidthsWithArrowShortcuts", false},
    {"launchAtLogin", false},
    {"openSettingsAtLaunch", false},
    {"hasCompletedOnboarding", false},
    {"analyticsEnabled", false},
    {"analyticsDiagnosticsEnabled", false},
};

// Does not check the text, so it serves broken JSON as well. The length is measured up to the
// first zero byte, and what follows one is not part of the result.
QByteArray json(const char *text) { return QByteArray(text); }

} // namespace

TEST(PreferencesStoreDefaults, RegistersThirtySevenDefaultsInOrderWithTheirKinds)
{
    const auto &registered = PreferencesStore::registeredDefaults();
    // Must be an assertion that ends the test: the loop indexes both tables with the same i, and a
    // longer registered list would read past the end of the expected one.
    ASSERT_EQ(registered.size(), qsizetype(std::size(expectedRegistration)));
    int booleans = 0;
    for (qsizetype i = 0; i < registered.size(); ++i) {
        const auto &expected = expectedRegistration[i];
        SCOPED_TRACE(expected.key);
        EXPECT_EQ(registered[i].key, QLatin1String(expected.key));
        // Checked apart from the value because QVariant equality converts between numeric types,
        // so an int 4 would compare equal to a double 4.0.
        EXPECT_EQ(registered[i].value.typeId(), expected.value.typeId());
        EXPECT_EQ(registered[i].value, expected.value);
        booleans += registered[i].value.typeId() == QMetaType::Bool;
    }
    // 37 rows less the seven numeric ones leaves 30. A new default changes this number or the
    // numeric share, and the table above with it.
    EXPECT_EQ(booleans, 30);
}

// Goes from key to enum and back to a default, which also proves that each registered key belongs
// to a boolean or a numeric setting. The overload of defaultValue() is picked by the enum type the
// lookup returns.
TEST(PreferencesStoreDefaults, DefaultValueAnswersTheRegisteredValueAsStored)
{
    for (const auto &expected : expectedRegistration) {
        SCOPED_TRACE(expected.key);
        const QString key = QLatin1String(expected.key);
        if (const auto setting = booleanSettingFromKey(key))
            EXPECT_EQ(PreferencesStore::defaultValue(*setting), expected.value.toBool());
        else if (const auto setting = numericSettingFromKey(key))
            EXPECT_EQ(PreferencesStore::defaultValue(*setting), expected.value.toDouble());
        else
            ADD_FAILURE() << "no setting has this key";
    }
    EXPECT_EQ(PreferencesStore::defaultValue(NumericSetting::edgeCornerZoneSize), 22.0); // percent, not 0.22
    EXPECT_FALSE(PreferencesStore::defaultValue(BooleanSetting::onboardingReturnsToSettings)); // not registered
}

// --- Load and persistence, on memory and on an INI file ---

// Only the shortcut tables are written: every binding gets its default and becomes known.
TEST_P(PreferencesStoreBackends, FreshDomainReadsEveryDefaultAndWritesOnlyTheShortcutTables)
{
    const PreferencesStore &store = launch();
    const QVariantMap values = settingValues(store);
    for (const auto &expected : expectedRegistration)
        EXPECT_EQ(values.value(QLatin1String(expected.key)), expected.value) << expected.key;
    // The settings from here to the resume chapter have no row in the registration table, so their
    // fresh values are spelled out one by one.
    EXPECT_EQ(store.snapIslandConfiguration.value(), SnapIslandConfiguration());
    EXPECT_TRUE(store.switcherPriorityApps.value().isEmpty());
    EXPECT_EQ(store.edgeSnapAssignments.value(), EdgeSnapAssignments::standard());
    EXPECT_FALSE(store.onboardingReturnsToSettings.value());
    EXPECT_EQ(store.onboardingResumeChapter.value(), std::nullopt);
    // The corner zone is stored as a percentage and handed on as a fraction: the default 22
    // arrives as 0.22, while the threshold 12 passes unchanged.
    EXPECT_EQ(store.edgeSnapConfiguration(), (EdgeSnapConfiguration{12, 0.22, EdgeSnapAssignments::standard()}));
    // Sorted so that the comparison does not depend on the order in which a backend lists its
    // keys.
    QStringList written = domain().storedKeys();
    written.sort();
    EXPECT_EQ(written,
              (QStringList{"commandShortcuts", "shortcutKnownCommands", "shortcuts", "shortcutsKnownActions"}));
}

TEST_P(PreferencesStoreBackends, StoredNumbersLoadAsGivenAndFeedTheEdgeSnapConfiguration)
{
    struct Case {
        double snapGap;
        double edgeThreshold;
        double edgeCornerZoneSize;
        double cornerZoneFraction;
    };
    // Each row goes outside a plausible range somewhere: a gap of -5 or 500, a threshold of -1, a
    // corner zone of 150 that becomes the fraction 1.5. A clamp added to the loading code would
    // fail here.
    const Case cases[] = {
        {-5, 12, 22, 0.22}, {500, -1, 0, 0}, {0, 40, 150, 1.5}, // unclamped: the resolver clamps for itself
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.snapGap);
        seed("snapGap", c.snapGap);
        seed("edgeThreshold", c.edgeThreshold);
        seed("edgeCornerZoneSize", c.edgeCornerZoneSize);
        const PreferencesStore &store = launch();
        EXPECT_EQ(store.snapGap.value(), c.snapGap);
        EXPECT_EQ(store.edgeSnapConfiguration().threshold, c.edgeThreshold);
        EXPECT_DOUBLE_EQ(store.edgeSnapConfiguration().cornerZoneFraction, c.cornerZoneFraction);
    }
}

// Loading cleans the list in memory only. The stored text changes on the next assignment, even if
// that assigns the list to itself.
TEST_P(PreferencesStoreBackends, PriorityAppsAreNormalisedAtLoadAndNotWrittenBack)
{
    // The first entry is trimmed and its identifier lowercased, giving com.example.mail with the
    // name Mail. The second then has the same identifier and is dropped, so the earlier name wins.
    // The third has a blank identifier and is dropped. The fourth has a blank name and takes its
    // identifier as the name.
    const QByteArray stored = json(R"([
        {"bundleIdentifier": " Com.Example.Mail ", "displayName": "  Mail "},
        {"bundleIdentifier": "com.example.mail", "displayName": "Second Mail"},
        {"bundleIdentifier": "   ", "displayName": "Nobody"},
        {"bundleIdentifier": "com.example.notes", "displayName": " "}
    ])");
    seed("switcherPriorityApps", stored);
    PreferencesStore &store = launch();
    const QList<SwitcherPriorityApp> expected{
        {"com.example.mail", "Mail"},
        {"com.example.notes", "com.example.notes"},
    };
    EXPECT_EQ(store.switcherPriorityApps.value(), expected);
    // Compares the raw bytes, so even a rewrite of the same entries with other spacing would show.
    EXPECT_EQ(storedJson(domain(), QStringLiteral("switcherPriorityApps")), stored);

    store.switcherPriorityApps = store.switcherPriorityApps.value();
    EXPECT_EQ(SwitcherPriorityApp::decodeList(*storedJson(domain(), QStringLiteral("switcherPriorityApps"))), expected);
}

// JSON that no longer parses loads as the standard assignments. Memory keeps it until it is
// changed; a file takes it as damage, kept aside with the whole file and left out of what it
// writes.
TEST_P(PreferencesStoreBackends, CorruptAssignmentsLoadAsStandardAndAreKeptUntilChanged)
{
    // The text breaks off inside a string, so it fails in the JSON parser and not in the decoding
    // of the zones.
    const QByteArray corrupt = json(R"({"top": "split:)");
    seed("edgeSnapAssignments", corrupt);
    // An empty optional stands for a key that is gone, which lets the same comparison below serve
    // both backends: unchanged bytes in memory, no entry in the file.
    const std::optional<QByteArray> stored =
        GetParam() == Backend::memory ? std::optional<QByteArray>(corrupt) : std::nullopt;
    EXPECT_EQ(launch().edgeSnapAssignments.value(), EdgeSnapAssignments::standard());
    EXPECT_EQ(storedJson(domain(), QStringLiteral("edgeSnapAssignments")), stored);
    EXPECT_EQ(domain().storedValuesDamaged(), GetParam() == Backend::iniFile);

    // Loads what the previous launch left behind. In memory the corrupt bytes are still there; in
    // the file the entry is already missing, so the damage flag must be down again.
    PreferencesStore &again = launch();
    EXPECT_EQ(storedJson(domain(), QStringLiteral("edgeSnapAssignments")), stored);
    EXPECT_FALSE(domain().storedValuesDamaged()) << "left out of the file written since";

    EdgeSnapAssignments changed;
    changed.setAssignment(EdgeSnapZone::left, EdgeSnapZoneAssignment::off());
    // An explicit change is what replaces the corrupt text. From here both backends behave alike:
    // the stored JSON decodes to the new value and the next launch loads it.
    again.edgeSnapAssignments = changed;
    EXPECT_EQ(EdgeSnapAssignments::decodeJson(*storedJson(domain(), QStringLiteral("edgeSnapAssignments"))), changed);
    EXPECT_EQ(launch().edgeSnapAssignments.value(), changed);
}

TEST_P(PreferencesStoreBackends, ANewStoreReadsBackWhatTheOldOneWrote)
{
    PreferencesStore &first = launch();
    changeEverySetting(first);
    const QVariantMap written = settingValues(first);
    // Guards the test itself: a setting left at its default would survive the relaunch even if it
    // were not stored. The number is 31 booleans, 7 numbers, 3 structured settings and the resume
    // chapter. A new setting must be changed by changeEverySetting() and counted here.
    ASSERT_EQ(differingKeys(freshSettingValues(), written).size(), 42);

    EXPECT_EQ(settingValues(launch()), written);
}

// Having no chapter is stored as the absence of the key, not as an empty string.
TEST_P(PreferencesStoreBackends, ChapterNoneRemovesTheKey)
{
    PreferencesStore &store = launch();
    store.onboardingResumeChapter = QStringLiteral("snapIsland");
    EXPECT_EQ(domain().stringForKey("onboardingResumeChapter"), QStringLiteral("snapIsland"));
    EXPECT_EQ(launch().onboardingResumeChapter.value(), QStringLiteral("snapIsland"));

    // Cleared from a store that loaded the chapter and did not set it itself, so the removal does
    // not depend on the key having been written by the same instance.
    PreferencesStore &relaunched = launch();
    relaunched.onboardingResumeChapter = std::nullopt;
    EXPECT_FALSE(domain().hasStoredValue("onboardingResumeChapter"));
    EXPECT_EQ(launch().onboardingResumeChapter.value(), std::nullopt);
}

// A stored value of another kind that reads as what it holds converts through the platform's
// typed reads; one that does not reads as the setting's registered default. The store writes
// nothing back; a file leaves out a value that does not read, kept aside with the file.
TEST_P(PreferencesStoreBackends, SimpleSettingsOfAnotherKindConvert)
{
    struct Case {
        const char *key;
        QVariant stored;
        QVariant expected; // as settingValues() gives it
        // Set only for rows whose stored value cannot be read. On the file backend it also decides
        // whether damage is expected and whether the entry disappears.
        bool unreadable = false; // the default stands in
    };
    using P = PreferencesStore;
    // Readable rows expect something other than the default, so a conversion cannot be confused
    // with a fallback: "NO" gives false where the default is true, and "12" gives 12 where it is
    // 8. A number must be readable as a whole: "20.5" converts, but " 20.5pt" falls back to 12 and
    // is not cut to 20.5. The unreadable chapter expects an invalid QVariant, since its default is
    // no chapter.
    const Case cases[] = {
        {"masterEnabled", QStringLiteral("NO"), false},
        {"edgeSnapEnabled", QStringLiteral("garbage"), P::defaultValue(BooleanSetting::edgeSnapEnabled), true},
        {"switcherFullWindowPreview", QStringLiteral("yes"), true},
        {"aeroShakeEnabled", QVariantList{1, 2}, P::defaultValue(BooleanSetting::aeroShakeEnabled), true},
        {"launchAtLogin", 2.5, true},
        {"snapGap", QStringLiteral("abc"), P::defaultValue(NumericSetting::snapGap), true},
        {"snapGap", QStringLiteral("12"), 12.0},
        {"edgeThreshold", QStringLiteral(" 20.5pt"), P::defaultValue(NumericSetting::edgeThreshold), true},
        {"edgeThreshold", QStringLiteral("20.5"), 20.5},
        {"maximumTiledWindows", 3, 3.0},
        {"dockHoverDelay", QByteArray("0.9"), P::defaultValue(NumericSetting::dockHoverDelay), true},
        {"shakeSensitivity", QVariantMap{{"a", 1}}, P::defaultValue(NumericSetting::shakeSensitivity), true},
        {"onboardingResumeChapter", 3, QStringLiteral("3")},
        {"onboardingResumeChapter", QStringList{"welcome"}, QVariant(), true},
    };
    // Without this launch the first row would fail its last check, because the tables would appear
    // between the snapshot and the comparison.
    launch(); // writes the shortcut tables; later launches write them again unchanged
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        seed(c.key, c.stored);
        // Taken after seeding and before launching, so it is exactly what the store finds.
        // Whatever loading adds or rewrites shows up as a difference.
        QVariantMap before = storedValues();
        const PreferencesStore &store = launch();
        EXPECT_EQ(settingValues(store).value(c.key), c.expected);
        // The loop itself resets nothing between rows. A damaged entry is left out of the file by
        // the launch of its own row, so this flag answers for the current row alone.
        EXPECT_EQ(domain().storedValuesDamaged(), c.unreadable && GetParam() == Backend::iniFile);
        if (c.unreadable && GetParam() == Backend::iniFile) {
            // Damage on its own line decides nothing of the guide.
            before.remove(c.key);
        }
        EXPECT_EQ(storedValues(), before);
    }
}

// Undecodable structured data, or a value that is not data at all, falls back to the default.
// In a file it is damage of the file, parsed or not (kept aside with it, and left out of what it
// writes); in memory it stays stored until it is changed.
TEST_P(PreferencesStoreBackends, UndecodableStructuredSettingsFallBackAndStayStored)
{
    struct Case {
        const char *key;
        QVariant stored;
    };
    // The rows fail at different depths: text that does not parse, a wrong top-level type, missing
    // fields, a field of the wrong type, and stored values that are lists, maps or numbers.
    // Decoding is all or nothing: a list whose first app is complete and whose second lacks a
    // displayName loads as the empty default, not as the first app alone.
    const Case cases[] = {
        {"snapIslandConfiguration", json("")},
        {"snapIslandConfiguration", json("null")},
        {"snapIslandConfiguration", json("[]")},
        {"snapIslandConfiguration", json(R"({"layoutNames": ["leftHalf"], "tileScale": 1})")},
        {"snapIslandConfiguration",
         json(
             R"({"layoutNames": "leftHalf", "tileScale": 1, "attachesToNotch": true, "triggerWidth": 200, "triggerDepth": 96})")},
        {"snapIslandConfiguration",
         json(
             R"({"layoutNames": [], "tileScale": 1, "attachesToNotch": true, "triggerWidth": 200, "triggerDepth": 96)")},
        {"snapIslandConfiguration", QStringLiteral(R"({"layoutNames": [], "tileScale": 1})")},
        {"switcherPriorityApps", json("{}")},
        {"switcherPriorityApps", json("[1]")},
        {"switcherPriorityApps", json(R"([{"bundleIdentifier": "com.example.a"}])")},
        {"switcherPriorityApps",
         json(R"([{"bundleIdentifier": "com.example.a", "displayName": "A"}, {"bundleIdentifier": "com.example.b"}])")},
        {"switcherPriorityApps", json(R"([{"bundleIdentifier": 5, "displayName": "A"}])")},
        {"switcherPriorityApps", json("\xff\xfe\x00garbage")},
        {"switcherPriorityApps", QVariantList{QStringLiteral("com.example.a")}},
        {"edgeSnapAssignments", json("nonsense")},
        {"edgeSnapAssignments", json("[]")},
        {"edgeSnapAssignments", json(R"({"top": 5})")},
        {"edgeSnapAssignments", QVariantMap{{"top", QStringLiteral("off")}}},
        {"edgeSnapAssignments", 1.0},
    };
    const QVariantMap fresh = freshSettingValues();
    launch(); // writes the shortcut tables; later launches write them again unchanged
    for (const auto &c : cases) {
        // Several rows share a key, so the value is added to tell them apart. A list or a map has
        // no string form here and leaves that part blank.
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(c.key, c.stored.toString()).toStdString());
        seed(c.key, c.stored);
        QVariantMap before = storedValues();
        const PreferencesStore &store = launch();
        EXPECT_EQ(settingValues(store).value(c.key), fresh.value(c.key));
        // Whether it parses or not, a value that does not decode is damage of a file.
        const bool damaged = GetParam() == Backend::iniFile;
        if (damaged) {
            // Damage on its own line decides nothing of the guide.
            before.remove(c.key);
        }
        // In memory this proves that the undecodable value survives the launch; for a file it
        // proves that this one entry is gone and the others are untouched.
        EXPECT_EQ(storedValues(), before);
        EXPECT_EQ(domain().storedValuesDamaged(), damaged);
    }
}

// Runs the whole suite once for each backend, so a TEST_P added to it needs no registration of its
// own. Expectations that differ between the two must branch on GetParam(), as the damage checks
// do.
INSTANTIATE_TEST_SUITE_P(Backends, PreferencesStoreBackends, ::testing::Values(Backend::memory, Backend::iniFile),
                         backendName);

// --- Writes and publishing, on a recording domain ---

namespace {

// Pairs a property with its enum value, so a loop can reach the same setting both through the
// member and through setting().
struct BooleanMember {
    Published<bool> PreferencesStore::*member;
    BooleanSetting setting;
};

// Builds both halves of a row from one name, so a property cannot be paired with the setting of
// another. This relies on member and enumerator being spelled alike.
#define BOOLEAN_MEMBER(name)                                                                                           \
    {                                                                                                                  \
        &PreferencesStore::name, BooleanSetting::name                                                                  \
    }
// One row more than the registered booleans: onboardingReturnsToSettings is a setting without a
// registered default. The order of the rows has no meaning, since each is looked up by its own
// key.
const BooleanMember booleanMembers[] = {
    BOOLEAN_MEMBER(masterEnabled),
    BOOLEAN_MEMBER(edgeSnapEnabled),
    BOOLEAN_MEMBER(edgeSnapAnywhereWithOption),
    BOOLEAN_MEMBER(edgeSnapRestoresSizeOnDragAway),
    BOOLEAN_MEMBER(snapIslandOnlyNotchedDisplays),
    BOOLEAN_MEMBER(snapIslandEnabled),
    BOOLEAN_MEMBER(snapIslandOnlyNearNotch),
    BOOLEAN_MEMBER(commandTabEnabled),
    BOOLEAN_MEMBER(dockPreviewEnabled),
    BOOLEAN_MEMBER(flickDockEnabled),
    BOOLEAN_MEMBER(aeroShakeEnabled),
    BOOLEAN_MEMBER(missionControlEnabled),
    BOOLEAN_MEMBER(appExposeRestoreWindows),
    BOOLEAN_MEMBER(switcherIncludesOtherSpaces),
    BOOLEAN_MEMBER(switcherLargeAppIcons),
    BOOLEAN_MEMBER(switcherAppColorTint),
    BOOLEAN_MEMBER(switcherAppNameFirst),
    BOOLEAN_MEMBER(switcherFullWindowPreview),
    BOOLEAN_MEMBER(dockPreviewIncludesOtherSpaces),
    BOOLEAN_MEMBER(dockPreviewFinderDisks),
    BOOLEAN_MEMBER(dockPreviewSwapsMinimizedWindowClicks),
    BOOLEAN_MEMBER(dockPreviewFullWindowPreview),
    BOOLEAN_MEMBER(windowAnimationsEnabled),
    BOOLEAN_MEMBER(preferNativeWindowTiling),
    BOOLEAN_MEMBER(cycleSplitWidthsWithArrowShortcuts),
    BOOLEAN_MEMBER(launchAtLogin),
    BOOLEAN_MEMBER(openSettingsAtLaunch),
    BOOLEAN_MEMBER(hasCompletedOnboarding),
    BOOLEAN_MEMBER(onboardingReturnsToSettings),
    BOOLEAN_MEMBER(analyticsEnabled),
    BOOLEAN_MEMBER(analyticsDiagnosticsEnabled),
};
#undef BOOLEAN_MEMBER

// Separate from the boolean table because a pointer to a Published<double> member is a different
// type and cannot share an array with the others.
struct NumericMember {
    Published<double> PreferencesStore::*member;
    NumericSetting setting;
};

#define NUMERIC_MEMBER(name)                                                                                           \
    {                                                                                                                  \
        &PreferencesStore::name, NumericSetting::name                                                                  \
    }
const NumericMember numericMembers[] = {
    NUMERIC_MEMBER(snapGap),
    NUMERIC_MEMBER(maximumTiledWindows),
    NUMERIC_MEMBER(edgeThreshold),
    NUMERIC_MEMBER(edgeCornerZoneSize),
    NUMERIC_MEMBER(dockHoverDelay),
    NUMERIC_MEMBER(shakeSensitivity),
    NUMERIC_MEMBER(windowAnimationDuration),
};
#undef NUMERIC_MEMBER

} // namespace

// A change the domain refuses stays in effect and is told once for its key, until one is stored;
// another key refused is told too. Nothing of it reaches the domain.
TEST(PreferencesStoreWrites, AChangeTheDomainRefusesIsToldOnceAKeyUntilStored)
{
    RecordingUserDefaults domain;
    NotificationCenter notifications;
    QStringList told;
    // The callback appends to told by reference, so told is declared first and outlives the
    // subscription.
    const Subscription observing = notifications.observe(userNoticeNotification, [&](const Notification &n) {
        told << n.userInfo.value(QStringLiteral("title")).toString() + ": "
                + n.userInfo.value(QStringLiteral("message")).toString();
    });
    PreferencesStore store(domain, notifications);
    // Constructing the store already writes the shortcut tables. They are dropped here so that the
    // later check of the written keys sees only the assignments below.
    domain.writes.clear();
    domain.refuses = QStringLiteral("only read here");
    // The first refusal is told, and the second for the same key stays silent although the value
    // moves on from 12 to 14. The store therefore runs on a value that the domain does not hold.
    store.snapGap = 12;
    store.snapGap = 14;
    EXPECT_EQ(store.snapGap.value(), 14);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("Setting not saved: ")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("\"snapGap\"") && told[0].contains("only read here")) << told[0].toStdString();
    store.masterEnabled = false;
    EXPECT_EQ(told.size(), 2);
    domain.refuses.reset();
    // Accepted, which re-arms the notice for this key. It is also the only write logged: the
    // refused 12 and 14 and the refused masterEnabled are not written later on their own.
    store.snapGap = 16;
    EXPECT_EQ(domain.writtenKeys(), QStringList{settingKey(NumericSetting::snapGap)});
    domain.refuses = QStringLiteral("only read here");
    store.snapGap = 18;
    EXPECT_EQ(told.size(), 3) << "told again once a change was stored between";
}

// Each property writes under its own name, as its kind, on every assignment: equal values too.
TEST(PreferencesStoreWrites, EveryAssignmentWritesItsOwnKeyEvenWhenEqual)
{
    // Stops the build when a setting is added without a row here, which would otherwise leave it
    // untested without notice.
    static_assert(std::size(booleanMembers) == booleanSettingCount);
    static_assert(std::size(numericMembers) == numericSettingCount);
    RecordingUserDefaults domain;
    NotificationCenter notifications;
    PreferencesStore store(domain, notifications);
    for (const auto &row : booleanMembers) {
        const QString key = settingKey(row.setting);
        SCOPED_TRACE(key.toStdString());
        Published<bool> &property = store.*row.member;
        // Compares addresses, not values: setting() has to return the very property the member
        // names, or a caller using the enum would change a different setting.
        EXPECT_EQ(&property, &store.setting(row.setting));
        int published = 0;
        // A new subscriber is first handed the current value. Skipping it leaves the counter at 0
        // until the assignment below, so 1 means exactly one publication.
        const auto subscription = property.publisher().dropFirst().subscribe([&](bool) { ++published; });
        domain.writes.clear();
        // Assigns the value it already has. An optimization that skips equal values would break
        // both the count and the write expected next.
        property = property.value();
        EXPECT_EQ(published, 1);
        ASSERT_EQ(domain.writtenKeys(), QStringList{key});
        EXPECT_EQ(domain.writes[0].value.typeId(), QMetaType::Bool);
        EXPECT_EQ(domain.writes[0].value, QVariant(property.value()));
    }
    for (const auto &row : numericMembers) {
        const QString key = settingKey(row.setting);
        SCOPED_TRACE(key.toStdString());
        Published<double> &property = store.*row.member;
        EXPECT_EQ(&property, &store.setting(row.setting));
        domain.writes.clear();
        property = property.value();
        ASSERT_EQ(domain.writtenKeys(), QStringList{key});
        EXPECT_EQ(domain.writes[0].value.typeId(), QMetaType::Double);
        EXPECT_EQ(domain.writes[0].value, QVariant(property.value()));
    }

    // The five writes below are checked by position, so the order of these assignments must match
    // the indexes used further down.
    domain.writes.clear();
    store.snapIslandConfiguration = store.snapIslandConfiguration.value();
    store.switcherPriorityApps = store.switcherPriorityApps.value();
    store.edgeSnapAssignments = store.edgeSnapAssignments.value();
    store.onboardingResumeChapter = QStringLiteral("welcome");
    store.onboardingResumeChapter = std::nullopt;
    EXPECT_EQ(domain.writtenKeys(),
              (QStringList{"snapIslandConfiguration", "switcherPriorityApps", "edgeSnapAssignments",
                           "onboardingResumeChapter", "onboardingResumeChapter"}));
    // Structured values are written as their JSON text.
    EXPECT_EQ(domain.writes[0].value, QString::fromUtf8(SnapIslandConfiguration().encodeJson().value()));
    // Parsed and printed compactly again so that only the content, an empty array, matters and not
    // the whitespace the encoder chose.
    EXPECT_EQ(QJsonDocument::fromJson(domain.writes[1].value.toString().toUtf8()).toJson(QJsonDocument::Compact), "[]");
    // The standard assignments encode to an empty object, so a fresh store writes no zone entries
    // at all.
    EXPECT_EQ(domain.writes[2].value, QStringLiteral("{}"));
    EXPECT_EQ(domain.writes[3].value, QStringLiteral("welcome"));
    // Clearing the chapter is logged as a write of an invalid QVariant, which is how a removal
    // appears in the recording.
    EXPECT_FALSE(domain.writes[4].value.isValid());
}

// Subscribers get the new value before the field holds it and before it is written.
TEST(PreferencesStoreWrites, PublishesBeforeTheFieldChangesAndWritesLast)
{
    RecordingUserDefaults domain;
    NotificationCenter notifications;
    PreferencesStore store(domain, notifications);
    QStringList events;
    // Each callback records the field as it is at that moment, which is what makes the order
    // visible. A subscriber that reads the store instead of its argument still sees the old value.
    const auto willChange = store.objectWillChange().connect(
        [&] { events.append(QStringLiteral("willChange field=%1").arg(store.snapGap.value())); });
    const auto delivery = store.snapGap.publisher().dropFirst().subscribe([&](double value) {
        events.append(QStringLiteral("deliver %1 field=%2").arg(value).arg(store.snapGap.value()));
    });
    // Installed after construction, so the shortcut tables written there do not get into the list
    // of events.
    domain.onWrite = [&](const RecordingUserDefaults::Write &write) {
        events.append(QStringLiteral("write %1 field=%2").arg(write.key).arg(store.snapGap.value()));
    };
    // With the default of 8, both notifications still see 8 while the delivery already carries 3.
    // The write comes last and sees 3 in the field.
    store.snapGap = 3;
    EXPECT_EQ(events, (QStringList{"willChange field=8", "deliver 3 field=8", "write snapGap field=3"}));
}

TEST(PreferencesStoreWrites, UnencodableSnapIslandConfigurationKeepsTheStoredValue)
{
    RecordingUserDefaults domain;
    NotificationCenter notifications;
    PreferencesStore store(domain, notifications);
    // A value other than the default is stored first, so that the relaunch at the end can tell a
    // kept value from a fallback.
    SnapIslandConfiguration good;
    good.tileScale = 0.9;
    store.snapIslandConfiguration = good;
    const auto stored = storedJson(domain, QStringLiteral("snapIslandConfiguration"));

    // JSON has no form for NaN or infinity, so encoding a configuration with either one fails.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        SnapIslandConfiguration unencodable;
        unencodable.triggerWidth = bad;
        domain.writes.clear();
        int published = 0;
        const auto subscription = store.snapIslandConfiguration.publisher().dropFirst().subscribe(
            [&](const SnapIslandConfiguration &) { ++published; });
        store.snapIslandConfiguration = unencodable;
        // Failing to encode does not undo the assignment: subscribers are still told once, and
        // only the write is skipped. The running store and the stored text differ from here on.
        EXPECT_EQ(published, 1);
        EXPECT_TRUE(domain.writes.isEmpty());
        EXPECT_EQ(storedJson(domain, QStringLiteral("snapIslandConfiguration")), stored);
    }
    // A second store on the same domain, created while the first still holds the infinite width,
    // loads the last configuration that could be encoded.
    const PreferencesStore relaunched(domain, notifications);
    EXPECT_EQ(relaunched.snapIslandConfiguration.value(), good);
}
