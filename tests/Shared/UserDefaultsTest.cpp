/*
 * Checks that typed settings come back as expected from two domains with one interface, one held
 * in memory and one kept in an INI file. The usual path is set(), then synchronize() to put the
 * values on disk, then typed reads through another instance, so that a value has to survive as
 * text. The parameterized tests run the same steps on both domains; the later ones write INI text
 * by hand and look at damaged lines, links, shared files, read-only use and the bytes left in the
 * folder. The last tests cover which identifiers may name a file and how the domains of other
 * applications are looked up. Tests with files work in temporary folders of their own.
 */
#include "Shared/AppIdentity.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/SettingsIniFormat.h"
#include "Shared/SettingsUserDefaults.h"
#include "Shared/UserDefaultsDomains.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace Vorazar;

namespace {

// Runs each case against memory and against an INI file read back by a second instance, so a
// value whose kind the file loses shows up as a conversion difference.
class UserDefaultsBackends : public ::testing::TestWithParam<bool> {
protected:
    // The parameter is the backend: true for the INI file, false for memory. Tests branch on it
    // only where the text in the file reads differently from the value in memory.
    bool usesFile() const { return GetParam(); }

    QString path() const { return m_dir.filePath(QStringLiteral("app.vorazar.Test.ini")); }

    // Stores the values, then returns a domain that reads them back.
    std::unique_ptr<UserDefaults> storedThenReopened(const QVariantMap &values)
    {
        // In memory there is nothing to parse, so the domain that was filled is itself returned,
        // and what the tests see is the conversion of the original kinds.
        if (!usesFile()) {
            auto memory = std::make_unique<InMemoryUserDefaults>();
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                EXPECT_TRUE(memory->set(it.key(), it.value()));
            return memory;
        }
        {
            // The writer lives in a block of its own and is synchronized in it, so the file is
            // complete and the writer gone before reopened() copies it.
            SettingsUserDefaults writer(path());
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                EXPECT_TRUE(writer.set(it.key(), it.value()));
            EXPECT_TRUE(writer.synchronize());
        }
        return reopened(path());
    }

    // QSettings keeps the values it wrote cached per file within a process, so reading the same
    // path again would not parse the file. A copy under a new name is read from disk, as the
    // next launch reads it.
    std::unique_ptr<SettingsUserDefaults> reopened(const QString &source)
    {
        // The counter gives each copy a new name, reopened-1.ini, then reopened-2.ini.
        // QFile::copy() does not overwrite an existing file, so a second call within one test
        // would fail on a constant name.
        const QString copy = m_dir.filePath(QStringLiteral("reopened-%1.ini").arg(++m_copies));
        EXPECT_TRUE(QFile::copy(source, copy));
        return std::make_unique<SettingsUserDefaults>(copy);
    }

    // Removed with its contents when the fixture goes. The domains handed out are locals of the
    // test body, so they are destroyed while the folder still exists.
    QTemporaryDir m_dir;
    int m_copies = 0;
};

// One stored value and what each typed read makes of it. The bool and number reads have no way to
// say "nothing", so they give false or 0; the optional ones tell an empty string ("") from no
// string at all (nullopt).
struct ConversionCase {
    // Also the key the value is stored under, so names must be unique: a second case of the same
    // name would overwrite the first in the map.
    const char *name;
    QVariant stored; // invalid: nothing stored
    bool asBool;
    qint64 asInteger;
    double asDouble;
    std::optional<QString> asString;
    std::optional<QByteArray> asData;
    std::optional<QStringList> asStringArray;
};

// A number in text is read from its start, after spaces: " 12.5px" gives 12 and 12.5. The integer
// read stops at the first character that is no digit, so "-7e1" is -7 as an integer but -70 as a
// double. "YES" is true as a flag yet 0 as a number. Data does not turn into text or a number even
// when its bytes are the digit 1, and a list with one element that is no string gives no string
// array.
const ConversionCase conversionCases[] = {
    {"absent", QVariant(), false, 0, 0, std::nullopt, std::nullopt, std::nullopt},
    {"bool true", true, true, 1, 1, "1", std::nullopt, std::nullopt},
    {"bool false", false, false, 0, 0, "0", std::nullopt, std::nullopt},
    {"integer", qint64(42), true, 42, 42, "42", std::nullopt, std::nullopt},
    {"zero", 0, false, 0, 0, "0", std::nullopt, std::nullopt},
    {"negative integer", -3, true, -3, -3, "-3", std::nullopt, std::nullopt},
    {"double", 8.75, true, 8, 8.75, "8.75", std::nullopt, std::nullopt},
    {"negative double truncates", -2.9, true, -2, -2.9, "-2.9", std::nullopt, std::nullopt},
    {"double zero", 0.0, false, 0, 0, "0", std::nullopt, std::nullopt},
    {"huge double saturates", 1e30, true, std::numeric_limits<qint64>::max(), 1e30, "1e+30", std::nullopt,
     std::nullopt},
    {"string YES", "YES", true, 0, 0, "YES", std::nullopt, std::nullopt},
    {"string yes", " yes ", true, 0, 0, " yes ", std::nullopt, std::nullopt},
    {"string true", "true", true, 0, 0, "true", std::nullopt, std::nullopt},
    {"string NO", "NO", false, 0, 0, "NO", std::nullopt, std::nullopt},
    {"string false", "False", false, 0, 0, "False", std::nullopt, std::nullopt},
    {"string 1", "1", true, 1, 1, "1", std::nullopt, std::nullopt},
    {"string 0", "0", false, 0, 0, "0", std::nullopt, std::nullopt},
    {"string number", " 12.5px", true, 12, 12.5, " 12.5px", std::nullopt, std::nullopt},
    {"string negative", "-7e1", true, -7, -70, "-7e1", std::nullopt, std::nullopt},
    {"string decimal comma is not a decimal", "0,5", false, 0, 0, "0,5", std::nullopt, std::nullopt},
    {"string word", "abc", false, 0, 0, "abc", std::nullopt, std::nullopt},
    {"empty string", "", false, 0, 0, "", std::nullopt, std::nullopt},
    {"string like a QSettings marker", "@Variant(x)", false, 0, 0, "@Variant(x)", std::nullopt, std::nullopt},
    {"data", QByteArray("\x00\x01\xff", 3), false, 0, 0, std::nullopt, QByteArray("\x00\x01\xff", 3), std::nullopt},
    {"data of text", QByteArray("1"), false, 0, 0, std::nullopt, QByteArray("1"), std::nullopt},
    {"string list", QStringList{"a", "b,c"}, false, 0, 0, std::nullopt, std::nullopt, QStringList{"a", "b,c"}},
    {"one-element list", QStringList{"only"}, false, 0, 0, std::nullopt, std::nullopt, QStringList{"only"}},
    {"empty list", QStringList{}, false, 0, 0, std::nullopt, std::nullopt, QStringList{}},
    {"list of strings", QVariantList{"x", "y"}, false, 0, 0, std::nullopt, std::nullopt, QStringList{"x", "y"}},
    {"mixed list", QVariantList{"x", 1}, false, 0, 0, std::nullopt, std::nullopt, std::nullopt},
    {"dictionary", QVariantMap{{"k", 1}}, false, 0, 0, std::nullopt, std::nullopt, std::nullopt},
};

} // namespace

