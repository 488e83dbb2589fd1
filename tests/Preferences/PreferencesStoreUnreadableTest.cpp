// Stored values that cannot be read: the fallback, one warning per key at load, and the value
// kept: a value that does not read with the whole file, kept aside as damage; lines that hold no
// setting copied aside, as written, before the first write that would lose them.

#include "Preferences/PreferencesStore.h"
#include "Shared/Logging.h"
#include "Shared/NotificationCenter.h"
#include "Preferences/PreferencesStoreFixture.h"
#include "Shared/SettingsUserDefaults.h"
#include "support/CapturedLogMessages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace Vorazar::Testing {
namespace {

struct UnreadableCase {
    const char *name;
    QByteArray key; // the key as the file names it; empty for lines without one
    QVariantMap seeded; // written through the domain, in its typed form
    QByteArray appended; // then appended to the file as a person would type it
    QString warningNames; // what the one warning of the case names
    QString fallback; // what it says is used instead
    std::function<void(const PreferencesStore &)> expectFallback;
    // Replaces the unreadable value; none when the launch itself rewrites it.
    std::function<void(PreferencesStore &)> replace;
    std::function<void(const QByteArray &aside)> expectKept;
    // Damage of the file (text that no longer parses as JSON): the file is kept aside whole, and
    // expectKept sees that copy.
    bool keptWithTheFile = false;
};

class PreferencesStoreUnreadable : public ::testing::TestWithParam<UnreadableCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("app.vorazar.Test.ini"));
        m_asidePath = m_dir.filePath(QStringLiteral("app.vorazar.Test.ignored-lines.ini"));
        // Seeded in a file of its own: QSettings caches a file it wrote within the process.
        const QString seedPath = m_dir.filePath(QStringLiteral("seed.ini"));
        {
            SettingsUserDefaults seed(seedPath);
            EXPECT_TRUE(seed.set(QStringLiteral("snapGap"), 12.0));
            for (auto it = GetParam().seeded.cbegin(); it != GetParam().seeded.cend(); ++it)
                EXPECT_TRUE(seed.set(it.key(), it.value()));
            ASSERT_TRUE(seed.synchronize());
        }
        writeFile(m_path, readFile(seedPath) + "masterEnabled=false\n" + GetParam().appended);
        writeFile(m_asidePath, "; kept earlier\nold=1\n");
    }

    // One start of the application on the settings file.
    PreferencesStore &launch()
    {
        m_store.reset();
        if (m_defaults) {
            EXPECT_TRUE(m_defaults->synchronize());
        }
        m_defaults = std::make_unique<SettingsUserDefaults>(m_path);
        m_store = std::make_unique<PreferencesStore>(*m_defaults, m_notifications);
        return *m_store;
    }

    void finish()
    {
        m_store.reset();
        ASSERT_TRUE(m_defaults->synchronize());
    }

    QByteArray aside() const { return readFile(m_asidePath); }

    QTemporaryDir m_dir;
    QString m_path;
    QString m_asidePath;
    NotificationCenter m_notifications;
    std::unique_ptr<SettingsUserDefaults> m_defaults;
    std::unique_ptr<PreferencesStore> m_store;
};

TEST_P(PreferencesStoreUnreadable, WarnsFallsBackKeepsTheValueAsideOnceAndKeepsTheGoodValues)
{
    const UnreadableCase &unreadable = GetParam();
    {
        CapturedLogMessages warnings(lcPreferences());
        PreferencesStore &store = launch();
        ASSERT_EQ(warnings.warnings.size(), 1) << warnings.warnings.join(u'\n').toStdString();
        EXPECT_TRUE(warnings.warnings.first().contains(unreadable.warningNames))
            << warnings.warnings.first().toStdString();
        EXPECT_TRUE(warnings.warnings.first().contains(unreadable.fallback)) << warnings.warnings.first().toStdString();
        unreadable.expectFallback(store);
        EXPECT_EQ(store.snapGap.value(), 12.0);
        EXPECT_FALSE(store.masterEnabled.value());

        if (unreadable.replace) {
            // Kept in the settings file until the setting is assigned, and only then copied.
            ASSERT_TRUE(m_defaults->synchronize());
            EXPECT_TRUE(readFile(m_path).contains('\n' + unreadable.key + '='));
            EXPECT_FALSE(aside().contains('\n' + unreadable.key + '='));
            unreadable.replace(store);
        }
        finish();
    }
    const QByteArray kept = aside();
    EXPECT_TRUE(kept.startsWith("; kept earlier\nold=1\n")) << kept.toStdString();
    const QStringList damaged = QDir(m_dir.path()).entryList({QStringLiteral("app.vorazar.Test.damaged-*.ini")});
    if (unreadable.keptWithTheFile) {
        ASSERT_EQ(damaged.size(), 1);
        unreadable.expectKept(readFile(m_dir.filePath(damaged.front())));
    } else {
        EXPECT_EQ(damaged, QStringList());
        unreadable.expectKept(kept);
    }

    CapturedLogMessages warnings(lcPreferences());
    PreferencesStore &again = launch();
    EXPECT_EQ(warnings.warnings, QStringList());
    EXPECT_EQ(again.snapGap.value(), 12.0);
    EXPECT_FALSE(again.masterEnabled.value());
    if (unreadable.replace)
        unreadable.replace(again);
    finish();
    EXPECT_EQ(aside(), kept);
}

