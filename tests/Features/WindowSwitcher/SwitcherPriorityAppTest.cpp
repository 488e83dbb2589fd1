/*
 * Checks the list of priority applications and the window order built from it. The first tests
 * cover the list itself: normalising, the choices offered for adding, names that need telling
 * apart, and JSON in both directions, where a bad list must fail with a definite error. The policy
 * tests then pass small windows and such a list through the ordering and compare the names that
 * come out. Identifiers are matched after trimming and without case throughout.
 */
#include "Features/WindowSwitcher/SwitcherPriorityApp.h"
#include "Features/WindowSwitcher/SwitcherPriorityPolicy.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// Stores both texts exactly as given, so tests can pass in blanks and capitals and see which step
// cleans them.
SwitcherPriorityApp app(const char *identifier, const char *name)
{
    return {QString::fromUtf8(identifier), QString::fromUtf8(name)};
}

} // namespace

// Of entries sharing an identifier the first one wins, along with its name: "com.example.notes"
// keeps "Notes", not "Notes again". The order of the survivors is that of the input.
TEST(SwitcherPriorityApp, NormalizedTrimsLowercasesAndDropsRepeats)
{
    const QList<SwitcherPriorityApp> input{
        app("  Com.Example.Mail \n", ""),
        app("com.example.MAIL", "Other Mail"), // same application: dropped
        app("   ", "Blank"), // no identifier: dropped
        app("com.example.notes", "  Notes\t"),
        app("\tcom.example.notes", "Notes again"), // repeat after trimming: dropped
        app("org.web", "   "), // blank name: the identifier
    };
    const QList<SwitcherPriorityApp> expected{
        app("com.example.mail", "com.example.mail"),
        app("com.example.notes", "Notes"),
        app("org.web", "org.web"),
    };
    EXPECT_EQ(SwitcherPriorityApp::normalized(input), expected);
    // Normalising a normalised list must change nothing, so it can be applied again without harm.
    EXPECT_EQ(SwitcherPriorityApp::normalized(expected), expected);
    // id() cleans the identifier by itself, even on an entry that never went through normalized().
    EXPECT_EQ(app(" A.B ", "x").id(), QStringLiteral("a.b"));
}

TEST(SwitcherPriorityApp, AddableChoicesSortLikeFileNames)
{
    const QList<SwitcherPriorityApp> running{
        app("com.z.app10", "App 10"),
        app("com.z.app2", "app 2"),
        app("com.b", "Same"),
        app("com.a", "Same"),
        app("com.taken", "Taken"),
        app("COM.A", "Repeat"),
        app("com.z.app002", "App 002x"),
    };
    // Written with blanks and capitals on purpose: exclusion has to compare cleaned identifiers,
    // or "com.taken" would be offered again.
    const QList<SwitcherPriorityApp> excluding{app(" Com.Taken ", "Taken")};
    // Digit runs compare by value ("2" = "002" < "10"), letters without case; equal names by id;
    // the repeated COM.A is dropped by normalising, com.taken is already in the list.
    const QList<SwitcherPriorityApp> expected{
        app("com.z.app2", "app 2"), app("com.z.app002", "App 002x"), app("com.z.app10", "App 10"), app("com.a", "Same"),
        app("com.b", "Same"),
    };
    EXPECT_EQ(SwitcherPriorityApp::addableChoices(running, excluding), expected);
}

// The set holds the lower-case form, so a caller must fold a name before looking it up. "Mail",
// "mail" and "MAIL" give the single member "mail"; "Notes" occurs once and is left out.
TEST(SwitcherPriorityApp, SharedDisplayNamesIgnoreCase)
{
    const QList<SwitcherPriorityApp> apps{app("a", "Mail"), app("b", "mail"), app("c", "Notes"), app("d", "MAIL")};
    EXPECT_EQ(SwitcherPriorityApp::sharedDisplayNames(apps), QSet<QString>{QStringLiteral("mail")});
}

TEST(SwitcherPriorityApp, JsonRoundTrip)
{
    const QList<SwitcherPriorityApp> apps{app("com.example.mail", "Mail"), app("org.x", "Ünïcode \"quoted\"")};
    const auto data = SwitcherPriorityApp::encodeList(apps);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(SwitcherPriorityApp::decodeList(*data), apps);
    // An empty list is stored as an empty array, not as empty data, which decodeList rejects.
    EXPECT_EQ(SwitcherPriorityApp::encodeList({}), QByteArray("[]"));
    // Members are read in any order; extra members are ignored.
    EXPECT_EQ(SwitcherPriorityApp::decodeList(R"([{"displayName":"M","extra":1,"bundleIdentifier":"m"}])"),
              QList<SwitcherPriorityApp>{app("m", "M")});
    // Decoding keeps the stored text; normalising is the caller's step.
    EXPECT_EQ(SwitcherPriorityApp::decodeList(R"([{"bundleIdentifier":" M ","displayName":""}])"),
              QList<SwitcherPriorityApp>{app(" M ", "")});
}