// Puts all the cases into one domain and then asks for each key with every typed read, whatever
// its kind, so a change to one conversion shows up in the rows it touches.
TEST_P(UserDefaultsBackends, WrongKindStoredValuesConvertAsThePlatformDoes)
{
    QVariantMap values;
    for (const auto &c : conversionCases) {
        // The "absent" case is left out of the map, so its key is really unknown to the domain and
        // contains() must say false for it below.
        if (c.stored.isValid())
            values.insert(QString::fromLatin1(c.name), c.stored);
    }
    const auto defaults = storedThenReopened(values);
    // The file holds booleans and numbers as plain text, which reads as text does.
    struct AsText {
        qint64 asInteger;
        double asDouble;
        QString asString;
    };
    // Only the rows that differ once written are listed. A true becomes the text "true", which
    // starts with no digit, so it counts as 0 instead of 1. 1e30 becomes "1e+30": the integer read
    // stops at the e and gives 1, where memory saturates at the largest qint64. 42 or -2.9 read
    // the same from text and need no entry.
    const QMap<QString, AsText> inTheFile = {
        {"bool true", {0, 0, "true"}},
        {"bool false", {0, 0, "false"}},
        {"huge double saturates", {1, 1e30, "1e+30"}},
    };
    for (const auto &c : conversionCases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::fromLatin1(c.name);
        // Checked outside the branch because a flag must read the same from both backends: "true"
        // and "false" as text give the same answer as the booleans.
        EXPECT_EQ(defaults->boolForKey(key), c.asBool);
        if (usesFile() && inTheFile.contains(key)) {
            const AsText text = inTheFile.value(key);
            EXPECT_EQ(defaults->integerForKey(key), text.asInteger);
            EXPECT_DOUBLE_EQ(defaults->doubleForKey(key), text.asDouble);
            EXPECT_EQ(defaults->stringForKey(key), text.asString);
        } else {
            EXPECT_EQ(defaults->integerForKey(key), c.asInteger);
            EXPECT_DOUBLE_EQ(defaults->doubleForKey(key), c.asDouble);
            EXPECT_EQ(defaults->stringForKey(key), c.asString);
        }
        // Data, arrays and presence also have one expectation for both backends, so the file must
        // keep bytes and lists apart from plain text.
        EXPECT_EQ(defaults->dataForKey(key), c.asData);
        EXPECT_EQ(defaults->stringArrayForKey(key), c.asStringArray);
        EXPECT_EQ(defaults->contains(key), c.stored.isValid());
    }
}