// The value of `key` as QSettings reads it back from the file it was kept in.
QVariant keptValue(const QByteArray &aside, const QString &key)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.ini"));
    writeFile(path, aside);
    return QSettings(path, QSettings::IniFormat).value(key);
}

const QByteArray outOfRangeTable =
    R"({"leftHalf":{"keyCode":123,"modifiers":786432},"rightHalf":{"keyCode":70000,"modifiers":786432}})";
// Center on key code 52, which no key of the key table has.
const QByteArray noKeyTable = R"({"center":{"keyCode":52,"modifiers":786432}})";

INSTANTIATE_TEST_SUITE_P(
    Kinds, PreferencesStoreUnreadable,
    ::testing::Values(
        UnreadableCase{"ShortcutTableWithOneEntryOutOfRange",
                       "shortcuts",
                       {{QStringLiteral("shortcuts"), outOfRangeTable},
                        {QStringLiteral("shortcutsKnownActions"), QStringList{QStringLiteral("leftHalf")}}},
                       {},
                       QStringLiteral("\"shortcuts\" (the binding of \"rightHalf\": outOfRange)"),
                       QStringLiteral("its default Ctrl+Alt+→ for \"rightHalf\", and the other bindings as stored"),
                       [](const PreferencesStore &store) {
                           EXPECT_EQ(store.shortcuts.value(), PreferencesStore::defaultShortcuts());
                       },
                       {}, // the launch writes the table read in part
                       [](const QByteArray &aside) {
                           EXPECT_EQ(keptValue(aside, QStringLiteral("shortcuts")).toByteArray(), outOfRangeTable)
                               << aside.toStdString();
                       },
                       true},
        UnreadableCase{"ShortcutTableWithABindingOnAKeyCodeNoKeyHas",
                       "shortcuts",
                       {{QStringLiteral("shortcuts"), noKeyTable},
                        {QStringLiteral("shortcutsKnownActions"), QStringList{QStringLiteral("center")}}},
                       {},
                       QStringLiteral("key code 52 is no key's"),
                       QStringLiteral("its default Ctrl+Alt+C for \"center\""),
                       [](const PreferencesStore &store) {
                           EXPECT_EQ(store.shortcuts.value(), PreferencesStore::defaultShortcuts());
                       },
                       {}, // the launch writes the table read in part
                       [](const QByteArray &aside) {
                           EXPECT_EQ(keptValue(aside, QStringLiteral("shortcuts")).toByteArray(), noKeyTable)
                               << aside.toStdString();
                       },
                       true},
        UnreadableCase{
            "CommandShortcutsThatIsNotJson",
            "commandShortcuts",
            {{QStringLiteral("commandShortcuts"), QByteArray("Super+Tab: switch windows")}},
            {},
            QStringLiteral("\"commandShortcuts\" (invalidJson)"),
            QStringLiteral("no bindings"),
            [](const PreferencesStore &store) { EXPECT_EQ(store.commandShortcuts.value(), defaultCommandShortcuts()); },
            {}, // every launch writes the command table
            [](const QByteArray &aside) {
                EXPECT_EQ(keptValue(aside, QStringLiteral("commandShortcuts")).toByteArray(),
                          QByteArray("Super+Tab: switch windows"))
                    << aside.toStdString();
            },
            true},
        // A name this version does not know (a newer version's, or a broken one) is told, never
        // dropped without a word.
        UnreadableCase{"ShortcutTableNamingAnActionThisVersionDoesNotKnow",
                       "shortcuts",
                       {},
                       "shortcuts=\"{\\\"letThird\\\":{\\\"keyCode\\\":123,\\\"modifiers\\\":786432}}\"\n",
                       QStringLiteral("\"shortcuts\" (\"letThird\", which this version does not know)"),
                       QStringLiteral("the other bindings as stored"),
                       [](const PreferencesStore &store) {
                           EXPECT_EQ(store.shortcuts.value(), PreferencesStore::defaultShortcuts());
                       },
                       {},
                       [](const QByteArray &aside) { EXPECT_TRUE(aside.contains("letThird")) << aside.toStdString(); },
                       true},
        UnreadableCase{"EdgeSnapAssignmentOfAZoneThisVersionDoesNotKnow",
                       "edgeSnapAssignments",
                       {},
                       "edgeSnapAssignments=\"{\\\"warp\\\":\\\"off\\\"}\"\n",
                       QStringLiteral("\"edgeSnapAssignments\" (\"warp\": \"off\", which this version does not know)"),
                       QStringLiteral("the standard assignment there and the others as stored"),
                       [](const PreferencesStore &store) {
                           EXPECT_EQ(store.edgeSnapAssignments.value(), EdgeSnapAssignments::standard());
                       },
                       {},
                       [](const QByteArray &aside) { EXPECT_TRUE(aside.contains("warp")) << aside.toStdString(); },
                       true},
        UnreadableCase{"GarbageLines",
                       {},
                       {},
                       "this line holds no setting\n; a note of mine\n",
                       QStringLiteral("hold a comment or no setting"),
                       QStringLiteral("ignored"),
                       [](const PreferencesStore &) {},
                       {}, // the first write of any key drops them
                       [](const QByteArray &aside) {
                           EXPECT_TRUE(aside.contains("\nthis line holds no setting\n; a note of mine\n"))
                               << aside.toStdString();
                       }},
        UnreadableCase{"LaunchAtLoginMaybe",
                       "launchAtLogin",
                       {},
                       "launchAtLogin=maybe\n",
                       QStringLiteral("\"launchAtLogin\" (not a boolean)"),
                       QStringLiteral("using false"),
                       [](const PreferencesStore &store) { EXPECT_FALSE(store.launchAtLogin.value()); },
                       {}, // kept aside with the file, which the launch replaces
                       [](const QByteArray &aside) {
                           EXPECT_TRUE(aside.contains("\nlaunchAtLogin=maybe\n")) << aside.toStdString();
                       },
                       true},
        // Tried as a new user would: not the typed read's 0, which made the animation 0.06 s.
        UnreadableCase{"AnimationDurationThatIsNoNumber",
                       "windowAnimationDuration",
                       {},
                       "windowAnimationDuration=fast\n",
                       QStringLiteral("\"windowAnimationDuration\" (not a number)"),
                       QString::number(PreferencesStore::defaultValue(NumericSetting::windowAnimationDuration))
                           + " (its default)",
                       [](const PreferencesStore &store) {
                           EXPECT_EQ(store.windowAnimationDuration.value(),
                                     PreferencesStore::defaultValue(NumericSetting::windowAnimationDuration));
                       },
                       {}, // kept aside with the file, which the launch replaces
                       [](const QByteArray &aside) {
                           EXPECT_TRUE(aside.contains("\nwindowAnimationDuration=fast\n")) << aside.toStdString();
                       },
                       true},
        UnreadableCase{"EdgeSnapSwitchThatIsNoBoolean",
                       "edgeSnapEnabled",
                       {},
                       "edgeSnapEnabled=sometimes\n",
                       QStringLiteral("\"edgeSnapEnabled\" (not a boolean)"),
                       QStringLiteral("true (its default)"),
                       [](const PreferencesStore &store) { EXPECT_TRUE(store.edgeSnapEnabled.value()); },
                       {}, // kept aside with the file, which the launch replaces
                       [](const QByteArray &aside) {
                           EXPECT_TRUE(aside.contains("\nedgeSnapEnabled=sometimes\n")) << aside.toStdString();
                       },
                       true}),
    [](const ::testing::TestParamInfo<UnreadableCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace Vorazar::Testing