// One bad entry fails the whole list: in the first case the valid entry "a" is not returned
// either. The error separates text that is not JSON from JSON of the wrong shape, and a null
// member counts as a wrong type, not as a missing one.
TEST(SwitcherPriorityApp, MalformedListsFailAsAWhole)
{
    struct Case {
        const char *name;
        QByteArray data;
        JsonCodingError error;
    };
    const Case cases[] = {
        {"one entry without displayName", R"([{"bundleIdentifier":"a","displayName":"A"},{"bundleIdentifier":"b"}])",
         JsonCodingError::missingMember},
        {"missing identifier", R"([{"displayName":"A"}])", JsonCodingError::missingMember},
        {"number identifier", R"([{"bundleIdentifier":5,"displayName":"A"}])", JsonCodingError::wrongType},
        {"null name", R"([{"bundleIdentifier":"a","displayName":null}])", JsonCodingError::wrongType},
        {"element not an object", R"([["a","A"]])", JsonCodingError::wrongType},
        {"string element", R"(["a"])", JsonCodingError::wrongType},
        {"object instead of array", R"({"bundleIdentifier":"a","displayName":"A"})", JsonCodingError::notAnArray},
        {"truncated", R"([{"bundleIdentifier":"a","displayName":)", JsonCodingError::invalidJson},
        {"huge number", R"([{"bundleIdentifier":1e999,"displayName":"A"}])", JsonCodingError::invalidJson},
        {"empty data", "", JsonCodingError::invalidJson},
        {"not JSON", "\xff\xfe\x00garbage", JsonCodingError::invalidJson},
        {"trailing garbage", "[]x", JsonCodingError::invalidJson},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = SwitcherPriorityApp::decodeList(c.data);
        // Must be fatal: error() may be asked for only when there is no value.
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), c.error);
        EXPECT_FALSE(description(decoded.error()).isEmpty());
    }
}

namespace {

// A minimal window for the policy, which knows nothing of its type and learns process and
// identifier through the key function passed to it.
struct Window {
    const char *name;
    qint64 pid;
    std::optional<QString> bundleIdentifier;
};

// Runs the policy and returns just the window names, so an expected order can be written as one
// short line.
QStringList order(const QList<Window> &windows, const QList<SwitcherPriorityApp> &priority)
{
    QStringList names;
    const auto ordered = SwitcherPriorityPolicy::orderedWindows(windows, priority, [](const Window &w) {
        return SwitcherWindowKey{w.pid, w.bundleIdentifier};
    });
    for (const auto &window : ordered)
        names << QString::fromLatin1(window.name);
    return names;
}

} // namespace

// The first window is the current one and stays in front. Behind it comes the first window of each
// priority application, in the order of the list, then the rest in their old order. With C before
// B, "A1 B1 C1 B2 A2" becomes "A1 C1 B1 B2 A2": B2 stays behind, since B1 already stands for its
// application.
TEST(SwitcherPriorityPolicy, PromotesOneWindowPerPriorityApplication)
{
    const QString a = QStringLiteral("com.a"), b = QStringLiteral("com.b"), c = QStringLiteral("com.c");
    const QList<Window> windows{{"A1", 1, a}, {"B1", 2, b}, {"C1", 3, c}, {"B2", 2, b}, {"A2", 1, a}};
    const auto split = [](const QString &text) { return text.split(QLatin1Char(' ')); };

    EXPECT_EQ(order(windows, {app("com.c", "C"), app("com.b", "B")}), split("A1 C1 B1 B2 A2"));
    // The current application is never promoted; the others still are.
    EXPECT_EQ(order(windows, {app("com.a", "A"), app("com.c", "C")}), split("A1 C1 B1 B2 A2"));
    // Priority identifiers match case-insensitively and after trimming; unknown ones are skipped.
    EXPECT_EQ(order(windows, {app("com.zzz", "Z"), app(" COM.B ", "B")}), split("A1 B1 C1 B2 A2"));
    // A repeated priority entry does not move a second window.
    EXPECT_EQ(order(windows, {app("com.c", "C"), app("com.c", "C")}), split("A1 C1 B1 B2 A2"));
    EXPECT_EQ(order(windows, {}), split("A1 B1 C1 B2 A2"));
    EXPECT_EQ(order({windows.first()}, {app("com.a", "A")}), split("A1"));
    EXPECT_TRUE(order({}, {app("com.a", "A")}).isEmpty());
}

// SameProcess comes first among the com.helper windows but shares process 1 with Cur, so it is
// passed over and Helper, from process 6, moves up. The empty priority identifier must match
// neither the window without an identifier nor the one whose identifier is blank.
TEST(SwitcherPriorityPolicy, SkipsWindowsOfTheCurrentProcessAndWithoutIdentifier)
{
    const QList<Window> windows{
        {"Cur", 1, QStringLiteral("com.cur")},
        {"SameProcess", 1, QStringLiteral("com.helper")}, // same process as the current window
        {"NoBundle", 4, std::nullopt},
        {"Blank", 5, QStringLiteral("  ")},
        {"Helper", 6, QStringLiteral("com.helper")},
    };
    EXPECT_EQ(order(windows, {app("com.helper", "H"), app("", "Empty")}),
              QStringList({"Cur", "Helper", "SameProcess", "NoBundle", "Blank"}));
}

// Cuts the stored text at each length from 0 to one byte short of the whole. The closing bracket
// is the last byte, so no shorter piece is a complete array, and data that was partly written can
// never pass for a shorter list.
TEST(SwitcherPriorityApp, NoTruncationOfStoredDataDecodes)
{
    const QByteArray full = *SwitcherPriorityApp::encodeList({app("com.a", "A"), app("com.b", "B")});
    for (qsizetype length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(SwitcherPriorityApp::decodeList(full.left(length)).has_value());
    }
}