TEST_P(UserDefaultsBackends, ValuesKeepTheirKind)
{
    // The 123 milliseconds are there on purpose: a format that kept whole seconds only would fail
    // the comparison with the date read back.
    const QDateTime cleared = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    // The values hold what INI text finds hard: line breaks, quotes, semicolons, equals signs, a
    // NUL byte, a comma inside a list element, a leading @. A one-element list could be mistaken
    // for a string, and an empty one for no value.
    const QVariantMap values{
        {"flag", true},
        {"number", 0.45},
        {"count", qint64(4)},
        {"text", QStringLiteral("línea 1\nline 2 = \"quoted\"; ;comment")},
        {"json", QByteArray(R"({"a":[1,2]})")},
        {"binary", QByteArray("\x00\n\r\xfe", 4)},
        {"keys", QStringList{"a", "b, c", "@d"}},
        {"single", QStringList{"one"}},
        {"none", QStringList{}},
        {"date", cleared},
        {"nested", QVariantMap{{"list", QVariantList{1, "two", false}}, {"map", QVariantMap{{"x", 1.5}}}}},
    };
    const auto defaults = storedThenReopened(values);
    // These three lose their kind in the file by design, so for them the test asks for a string
    // from objectForKey() and for the value from the typed reads.
    const QStringList plainInTheFile = {"flag", "number", "count"};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVariant read = defaults->objectForKey(it.key());
        if (usesFile() && plainInTheFile.contains(it.key())) {
            // Written as plain text: the typed reads give the value back.
            EXPECT_EQ(read.typeId(), QMetaType::QString) << read.typeName();
            if (it.value().typeId() == QMetaType::Bool)
                EXPECT_EQ(defaults->boolForKey(it.key()), it.value().toBool());
            else
                EXPECT_DOUBLE_EQ(defaults->doubleForKey(it.key()), it.value().toDouble());
            // Skips the comparison of kinds below, which a number held as text could not pass.
            continue;
        }
        // The type is compared on its own because QVariant can call numbers of different types
        // equal, so equality alone would not notice an integer that came back as a double.
        EXPECT_EQ(read.typeId(), it.value().typeId()) << read.typeName();
        EXPECT_EQ(read, it.value());
    }
    EXPECT_EQ(defaults->dateForKey("date"), cleared);
    EXPECT_EQ(defaults->stringArrayForKey("single"), QStringList{"one"});
    EXPECT_EQ(defaults->stringArrayForKey("none"), QStringList{});
    // A dictionary is not an array, although it holds one: the read gives nothing instead of
    // converting. The next line goes two levels down to show that nested maps survive too.
    EXPECT_EQ(defaults->arrayForKey("nested"), std::nullopt);
    EXPECT_EQ(defaults->dictionaryForKey("nested")->value("map").toMap().value("x").toDouble(), 1.5);
    // Sorted on both sides, so the order of storedKeys() is no part of this check. Equality also
    // rules out extra keys that the storage might add for itself.
    QStringList keys = defaults->storedKeys();
    keys.sort();
    QStringList expected = values.keys();
    expected.sort();
    EXPECT_EQ(keys, expected);
}

TEST_P(UserDefaultsBackends, RegistrationDomainAnswersOnlyWhenNothingIsStored)
{
    // snapGap is stored as 20 before 8 is registered for it, so the reads below can tell which of
    // the two answered.
    auto defaults = storedThenReopened({{"snapGap", 20.0}});
    defaults->registerDefaults({{"snapGap", 8.0}, {"masterEnabled", true}, {"switcherFullWindowPreview", false}});

    EXPECT_EQ(defaults->doubleForKey("snapGap"), 20.0);
    EXPECT_TRUE(defaults->boolForKey("masterEnabled"));
    // contains() counts a registered value even when that value is false, while hasStoredValue()
    // on the next line looks only at what was stored.
    EXPECT_TRUE(defaults->contains("switcherFullWindowPreview"));
    EXPECT_FALSE(defaults->hasStoredValue("masterEnabled"));
    EXPECT_FALSE(defaults->boolForKey("onboardingReturnsToSettings")); // neither stored nor registered

    // A stored false must hide the registered true. A domain that took false for "nothing stored"
    // would answer true here.
    EXPECT_TRUE(defaults->set("masterEnabled", false));
    EXPECT_FALSE(defaults->boolForKey("masterEnabled"));
    // Removing the stored 20 uncovers the registered 8; it does not remove the registration.
    defaults->remove("snapGap");
    EXPECT_EQ(defaults->doubleForKey("snapGap"), 8.0);
    EXPECT_TRUE(defaults->set("masterEnabled", QVariant())); // an invalid value removes
    EXPECT_TRUE(defaults->boolForKey("masterEnabled"));
    EXPECT_TRUE(defaults->set(QString(), 1)); // ignored
    EXPECT_FALSE(defaults->contains(QString()));
    EXPECT_TRUE(defaults->synchronize());

    // By now snapGap was removed and masterEnabled unset, so the file should hold no key at all.
    // Any key found in the fresh copy would have come from the registration.
    if (usesFile()) {
        // The registration is volatile: nothing of it reaches the file.
        const auto fromDisk = reopened(static_cast<SettingsUserDefaults &>(*defaults).filePath());
        EXPECT_EQ(fromDisk->storedKeys(), QStringList{});
        EXPECT_FALSE(fromDisk->contains("snapGap"));
    }
}

// Names the two runs, so a failure reads as .../Memory or .../IniFile instead of as an index.
INSTANTIATE_TEST_SUITE_P(Backends, UserDefaultsBackends, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "IniFile" : "Memory"; });

TEST(SettingsUserDefaults, HandEditedTextReadsAsStrings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hand.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The list is written as a person would write it, with a space after the comma. It must read
    // as "a" and "b", without that space.
    file.write("[General]\nsnapGap=10\nedgeSnapEnabled=false\ndockHoverDelay=0.6\nkeys=a, b\n");
    file.close();

    SettingsUserDefaults defaults(path);
    EXPECT_EQ(defaults.objectForKey("snapGap").typeId(), QMetaType::QString);
    EXPECT_EQ(defaults.doubleForKey("snapGap"), 10.0);
    EXPECT_FALSE(defaults.boolForKey("edgeSnapEnabled"));
    EXPECT_EQ(defaults.doubleForKey("dockHoverDelay"), 0.6);
    EXPECT_EQ(defaults.stringArrayForKey("keys"), (QStringList{"a", "b"}));
}

// Each read that tells takes a key's last line that reads and tells the one after it as damage; a
// key only inside a comment, on no line of its own, reads as absent and as taken by damage, which
// keeps nothing aside; one in a value that took in another line is damage naming it.
TEST(SettingsUserDefaults, TheReadsThatTellTakeTheLastLineThatReadsAndKnowAKeyOnlyInsideAComment)
{
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    // Takes the text of a date from the format itself: the second line of a one-key file is the d=
    // line, and mid(2) cuts off its "d=". The date case below therefore follows the format if its
    // notation changes.
    const QByteArray date = SettingsIniFormat::write({{"d", when}}).split('\n').value(1).mid(2);
    struct Case {
        const char *name;
        QByteArray lines;
        // Returns the optional packed in a QVariant, so flags, numbers, texts and dates fit one
        // table. The expected side must pack the same optional type, as variants of unlike types
        // would not compare equal here.
        std::function<QVariant(UserDefaults &)> read;
        QVariant expected; // invalid: none
        bool damaged;
        bool taken = false; // damageMayHaveTaken("k"): a line of it is damaged, or it stands only inside another
    };
    const auto flag = [](UserDefaults &d) { return QVariant::fromValue(d.readFlag("k", {})); };
    const auto number = [](UserDefaults &d) { return QVariant::fromValue(d.readNumber("k", {})); };
    // The condition makes a text valid only if it starts with an a, so "abc" reads and "xyz" is
    // refused although both are sound lines.
    const auto text = [](UserDefaults &d) {
        return QVariant::fromValue(d.readText("k", [](const QString &t) { return t.startsWith(u'a'); }, "no a", {}));
    };
    const auto dateRead = [](UserDefaults &d) { return QVariant::fromValue(d.readDate("k", {})); };
    // Lines are tried from the last one up. With k=4, k=1 plus a control byte, and k=wide, the
    // last is no number and the middle one is damaged, so 4 is the answer; the damaged line also
    // makes damageMayHaveTaken() true. Without such a line, as with k=4, k=12, k=wide, the answer
    // is 12, damage is still told, but nothing may have been taken.
    const QList<Case> cases{
        {"a flag, the last line no flag", "k=false\nk=maybe\n", flag, QVariant::fromValue(std::optional(false)), true},
        {"a number, the last line no number", "k=4\nk=12\nk=wide\n", number, QVariant::fromValue(std::optional(12.0)),
         true},
        {"a number, the last line no number and the one before damaged", "k=4\nk=1\x01\nk=wide\n", number,
         QVariant::fromValue(std::optional(4.0)), true, true},
        {"a text the reader takes, then one it refuses", "k=abc\nk=xyz\n", text,
         QVariant::fromValue(std::optional(QStringLiteral("abc"))), true},
        {"a date, then none", "k=" + date + "\nk=never\n", dateRead, QVariant::fromValue(std::optional(when)), true},
        {"no line reads", "k=wide\nk=narrow\n", number, QVariant::fromValue(std::optional<double>()), true, true},
        {"both read", "k=4\nk=12\n", number, QVariant::fromValue(std::optional(12.0)), false},
        {"only inside a comment", "; k=12\n", number, QVariant::fromValue(std::optional<double>()), false, true},
        {"only inside a comment after a value", "j=1 ;(k=12)\n", number, QVariant::fromValue(std::optional<double>()),
         false, true},
        {"inside a comment and on its own line", "; k=8\nk=12\n", number, QVariant::fromValue(std::optional(12.0)),
         false},
        {"inside a value after a space", "j=1 k=12\n", number, QVariant::fromValue(std::optional<double>()), true,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("app.vorazar.Test.ini");
        Testing::writeFile(path, "[General]\n" + c.lines);
        {
            SettingsUserDefaults defaults(path, {.keys = {"j", "k"}});
            // The read has to come before the two questions about damage: k=maybe is a sound line
            // of text until it is read as a flag.
            EXPECT_EQ(c.read(defaults), c.expected);
            EXPECT_EQ(defaults.storedValuesDamaged(), c.damaged);
            EXPECT_EQ(defaults.damageMayHaveTaken("k"), c.taken);
            // Writes the outcome of the read back, so that the second domain below starts from the
            // repaired file.
            EXPECT_TRUE(defaults.synchronize());
        }
        // What the first read took is what the file holds next.
        SettingsUserDefaults next(path, {.keys = {"j", "k"}});
        // After damage the second domain must give the same answer and find no damage, so one read
        // and one synchronize() are enough to settle it. Where no line was readable, the same
        // answer means still nothing.
        if (c.damaged) {
            EXPECT_EQ(c.read(next), c.expected);
            EXPECT_FALSE(next.storedValuesDamaged());
        }
    }
}

// A person opening the file reads and edits booleans and numbers as text; values an earlier
// version wrote in the typed form still read.
TEST(SettingsUserDefaults, BooleansAndNumbersAreWrittenAsPlainText)
{
    struct Case {
        const char *key;
        QVariant value;
        const char *line;
    };
    // 12.0 is written without a decimal part, and a third with 16 digits, which is enough to read
    // back as the same double.
    const Case cases[] = {
        {"masterEnabled", true, "masterEnabled=true"},
        {"edgeSnapEnabled", false, "edgeSnapEnabled=false"},
        {"snapGap", 12.0, "snapGap=12"},
        {"windowAnimationDuration", 0.21, "windowAnimationDuration=0.21"},
        {"dockHoverDelay", 1.0 / 3.0, "dockHoverDelay=0.3333333333333333"},
        {"offset", -2.5, "offset=-2.5"},
        {"count", qint64(4), "count=4"},
        {"chapter", QStringLiteral("edgeSnap"), "chapter=edgeSnap"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("plain.ini");
    {
        SettingsUserDefaults writer(path);
        for (const Case &c : cases)
            EXPECT_TRUE(writer.set(QString::fromLatin1(c.key), c.value));
        ASSERT_TRUE(writer.synchronize());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // @Variant is how QSettings marks a value it serialized in binary form, which a person could
    // not edit.
    EXPECT_FALSE(text.contains("@Variant")) << text.toStdString();
    const QList<QByteArray> lines = text.split('\n');
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath("copy.ini");
    // Read from a copy under another path, so the text is parsed from disk and not answered from
    // what QSettings cached for the first file.
    ASSERT_TRUE(QFile::copy(path, copy));
    SettingsUserDefaults reader(copy);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // Compares whole lines, so snapGap=12.0 or snapGap=120 would not pass for snapGap=12.
        EXPECT_TRUE(lines.contains(QByteArray(c.line))) << text.toStdString();
        const QString key = QString::fromLatin1(c.key);
        if (c.value.typeId() == QMetaType::QString)
            EXPECT_EQ(reader.stringForKey(key), c.value.toString());
        else if (c.value.typeId() == QMetaType::Bool)
            EXPECT_EQ(reader.boolForKey(key), c.value.toBool());
        else
            EXPECT_DOUBLE_EQ(reader.doubleForKey(key), c.value.toDouble());
    }

    // The typed form of earlier versions.
    const QString old = dir.filePath("old.ini");
    {
        // That form wraps the value in a one-element list. QSettings writes at the latest when it
        // is destroyed, so the block must end before the domain opens the file.
        QSettings settings(old, QSettings::IniFormat);
        settings.setValue("snapGap", QVariantList{20.0});
        settings.setValue("masterEnabled", QVariantList{false});
    }
    SettingsUserDefaults earlier(old);
    EXPECT_EQ(earlier.doubleForKey("snapGap"), 20.0);
    // Compared as a QVariant to show that the wrapping is taken off and the kind kept: a real
    // false, neither a list nor the text "false".
    EXPECT_EQ(earlier.objectForKey("masterEnabled"), QVariant(false));
}

TEST(SettingsUserDefaults, OpensLazilyAndCreatesItsFolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config/deeper/app.vorazar.Vorazar.ini");
    {
        // Constructing the domain touches nothing on disk. Both missing folders, config and
        // deeper, have to be made by the time the value is synchronized.
        SettingsUserDefaults defaults(path);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(defaults.set("masterEnabled", false));
        EXPECT_TRUE(defaults.synchronize());
    }
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(SettingsUserDefaults(path).boolForKey("masterEnabled"));
    // Needed besides the line above, because a key that was never written reads as false as well.
    EXPECT_TRUE(SettingsUserDefaults(path).hasStoredValue("masterEnabled"));
}

// Two copies on one file (one per display) write in turn: each keeps what the other wrote where it
// changed nothing itself, a key one of them removed stays removed, and nothing is kept aside.
TEST(SettingsUserDefaults, TwoCopiesOnOneFileLoseNothingOfEachOther)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("app.vorazar.Vorazar.ini");
    // Both domains open before anything is written, so neither has seen the other's keys. Each
    // synchronize() must merge its own changes into what the file holds by then: second keeps
    // snapGap and dockHoverDelay, and first later picks up masterEnabled while dropping
    // dockHoverDelay. Writing out its own view alone would lose the other's keys.
    SettingsUserDefaults first(path);
    SettingsUserDefaults second(path);
    EXPECT_TRUE(first.set("snapGap", 20.0));
    EXPECT_TRUE(first.set("dockHoverDelay", 1.0));
    ASSERT_TRUE(first.synchronize());
    EXPECT_TRUE(second.set("masterEnabled", false));
    ASSERT_TRUE(second.synchronize());
    EXPECT_TRUE(first.set("edgeThreshold", 30.0));
    first.remove("dockHoverDelay");
    ASSERT_TRUE(first.synchronize());

    const SettingsUserDefaults next(path);
    EXPECT_EQ(next.storedKeys(), (QStringList{"edgeThreshold", "masterEnabled", "snapGap"}));
    EXPECT_EQ(next.doubleForKey("snapGap"), 20.0);
    EXPECT_FALSE(next.boolForKey("masterEnabled"));
    // A merge is no damage: a file kept aside would show up in this list as a second entry.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"app.vorazar.Vorazar.ini"});
}

// A settings file that is a symbolic link into another folder (as dotfile managers make) stays one:
// the file it names is written, and kept aside beside itself when another program replaced it.
TEST(SettingsUserDefaults, ASymbolicLinkStaysOneAndItsFileIsKeptAside)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("dotfiles"));
    const QString target = dir.filePath("dotfiles/vorazar.ini");
    const QString path = dir.filePath("app.vorazar.Vorazar.ini");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("snapGap=20\n");
    }
    // The link names its target relative to the folder the link is in, so the domain has to
    // resolve it from there and not from the working folder.
    ASSERT_TRUE(QFile::link("dotfiles/vorazar.ini", path));
    // A clock that stands still makes the name of the file kept aside predictable: 2 January 2026,
    // 03:04:05 becomes 20260102-030405.
    SettingsUserDefaults defaults(path, {.now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); }});
    EXPECT_TRUE(defaults.set("masterEnabled", false));
    ASSERT_TRUE(defaults.synchronize());
    {
        // Plays the other program: it overwrites the target itself, between two writes of a domain
        // that stays open.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("\x01\x02 no settings here\n");
    }
    EXPECT_TRUE(defaults.set("snapGap", 8.0));
    ASSERT_TRUE(defaults.synchronize());

    // Writing a new file over the path would have put a plain file in place of the link.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(SettingsUserDefaults(target).doubleForKey("snapGap"), 8.0);
    // This value was set before the file was replaced, and the replacement held nothing of it. It
    // must come back from what the open domain still knows.
    EXPECT_TRUE(SettingsUserDefaults(target).hasStoredValue("masterEnabled"));
    // Looked for in the dotfiles folder, next to the real file, and not next to the link.
    QFile kept(dir.filePath("dotfiles/vorazar.damaged-20260102-030405.ini"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("\x01\x02 no settings here\n"));
}

namespace {

using Testing::readFile;
using Testing::writeFile;

// Every file of the folder by name, with its bytes.
QMap<QString, QByteArray> folderBytes(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden files are included, so a leftover whose name starts with a dot also breaks a
    // comparison of two snapshots. Subfolders are not looked into.
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        files.insert(entry.fileName(), readFile(entry.filePath()));
    return files;
}

} // namespace

// A value of a kind the file does not hold is refused where it is set, with an error that names
// it, and nothing is written; the file never holds what it cannot read back. The domain in memory
// refuses the same values: one rule for every domain. A number of any size is held (as text),
// but not inside a list, where it keeps its kind.
TEST(UserDefaults, AValueOfAKindTheFileDoesNotHoldIsRefusedByEveryDomain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("app.vorazar.Test.ini");
    SettingsUserDefaults file(path);
    InMemoryUserDefaults memory;
    // Each value goes with the kind its error must name. For a value inside a list or map that is
    // the inner kind, QUuid or QSizeF, so the check has to go down into containers.
    const QList<std::pair<QVariant, QString>> refused{
        {QUrl("https://x"), "QUrl"},
        {QRectF(1, 2, 3, 4), "QRectF"},
        {QVariantList{1, QUuid()}, "QUuid"},
        {QVariantMap{{"k", QSizeF(1, 2)}}, "QSizeF"},
        {QVariantList{QVariant::fromValue(short(1))}, "short"},
    };
    for (UserDefaults *defaults : {static_cast<UserDefaults *>(&file), static_cast<UserDefaults *>(&memory)}) {
        SCOPED_TRACE(defaults == &file ? "file" : "memory");
        // A good value is stored under the same key first, so the test can tell a refusal that
        // leaves the old value alone from one that clears it.
        ASSERT_TRUE(defaults->set("kept", QRect(1, 2, 3, 4)));
        ASSERT_TRUE(defaults->set("number", QVariant::fromValue(short(7))));
        ASSERT_TRUE(defaults->synchronize());
        const QByteArray before = readFile(path);
        for (const auto &[value, kind] : refused) {
            SCOPED_TRACE(kind.toStdString());
            const auto set = defaults->set("kept", value);
            // Stops the test if the value was accepted, since error() may be read only from a
            // result that failed.
            ASSERT_FALSE(set);
            EXPECT_TRUE(set.error().contains("\"kept\"")) << set.error().toStdString();
            EXPECT_TRUE(set.error().contains("kind " + kind)) << set.error().toStdString();
            EXPECT_TRUE(defaults->synchronize());
        }
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(defaults->objectForKey("kept"), QVariant(QRect(1, 2, 3, 4)));
        EXPECT_EQ(defaults->integerForKey("number"), 7);
    }
    EXPECT_EQ(SettingsUserDefaults(path).objectForKey("kept"), QVariant(QRect(1, 2, 3, 4)));
}

// A domain opened on another copy's settings only reads them: whatever the file holds, damaged or
// not, its folder stays byte for byte as it was, and a change is refused.
TEST(SettingsUserDefaults, ADomainThatOnlyReadsLeavesItsFolderAsItWas)
{
    struct Case {
        const char *name;
        QByteArray text;
        QVariantMap values; // what it reads
    };
    // In the second case the quote opened after e= closes only at the one after g=, so read
    // strictly a=1 lies inside a quoted value; it must still be found. The byte case gives its
    // length, 6, because a NUL would otherwise end the literal early. The values read are the text
    // "1", as the file holds plain text.
    const QList<Case> cases{
        {"a quoted value cut off", "a=1\nb=\"x, y", {{"a", "1"}}},
        {"two stray quotes", "e=\"false\na=1\ng=\"12\n", {{"a", "1"}}},
        {"a comment QSettings drops", "; mine\na=1\n", {{"a", "1"}}},
        {"bytes that are not text", QByteArray("a=1\n\0\x01", 6), {{"a", "1"}}},
        {"a typed value nested too deep",
         "a=1\nb=@Variant(" + QByteArray(3000, 'x').replace("x", "\\0\\0\\0\\t\\0\\0\\0\\x1") + ")\n",
         {{"a", "1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("app.vorazar.Vorazar.ini");
        writeFile(path, c.text);
        // Taken before the domain opens, so that even a change made by opening or reading would
        // show.
        const QMap<QString, QByteArray> before = folderBytes(dir.path());
        {
            SettingsUserDefaults installed(path, {.readOnly = true});
            QVariantMap read;
            for (const QString &key : installed.storedKeys())
                read.insert(key, installed.objectForKey(key));
            EXPECT_EQ(read, c.values);
            // Tries each way to change something: set, remove and a report of damage. None may
            // leave an unsaved change behind, and synchronize() still succeeds because there is
            // nothing to write.
            EXPECT_FALSE(installed.set("a", "2"));
            installed.remove("a");
            installed.reportDamagedValue("a", "damaged");
            EXPECT_FALSE(installed.hasUnsavedChanges());
            EXPECT_TRUE(installed.synchronize());
        }
        // Compared after the block, so a write made while the domain is destroyed would be caught
        // as well.
        EXPECT_EQ(folderBytes(dir.path()), before);
    }
}

// The ignored-lines file keeps whole blocks, each with its heading, the newest first, within its
// bound; the newest is kept whole whatever its size (at most a settings file's lines).
TEST(SettingsUserDefaults, TheIgnoredLinesFileKeepsWholeBlocksTheNewestFirst)
{
    constexpr qint64 bound = SettingsUserDefaults::maximumIgnoredLinesSize;
    // A block as the domain writes it, of about `size` bytes.
    const auto block = [](const QByteArray &name, qint64 size) {
        // The heading comes first, then filler lines until the size is reached, so a block may run
        // over by less than one line.
        QByteArray text = "; kept from " + name + ": line(s) 1-9, which hold a comment or no setting\n";
        while (text.size() < size)
            text += "; " + name + " note\n";
        return text;
    };
    struct Case {
        const char *name;
        // The blocks stand in the file from oldest to newest, and the new one is added at the end.
        // "Newest first" is about which blocks get room within the bound, not about their order in
        // the file.
        QList<qint64> older; // the blocks already kept, oldest first
        qint64 comments; // bytes of comment lines in the settings file
        QList<int> olderKept;
    };
    // In the second case half, a quarter and half of the bound make 1.25 times the bound. Dropping
    // the oldest block leaves three quarters, so only block 1 stays. In the third case the 4 bytes
    // held back are for the line a=1, which keeps the settings file within its own largest size.
    const QList<Case> cases{
        {"within the bound, after the older blocks", {1000, 1000}, 1000, {0, 1}},
        {"the oldest blocks go whole", {bound / 2, bound / 4}, bound / 2, {1}},
        {"a block as large as a settings file keeps its heading",
         {1000},
         SettingsUserDefaults::maximumFileSize - 4,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("app.vorazar.Test.ini");
        QList<QByteArray> older;
        for (qsizetype i = 0; i < c.older.size(); ++i)
            older.append(block("older" + QByteArray::number(i), c.older[i]));
        writeFile(dir.filePath("app.vorazar.Test.ignored-lines.ini"), older.join());
        QByteArray comments;
        // 11 is the length of the line added below, so the loop stops before it would pass the
        // wanted size: 1000 bytes give 90 lines, 990 bytes.
        while (comments.size() + 11 <= c.comments)
            comments += "; new note\n";
        writeFile(path, comments + "a=1\n");
        {
            SettingsUserDefaults defaults(path);
            // A change gives synchronize() a reason to rewrite the settings file, which is when
            // its comment lines move to the ignored-lines file.
            EXPECT_TRUE(defaults.set("b", 2));
            ASSERT_TRUE(defaults.synchronize());
        }
        QByteArray expected;
        for (const int kept : c.olderKept)
            expected += older[kept];
        const QByteArray ignored = readFile(dir.filePath("app.vorazar.Test.ignored-lines.ini"));
        // Must hold before the cut below: sliced() requires a position inside the text.
        ASSERT_TRUE(ignored.startsWith(expected));
        const QByteArray newest = ignored.sliced(expected.size());
        EXPECT_TRUE(newest.startsWith("; kept from app.vorazar.Test.ini: line(s) 1-"));
        // The comments must follow the heading's line break directly and unchanged, byte for byte.
        EXPECT_TRUE(newest.endsWith("\n" + comments));
        EXPECT_EQ(newest.count('\n'), comments.count('\n') + 1) << "the heading and every comment";
        // The newest block may pass the bound by itself, but then it must be alone: any older
        // block beside it would make the file larger than both limits.
        EXPECT_LE(ignored.size(), std::max<qint64>(bound, newest.size()))
            << "within the bound but for the newest block";
    }
}

TEST(SettingsUserDefaults, DomainFileStaysInsideTheConfigFolder)
{
    struct Case {
        const char *identifier;
        bool valid;
    };
    // A valid identifier has at least two parts joined by single dots, made here of ASCII letters,
    // digits, hyphens and underscores. Slashes, backslashes and empty parts are refused, so that
    // ../evil.name cannot name a file outside the folder.
    const Case cases[] = {
        {"app.vorazar.Vorazar", true},
        {"com.knollsoft.Rectangle", true},
        {"app.vorazar.Vorazar-dev_2", true},
        {"", false},
        {"single", false},
        {"../evil.name", false},
        {"app/../../etc", false},
        {"app.vorazar/Vorazar", false},
        {"app..vorazar", false},
        {".app.vorazar", false},
        {"app.vorazar.", false},
        {"app.vorazar\\x", false},
        {"app.vor azar", false},
        {"app.vörazar", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier);
        const QString identifier = QString::fromUtf8(c.identifier);
        EXPECT_EQ(AppIdentity::isValidBundleIdentifier(identifier), c.valid);
        // The path is built only from an identifier that passes the same check; otherwise the
        // caller gets an error and no path to use by mistake.
        const auto path = SettingsUserDefaults::domainFilePath("/home/u/.config", identifier);
        if (c.valid)
            EXPECT_EQ(path, "/home/u/.config/" + identifier + ".ini");
        else
            EXPECT_EQ(path, std::unexpected(UserDefaultsError::invalidBundleIdentifier));
    }
    // 261 characters, all of an allowed kind and with one dot in place, so it is the length alone
    // that is refused.
    EXPECT_FALSE(AppIdentity::isValidBundleIdentifier(QString(200, 'a') + "." + QString(60, 'b')));
    // A valid identifier with no folder has an error of its own, instead of a path that starts at
    // the root.
    EXPECT_EQ(SettingsUserDefaults::domainFilePath(QString(), "app.vorazar.Vorazar"),
              std::unexpected(UserDefaultsError::noConfigurationFolder));
    // Only the end is compared, because the folder in front depends on the environment the test
    // runs in.
    EXPECT_TRUE(SettingsUserDefaults::standardFilePath(AppIdentity::bundleIdentifierString())
                    ->endsWith("/app.vorazar.Vorazar.ini"));
}

TEST(UserDefaultsDomains, OtherApplicationsAreAbsentUnlessProvided)
{
    InMemoryUserDefaultsDomains domains;
    // An application nobody provided gives a null pointer, not an empty domain, so callers must
    // check before they read.
    EXPECT_EQ(domains.domain("com.apple.dock"), nullptr);

    auto dock = std::make_shared<InMemoryUserDefaults>(QVariantMap{{"autohide", true}, {"orientation", "left"}});
    domains.provide("com.apple.dock", dock);
    const std::shared_ptr<const UserDefaults> read = domains.domain("com.apple.dock");
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->boolForKey("autohide"));
    EXPECT_EQ(read->stringForKey("orientation"), "left");
    EXPECT_EQ(domains.domain("com.apple.symbolichotkeys"), nullptr);

    // Providing null takes the domain away again for later lookups. The object itself lives on
    // here, as dock and read still share it.
    domains.provide("com.apple.dock", nullptr);
    EXPECT_EQ(domains.domain("com.apple.dock"), nullptr);
}
