// The settings file under faults while the application runs: another program replaces or edits
// it, a directory takes its place, it or its folder cannot be read or written, the temporary
// folder is unusable. What the store holds is never lost, a damaged file is kept aside whole, a
// hand edit is taken, and a failed read or write is told once and written later.

#include "Preferences/PreferencesStore.h"
#include "Preferences/PreferencesStoreFixture.h"
#include "Shared/ApplicationNotifications.h"
#include "Shared/NotificationCenter.h"
#include "Shared/SettingsFileWriter.h"
#include "Shared/SettingsUserDefaults.h"
#include "Shared/VirtualScheduler.h"
#include "Features/Shortcuts/ShortcutJson.h"
#include "Shared/SettingsIniFormat.h"
#include "Shared/UserDefaultsConversion.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Features/Shortcuts/ShortcutRecordingPolicy.h"
#include "Platform/ModifierFlags.h"
#include "Shared/Logging.h"
#include "support/CapturedLogMessages.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>

namespace Vorazar::Testing {
namespace {

using Kind = SettingsFileNotice::Kind;

// The disk, or a folder that refuses every write as a read-only one does, or a file that refuses
// to be read (root reads and writes anyway).
class RefusingWriter final : public SettingsFileWriter {
public:
    std::optional<QString> refusal;
    std::optional<QString> readRefusal;
    int reads = 0;
    int writes = 0;
    int attempts() const { return reads + writes; }

    std::expected<QByteArray, QString> read(const QString &path, qint64 maximumBytes) override
    {
        ++reads;
        if (readRefusal)
            return std::unexpected(*readRefusal);
        return m_disk.read(path, maximumBytes);
    }

    std::expected<void, QString> write(const QString &path, const QByteArray &text) override
    {
        ++writes;
        if (refusal)
            return std::unexpected(*refusal);
        return m_disk.write(path, text);
    }
    std::expected<void, QString> keep(const QString &path, const QString &keptPath) override
    {
        if (refusal)
            return std::unexpected(*refusal);
        return m_disk.keep(path, keptPath);
    }

private:
    DiskSettingsFileWriter m_disk;
};

class PreferencesStoreFileFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_relaunchDir.isValid());
        m_path = m_dir.filePath(QStringLiteral("app.vorazar.Test.ini"));
    }

    // A launch on a fresh folder that sets a few settings and saves them.
    void start()
    {
        m_store.reset();
        m_defaults.reset();
        m_notices.clear();
        m_writer.refusal.reset();
        m_writer.readRefusal.reset();
        for (const QFileInfo &entry : QDir(m_dir.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            ASSERT_TRUE(entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath()));
        }
        launch();
        // What the user set before the fault.
        m_store->hasCompletedOnboarding = true;
        m_store->snapGap = 12.0;
        m_store->setShortcut(std::nullopt, WindowAction::leftHalf);
        m_scheduler.runDue();
        ASSERT_FALSE(m_defaults->hasUnsavedChanges());
        ASSERT_TRUE(m_notices.isEmpty());
    }

    // The store of a launch on the file as it is.
    void launch()
    {
        m_defaults = std::make_unique<SettingsUserDefaults>(
            m_path,
            SettingsUserDefaults::Environment{
                .scheduler = &m_scheduler,
                .writer = &m_writer,
                .now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); },
                .tell = [this](const SettingsFileNotice &notice) { m_notices.append(notice); },
                .keys = StoredKeys::names()});
        m_store = std::make_unique<PreferencesStore>(*m_defaults, m_notifications);
    }

    void endLaunch()
    {
        m_store.reset();
        m_defaults.reset();
        m_notices.clear();
    }

    // A launch as start() makes it, switcherQuit unbound too, ended; the next launch will find
    // the file refusing to be read. What the file holds.
    QByteArray endWithTheFileUnreadable()
    {
        start();
        m_store->setShortcut(std::nullopt, ShortcutCommand::switcherQuit);
        m_scheduler.runDue();
        m_store.reset();
        m_defaults.reset();
        m_notices.clear();
        m_writer.readRefusal = QStringLiteral("Permission denied");
        return readFile(m_path);
    }

    // The store of the next launch, on a copy of what the file holds now.
    std::unique_ptr<PreferencesStore> relaunch()
    {
        const QString copy = m_relaunchDir.filePath(QStringLiteral("app.vorazar.Test-%1.ini").arg(++m_launches));
        EXPECT_TRUE(QFile::copy(m_path, copy));
        m_relaunched = std::make_unique<SettingsUserDefaults>(copy);
        return std::make_unique<PreferencesStore>(*m_relaunched, m_notifications);
    }

    // Everything set before the fault and the change made during it.
    static void expectHeld(const PreferencesStore &store)
    {
        EXPECT_TRUE(store.hasCompletedOnboarding.value());
        EXPECT_EQ(store.snapGap.value(), 12.0);
        EXPECT_FALSE(store.shortcuts.value().contains(WindowAction::leftHalf));
        EXPECT_FALSE(store.masterEnabled.value());
    }

    QList<Kind> noticeKinds() const
    {
        QList<Kind> kinds;
        for (const auto &notice : m_notices)
            kinds.append(notice.kind);
        return kinds;
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_relaunchDir;
    int m_launches = 0;
    QString m_path;
    VirtualScheduler m_scheduler;
    RefusingWriter m_writer;
    NotificationCenter m_notifications;
    QList<SettingsFileNotice> m_notices;
    std::unique_ptr<SettingsUserDefaults> m_relaunched;
    std::unique_ptr<SettingsUserDefaults> m_defaults;
    std::unique_ptr<PreferencesStore> m_store;
};

TEST_F(PreferencesStoreFileFaults, AFileReplacedWhileRunningLosesNothingHeldAndADamagedOneIsKeptAside)
{
    struct Case {
        const char *name;
        std::function<QByteArray(const QByteArray &written)> replacement;
        bool keptAside; // else its settings are taken where the store changed nothing
        double snapGap; // set to 12 before the replacement
        QByteArray ignoredLines; // copied to the ignored-lines file; empty: no such file
        const char *taken = nullptr; // a key of another line of the damaged file, taken
    };
    const QByteArray garbage = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "\xff\xfe=\x01[x\n%zz=1\nno setting\n";
    const auto replacedBy = [](QByteArray text) { return [text](const QByteArray &) { return text; }; };
    const QList<Case> cases{
        {"garbage", replacedBy(garbage), true, 12.0, {}},
        {"settings with the other keys gone", replacedBy("snapGap=99\nmasterEnabled=true\nother=1\n"), false, 99.0, {}},
        {"an empty file", replacedBy(""), false, 12.0, {}},
        {"a hand edit with comments, a blank line, reordered keys and a quoted value",
         [](const QByteArray &written) {
             return "; my note\n# another note\n\nnote=\"a, b; c\"\n"
                 + QByteArray(written).replace("snapGap=12", "snapGap=99").replace("[General]\n", "")
                 + "[General]\nmasterEnabled=true\n";
         },
         false, 99.0, "; my note\n# another note\n"},
        {"a setting appended without a line break, as many editors save",
         [](const QByteArray &written) { return QByteArray(written).replace("snapGap=12\n", "") + "snapGap=99"; },
         false,
         99.0,
         {}},
        {"a line holding a second setting of ours, its line break deleted",
         [](const QByteArray &written) {
             return QByteArray(written).replace("snapGap=12\n", "snapGap=12masterEnabled=true\n");
         },
         true,
         12.0,
         {}},
        {"a hand edit with a comment after a value",
         [](const QByteArray &written) { return QByteArray(written).replace("snapGap=12", "snapGap=99 ; wider"); },
         false, 99.0, "snapGap=99 ; wider\n"},
        {"cut inside a quoted value",
         [](const QByteArray &written) {
             const qsizetype value = written.indexOf("commandShortcuts=\"");
             return value < 0 ? QByteArray() : written.left(value + 40);
         },
         true,
         12.0,
         {}},
        {"cut inside a quoted value that is no JSON",
         [](const QByteArray &written) { return written + "note=\"one, two"; },
         true,
         12.0,
         {}},
        {"an escape byte inside a value, the other lines edited",
         [](const QByteArray &written) {
             return QByteArray(written)
                 .replace("snapGap=12",
                          "snapGap=1\x1b"
                          "2")
                 .replace("[General]\n", "[General]\nnote=1\n");
         },
         true,
         12.0,
         {},
         "note"},
        {"NULs at the end, as a crash leaves them",
         [](const QByteArray &written) { return written + QByteArray(64, '\0'); },
         true,
         12.0,
         {}},
        {"no longer JSON where the key holds JSON",
         [](const QByteArray &written) { return written + "commandShortcuts={\"quitApp\": \n"; },
         true,
         12.0,
         {}},
    };
    const QString kept = QStringLiteral("app.vorazar.Test.damaged-20260304-050607.ini");
    const QString ignored = QStringLiteral("app.vorazar.Test.ignored-lines.ini");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        const CommandShortcuts commands = m_store->commandShortcuts.value();
        const QByteArray replacement = c.replacement(readFile(m_path));
        ASSERT_FALSE(replacement.isNull());
        writeFile(m_path, replacement);

        m_store->masterEnabled = false;
        m_scheduler.runDue();

        EXPECT_FALSE(m_defaults->hasUnsavedChanges());
        const auto next = relaunch();
        EXPECT_TRUE(next->hasCompletedOnboarding.value());
        EXPECT_FALSE(next->shortcuts.value().contains(WindowAction::leftHalf));
        EXPECT_FALSE(next->masterEnabled.value()) << "changed here since the last write";
        EXPECT_EQ(next->snapGap.value(), c.snapGap);
        EXPECT_EQ(next->commandShortcuts.value(), commands);
        if (c.taken) {
            EXPECT_TRUE(m_relaunched->hasStoredValue(QString::fromLatin1(c.taken)));
        }
        if (c.keptAside) {
            EXPECT_EQ(readFile(m_dir.filePath(kept)), replacement);
            ASSERT_EQ(noticeKinds(), QList<Kind>{Kind::keptAside});
            EXPECT_TRUE(m_notices.front().text.contains(m_dir.filePath(kept)));
            // Written while running: nothing went back to a default, and the note does not say so.
            EXPECT_FALSE(m_notices.front().text.contains(QStringLiteral("default")))
                << m_notices.front().text.toStdString();
            // What the domain holds is what the next launch reads.
            EXPECT_EQ(m_relaunched->storedKeys(), m_defaults->storedKeys());
        } else {
            EXPECT_FALSE(QFile::exists(m_dir.filePath(kept)));
            EXPECT_TRUE(m_notices.isEmpty());
        }
        if (c.ignoredLines.isEmpty())
            EXPECT_FALSE(QFile::exists(m_dir.filePath(ignored)));
        else
            EXPECT_TRUE(readFile(m_dir.filePath(ignored)).endsWith(c.ignoredLines));

        // Written by the domain itself from now on: nothing more is kept or merged.
        m_store->snapGap = 12.0;
        m_scheduler.runDue();
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(),
                  1 + (c.keptAside ? 1 : 0) + (c.ignoredLines.isEmpty() ? 0 : 1));
        EXPECT_EQ(m_notices.size(), c.keptAside ? 1 : 0);
    }
}

// A file damaged before a launch: every other setting on a line of its own is used, and the file
// is kept aside whole, replaced with them and told once.
TEST_F(PreferencesStoreFileFaults, AFileDamagedBeforeALaunchKeepsEveryOtherSettingAndIsKeptAside)
{
    struct Case {
        const char *name;
        std::function<QByteArray(const QByteArray &written)> damage;
        bool bindingsDamaged = false; // else the user's own bindings are read
    };
    // A typed value of 30,000 nested one-element lists, which overflows the stack of a reader
    // without a bound.
    QByteArray nested;
    {
        QDataStream stream(&nested, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_0);
        for (int i = 0; i < 30000; ++i)
            stream << quint32(QMetaType::QVariantList) << quint32(1);
        stream << quint32(QMetaType::Int) << qint32(5);
    }
    QByteArray nestedLine = "edgeSnapAssignments=@Variant(";
    for (const char byte : nested)
        nestedLine += "\\x" + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
    nestedLine += ")\n";
    const QList<Case> cases{
        {"the closing quote of the first value deleted, quoted values after it",
         [](const QByteArray &written) {
             const qsizetype end = written.indexOf("\"\n", written.indexOf("commandShortcuts=\""));
             return end < 0 ? QByteArray() : written.left(end) + written.sliced(end + 1);
         }},
        {"a stray quote of a hand edit",
         [](const QByteArray &written) {
             return QByteArray(written).replace("[General]\n", "[General]\nedgeSnapEnabled=\"false\n");
         }},
        {"a typed value nested too deep",
         [nestedLine](const QByteArray &written) {
             return QByteArray(written).replace("[General]\n", "[General]\n" + nestedLine);
         }},
        // The two quotes close each other: read on, the lines between would be one value.
        {"two stray quotes around the user's settings",
         [](const QByteArray &written) {
             return QByteArray(written).replace("[General]\n", "[General]\nedgeSnapEnabled=\"false\n")
                 + "windowAnimationsEnabled=\"false\n";
         }},
        {"a stray quote before a comment holding one quote",
         [](const QByteArray &written) {
             return QByteArray(written).replace("[General]\n", "[General]\nedgeSnapEnabled=\"false\n")
                 + "; my 24\" monitor\n";
         }},
        {"a stray quote before a quoted value holding ';'",
         [](const QByteArray &written) {
             return QByteArray(written).replace("[General]\n", "[General]\nedgeSnapEnabled=\"false\n")
                 + "lastCheck=\"2026-03-04; 05:06\"\n";
         }},
        {"a byte deleted inside the bindings' JSON",
         [](const QByteArray &written) {
             const qsizetype colon = written.indexOf(':', written.indexOf("\nshortcuts="));
             return colon < 0 ? QByteArray() : QByteArray(written).remove(colon, 1);
         },
         true},
    };
    const QString kept = m_dir.filePath(QStringLiteral("app.vorazar.Test.damaged-20260304-050607.ini"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        const CommandShortcuts commands = m_store->commandShortcuts.value();
        const QByteArray damaged = c.damage(readFile(m_path));
        ASSERT_FALSE(damaged.isEmpty());
        endLaunch();
        writeFile(m_path, damaged);

        launch();
        EXPECT_TRUE(m_defaults->storedValuesDamaged());
        EXPECT_TRUE(m_store->hasCompletedOnboarding.value());
        EXPECT_EQ(m_store->snapGap.value(), 12.0);
        EXPECT_EQ(m_store->shortcuts.value().contains(WindowAction::leftHalf), c.bindingsDamaged)
            << "the user's own bindings, or the defaults for damaged ones";
        EXPECT_TRUE(m_store->edgeSnapEnabled.value()) << "the damaged value takes its default";
        EXPECT_TRUE(m_store->windowAnimationsEnabled.value());
        m_scheduler.runDue();

        EXPECT_FALSE(m_defaults->hasUnsavedChanges());
        EXPECT_EQ(readFile(kept), damaged);
        ASSERT_EQ(noticeKinds(), QList<Kind>{Kind::keptAside});
        EXPECT_TRUE(m_notices.front().text.contains(kept));
        EXPECT_FALSE(QFile::exists(m_defaults->ignoredLinesFilePath())) << "kept aside whole";
        const auto next = relaunch();
        EXPECT_TRUE(next->hasCompletedOnboarding.value());
        EXPECT_EQ(next->snapGap.value(), 12.0);
        EXPECT_EQ(next->shortcuts.value().contains(WindowAction::leftHalf), c.bindingsDamaged);
        EXPECT_EQ(next->commandShortcuts.value(), commands);
        EXPECT_FALSE(m_relaunched->hasUnsavedChanges()) << "the live file reads whole";
        EXPECT_FALSE(m_relaunched->storedValuesDamaged());

        // The next launch finds its own file: nothing more is kept or told.
        endLaunch();
        launch();
        m_scheduler.runDue();
        EXPECT_TRUE(m_notices.isEmpty());
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 2);
    }
}

// A person's edit of the file start() wrote (a gap of 12, the guide finished). A "key=" of ours
// inside another line (a comment, on a line of its own or after a value, starting with ';' or
// '#'; after white space, punctuation or nothing) is the person's where a line of its own sets
// that key: nothing is told or kept aside, and the comment is kept with the ignored lines. Where no
// line of its own sets it, the key is told by name once with its line, the file is not kept aside,
// and the key takes what damage that took its line gives (the guide counts as finished). A value
// holding a key of ours (a line break lost, or turned into a space or a tab) does not read: the
// file is kept aside and the note names every key the line holds. A key set on several lines
// takes its last line that reads. A note names no setting the file never held.
TEST_F(PreferencesStoreFileFaults, AKeyInsideAnotherLineIsToldUnlessALineOfItsOwnSetsIt)
{
    enum class Told { nothing, notRead, keptAside };
    struct Case {
        const char *name;
        QByteArray gapLines; // in place of the gap's line
        double gap; // at the launch that finds it and the next
        Told told = Told::nothing;
        QStringList named = {}; // each quoted in what is told
        bool guideLineGone = false; // the finished guide's own line is taken out too
    };
    const QList<Case> cases{
        // What a person writes.
        {"a comment after the gap naming its old value", "snapGap=12 ; was snapGap=8\n", 12},
        {"a comment after another value naming the gap", "edgeThreshold=20 ; see also snapGap=12\nsnapGap=12\n", 12},
        {"a comment line naming settings, one on no line of its own",
         "; snapGap=8 looked cramped, edgeThreshold=20\nsnapGap=12\n",
         12,
         Told::notRead,
         {"edgeThreshold"}},
        {"a '#' comment holding '='", "# gap=12 looked cramped\nsnapGap=12\n", 12},
        {"a setting commented out", "#snapGap=8\n;snapGap=9\nsnapGap=12\n", 12},
        {"a mention in brackets", "; (snapGap=8 was too tight)\nsnapGap=12\n", 12},
        {"a mention after a colon", "; old value:snapGap=8\nsnapGap=12\n", 12},
        {"a mention in quotes", "; 'snapGap=8' was too tight\nsnapGap=12\n", 12},
        {"a mention right after the ';' of a comment after a value",
         "edgeThreshold=20 ;snapGap=8 felt cramped\nsnapGap=12\n", 12},
        // A key of ours no line of its own sets.
        {"a setting commented out, no line of its own", ";snapGap=9\n", 8, Told::notRead, {"snapGap"}},
        {"a comment line's break deleted before the gap", "; my gapsnapGap=12\n", 8, Told::notRead, {"snapGap"}},
        {"a '#' comment line's break deleted before the gap", "# my gapsnapGap=12\n", 8, Told::notRead, {"snapGap"}},
        {"a comment line's break turned into a space before the gap",
         "; my note: a wider gap snapGap=12\n",
         8,
         Told::notRead,
         {"snapGap"}},
        {"a '#' comment line's break turned into a space before another setting",
         "# the dock stays calm while I work dockHoverDelay=0.7\nsnapGap=12\n",
         12,
         Told::notRead,
         {"dockHoverDelay"}},
        {"a comment after a value took in the finished guide's line",
         "edgeThreshold=20 ; see also snapGap=12 hasCompletedOnboarding=true\nsnapGap=12\n",
         12,
         Told::notRead,
         {"hasCompletedOnboarding"},
         true},
        // A value holding a key of ours.
        {"the gap's break deleted before another setting",
         "snapGap=12edgeThreshold=20\n",
         8,
         Told::keptAside,
         {"snapGap", "edgeThreshold"}},
        {"two values joined by a space",
         "edgeCornerZoneSize=30 edgeSnapEnabled=false\nsnapGap=12\n",
         12,
         Told::keptAside,
         {"edgeCornerZoneSize", "edgeSnapEnabled"}},
        {"a flag joined to a number by a space",
         "dockPreviewEnabled=false edgeCornerZoneSize=30\nsnapGap=12\n",
         12,
         Told::keptAside,
         {"dockPreviewEnabled", "edgeCornerZoneSize"}},
        {"two values joined by a tab",
         "dockHoverDelay=0.7\tdockPreviewEnabled=false\nsnapGap=12\n",
         12,
         Told::keptAside,
         {"dockHoverDelay", "dockPreviewEnabled"}},
        {"a page joined to a number by a space",
         "vorazar.settings.selection=layouts windowAnimationDuration=0.3\nsnapGap=12\n",
         12,
         Told::keptAside,
         {"vorazar.settings.selection", "windowAnimationDuration"}},
        {"the gap joined to a flag by a space",
         "snapGap=12 snapIslandEnabled=false\n",
         8,
         Told::keptAside,
         {"snapGap", "snapIslandEnabled"}},
        // A key set on several lines.
        {"the gap set twice, its first line damaged", "snapGap=8\x01\nsnapGap=12\n", 12, Told::keptAside, {"snapGap"}},
        {"the gap set twice, its last line damaged", "snapGap=12\nsnapGap=8\x01\n", 12, Told::keptAside, {"snapGap"}},
        {"the gap set twice, its last value no number", "snapGap=12\nsnapGap=wide\n", 12, Told::keptAside, {"snapGap"}},
        // A value no reader of its key holds, whichever service reads it.
        {"the animation log's mark no date",
         "animationDiagnostics.clearedThrough=never\nsnapGap=12\n",
         12,
         Told::keptAside,
         {"animationDiagnostics.clearedThrough"}},
    };
    const QString kept = m_dir.filePath(QStringLiteral("app.vorazar.Test.damaged-20260304-050607.ini"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        const QByteArray written = readFile(m_path);
        ASSERT_TRUE(written.contains("\nsnapGap=12\n"));
        QByteArray edited = QByteArray(written).replace("snapGap=12\n", c.gapLines);
        if (c.guideLineGone) {
            ASSERT_TRUE(edited.contains("\nhasCompletedOnboarding=true\n"));
            edited.replace("\nhasCompletedOnboarding=true\n", "\n");
        }
        endLaunch();
        writeFile(m_path, edited);

        launch();
        EXPECT_EQ(m_store->snapGap.value(), c.gap);
        EXPECT_FALSE(m_store->onboardingDueAtLaunch()) << "the guide was finished";
        m_scheduler.runDue();
        QString told;
        for (const auto &notice : m_notices)
            told += notice.text;
        switch (c.told) {
        case Told::nothing:
            EXPECT_TRUE(m_notices.isEmpty()) << told.toStdString();
            break;
        case Told::notRead:
            EXPECT_EQ(noticeKinds(), QList<Kind>{Kind::notRead}) << told.toStdString();
            break;
        case Told::keptAside:
            EXPECT_EQ(noticeKinds(), QList<Kind>{Kind::keptAside}) << told.toStdString();
            break;
        }
        EXPECT_EQ(QFile::exists(kept), c.told == Told::keptAside);
        EXPECT_EQ(m_defaults->storedValuesDamaged(), c.told == Told::keptAside);
        for (const QString &key : c.named)
            EXPECT_TRUE(told.contains(u'"' + key + u'"')) << key.toStdString() << " in: " << told.toStdString();
        // Only settings the file held are named.
        for (const QString &key : StoredKeys::names()) {
            if (told.contains(u'"' + key + u'"')) {
                EXPECT_TRUE(edited.contains(key.toUtf8() + '='))
                    << key.toStdString() << " is named but never was in " << told.toStdString();
            }
        }
        if (c.told == Told::notRead) {
            // Told once: the next launch on the same file tells nothing.
            endLaunch();
            launch();
            EXPECT_EQ(m_store->snapGap.value(), c.gap);
            EXPECT_FALSE(m_store->onboardingDueAtLaunch());
            m_scheduler.runDue();
            EXPECT_TRUE(m_notices.isEmpty()) << m_notices.value(0).text.toStdString();
        }
        m_store->edgeThreshold = 30.0; // a change: the file is written
        m_scheduler.runDue();
        if (c.told != Told::keptAside) {
            // What the rewrite drops is kept, as written.
            for (const QByteArray &line : c.gapLines.split('\n')) {
                if (line.startsWith(';') || line.startsWith('#') || line.contains(" ;")) {
                    EXPECT_TRUE(readFile(m_defaults->ignoredLinesFilePath()).contains(line)) << line.toStdString();
                }
            }
        }
        const auto next = relaunch();
        EXPECT_EQ(next->snapGap.value(), c.gap);
        EXPECT_EQ(next->edgeThreshold.value(), 30.0);
        EXPECT_FALSE(next->onboardingDueAtLaunch());
        EXPECT_FALSE(m_relaunched->storedValuesDamaged());
    }
}

// A structured setting set on two lines whose later one does not read takes the earlier one, at the
// launch that finds it and the next; the later line is told and the file kept aside.
TEST_F(PreferencesStoreFileFaults, AStructuredSettingSetTwiceTakesItsLastLineThatReads)
{
    SnapIslandConfiguration island;
    island.tileScale = 1.25;
    EdgeSnapAssignments assignments;
    assignments.setAssignment(EdgeSnapZone::left, EdgeSnapZoneAssignment::layout(WindowAction::leftThird));
    const QByteArray apps =
        SwitcherPriorityApp::encodeList({{QStringLiteral("org.example.editor"), QStringLiteral("E")}}).value();
    struct Case {
        const char *key;
        QByteArray readable;
        std::function<QString(const PreferencesStore &)> held;
        QString expected;
    };
    const QList<Case> cases{
        {"snapIslandConfiguration", island.encodeJson().value(),
         [](const PreferencesStore &store) { return toString(store.snapIslandConfiguration.value()); },
         toString(island)},
        {"switcherPriorityApps", apps,
         [](const PreferencesStore &store) {
             return QString::fromUtf8(SwitcherPriorityApp::encodeList(store.switcherPriorityApps.value()).value());
         },
         QString::fromUtf8(apps)},
        {"edgeSnapAssignments", assignments.encodeJson().value(),
         [](const PreferencesStore &store) { return toString(store.edgeSnapAssignments.value()); },
         toString(assignments)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        start();
        const QByteArray written = readFile(m_path);
        endLaunch();
        QByteArray lines = SettingsIniFormat::write({{c.key, QString::fromUtf8(c.readable)}});
        lines.replace("[General]\n", "");
        writeFile(m_path, written + lines + c.key + "={\"not\": \n");
        launch();
        EXPECT_EQ(c.held(*m_store), c.expected);
        m_scheduler.runDue();
        EXPECT_EQ(noticeKinds(), QList<Kind>{Kind::keptAside});
        EXPECT_TRUE(m_notices.value(0).text.contains(QStringLiteral("\"%1\"").arg(c.key)));
        const auto next = relaunch();
        EXPECT_EQ(c.held(*next), c.expected);
        EXPECT_FALSE(m_relaunched->storedValuesDamaged());
    }
}

// Seeded damage of a file Vorazar wrote, every key of it at a value that is not its default, each
// damaged file launched twice: damage stays on the lines it touches. Every key whose own line is
// untouched keeps its value at both launches (a shortcut table and its list of known names are
// one value over two lines); a touched key keeps its value, takes what its line now reads as (as
// a hand edit would), or is named in the note; the second launch holds what the first did and
// opens no guide; no binding lacks the modifier its target needs; a damaged file is kept aside
// whole and told once, an undamaged one is not; no value takes the stderr-only road; the load
// does bounded work.
TEST_F(PreferencesStoreFileFaults, SeededDamageStaysOnTheLinesItTouches)
{
    // What the store holds, by the key that holds it.
    const auto valuesOf = [](const PreferencesStore &store) {
        std::map<QString, QString> values;
        for (const BooleanSetting setting : allBooleanSettings)
            values[settingKey(setting)] = store.setting(setting).value() ? "true" : "false";
        for (const NumericSetting setting : allNumericSettings)
            values[settingKey(setting)] = QString::number(store.setting(setting).value());
        values["snapIslandConfiguration"] = toString(store.snapIslandConfiguration.value());
        values["edgeSnapAssignments"] = toString(store.edgeSnapAssignments.value());
        values["switcherPriorityApps"] =
            QString::fromUtf8(SwitcherPriorityApp::encodeList(store.switcherPriorityApps.value()).value_or("?"));
        values["analyticsDiscardRequired"] = store.analyticsDiscardRequired() ? "true" : "false";
        QList<ShortcutJson::Entry> actions, commands;
        for (const auto &[action, binding] : store.shortcuts.value())
            actions.append({rawValue(action), binding});
        for (const auto &[command, binding] : store.commandShortcuts.value())
            commands.append({rawValue(command), binding});
        values["shortcuts"] = QString::fromUtf8(ShortcutJson::encodeTable(actions));
        values["commandShortcuts"] = QString::fromUtf8(ShortcutJson::encodeTable(commands));
        QStringList awaiting;
        for (const WindowAction action : store.actionsAwaitingDefault())
            awaiting.append(rawValue(action));
        values["shortcutsKnownActions"] = awaiting.join(u',');
        values["shortcutKnownCommands"] =
            QStringList(store.knownCommandNames().begin(), store.knownCommandNames().end()).join(u',');
        return values;
    };
    // No binding lacks the modifier its target needs, nor holds flags the recorder drops.
    const auto expectRecordable = [](const PreferencesStore &store) {
        for (const auto &[action, binding] : store.shortcuts.value())
            EXPECT_FALSE(ShortcutRecordingPolicy::notRecordable(binding, std::nullopt))
                << rawValue(action).toStdString();
        for (const auto &[command, binding] : store.commandShortcuts.value())
            EXPECT_FALSE(ShortcutRecordingPolicy::notRecordable(binding, command)) << rawValue(command).toStdString();
        // No two bindings that act at once share a key: the window actions and the commands that
        // open the switcher, and the commands of each other scope.
        std::map<int, QList<std::pair<ShortcutDefinition, QString>>> byScope;
        const auto holds = [&byScope](ShortcutCommandScope scope, const ShortcutDefinition &binding,
                                      const QString &name) {
            auto &bound = byScope[int(scope)];
            for (const auto &[other, otherName] : bound) {
                EXPECT_FALSE(other == binding.normalized())
                    << name.toStdString() << " shares its key with " << otherName.toStdString();
            }
            bound.append({binding.normalized(), name});
        };
        for (const auto &[action, binding] : store.shortcuts.value())
            holds(ShortcutCommandScope::global, binding, rawValue(action));
        for (const auto &[command, binding] : store.commandShortcuts.value())
            holds(scope(command), binding, rawValue(command));
    };

    // A user who changed everything: every flag flipped, every number changed, every binding
    // rebound (with no two colliding, the switcher held by Ctrl), the structured settings edited.
    start();
    for (const BooleanSetting setting : allBooleanSettings)
        m_store->setting(setting) = !PreferencesStore::defaultValue(setting);
    for (const NumericSetting setting : allNumericSettings)
        m_store->setting(setting) = PreferencesStore::defaultValue(setting) * 1.5 + 1;
    m_store->snapGap = 12.0;
    SnapIslandConfiguration island;
    island.tileScale = 1.25;
    m_store->snapIslandConfiguration = island;
    EdgeSnapAssignments assignments;
    assignments.setAssignment(EdgeSnapZone::left, EdgeSnapZoneAssignment::layout(WindowAction::leftThird));
    m_store->edgeSnapAssignments = assignments;
    m_store->addSwitcherPriorityApps({{QStringLiteral("org.example.editor"), QStringLiteral("Editor")}});
    m_store->setAnalyticsDiscardRequired(true);
    using namespace ModifierFlag;
    const std::uint64_t holdingCtrl = control, ctrlShift = control | shift, shiftSuper = shift | command;
    const CommandShortcuts commandBindings{
        {ShortcutCommand::switchWindows, {48, holdingCtrl}},
        {ShortcutCommand::switchWindowsReverse, {48, ctrlShift}},
        {ShortcutCommand::switchApplication, {50, holdingCtrl}},
        {ShortcutCommand::switchApplicationReverse, {50, ctrlShift}},
        {ShortcutCommand::missionControlClose, {31, shiftSuper}},
        {ShortcutCommand::missionControlMinimize, {35, shiftSuper}},
        {ShortcutCommand::missionControlQuit, {37, shiftSuper}},
        {ShortcutCommand::openSettings, {43, shiftSuper}},
        {ShortcutCommand::searchSettings, {3, shiftSuper}},
        {ShortcutCommand::quitApp, {12, shiftSuper}},
    };
    CommandShortcuts everyCommand = commandBindings;
    const std::uint16_t functionKeys[] = {122, 120, 99,  118, 96,  97,  98,  100, 101,
                                          109, 103, 111, 105, 107, 113, 106, 64,  79};
    std::size_t nextKey = 0;
    for (const ShortcutCommand command : allShortcutCommands) {
        if (scope(command) == ShortcutCommandScope::switcher)
            everyCommand[command] = {functionKeys[nextKey++], 0};
    }
    for (const ShortcutCommand command : launchCommands)
        m_store->setShortcut(everyCommand.at(command), command);
    for (const auto &[command, binding] : everyCommand)
        m_store->setShortcut(binding, command);
    const std::uint16_t letters[] = {0,  1,  2,  3,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17,
                                     31, 32, 34, 35, 37, 38, 40, 45, 18, 19, 20, 21, 22, 23, 25};
    WindowActionShortcuts everyAction;
    nextKey = 0;
    for (const auto &[action, fallback] : PreferencesStore::defaultShortcuts())
        everyAction[action] = {letters[nextKey++], control | option | command};
    for (const auto &[action, binding] : everyAction)
        m_store->setShortcut(binding, action);
    m_scheduler.runDue();
    ASSERT_EQ(m_store->commandShortcuts.value(), everyCommand);
    ASSERT_EQ(m_store->shortcuts.value(), everyAction);
    ASSERT_FALSE(m_defaults->hasUnsavedChanges());
    const QByteArray written = readFile(m_path);
    const std::map<QString, QString> original = valuesOf(*m_store);
    {
        InMemoryUserDefaults fresh;
        const std::map<QString, QString> defaults = valuesOf(PreferencesStore(fresh, m_notifications));
        for (const auto &[key, value] : original) {
            if (!key.startsWith(u"shortcutKnown") && key != "shortcutsKnownActions") {
                EXPECT_NE(value, defaults.at(key)) << key.toStdString() << " is at its default";
            }
        }
    }

    // The keys read from each key's line: a shortcut table and its known list are one value.
    const std::map<QString, QStringList> valueLines{
        {"shortcuts", {"shortcuts", "shortcutsKnownActions"}},
        {"shortcutsKnownActions", {"shortcuts", "shortcutsKnownActions"}},
        {"commandShortcuts", {"commandShortcuts", "shortcutKnownCommands"}},
        {"shortcutKnownCommands", {"commandShortcuts", "shortcutKnownCommands"}},
    };
    // Each line of the written file, with its line break: the header, then one key each.
    struct Line {
        qsizetype begin, end; // end: its line break
        QString key; // none: the header
    };
    QList<Line> lines;
    for (qsizetype begin = 0; begin < written.size();) {
        const qsizetype end = written.indexOf('\n', begin);
        ASSERT_GT(end, begin);
        const QByteArray text = written.sliced(begin, end - begin);
        lines.append({begin, end, text.startsWith('[') ? QString() : QString::fromUtf8(text.first(text.indexOf('=')))});
        begin = end + 1;
    }
    for (const auto &[key, value] : original) {
        const bool inFile = std::any_of(lines.begin(), lines.end(), [&](const Line &line) { return line.key == key; });
        EXPECT_TRUE(inFile) << key.toStdString() << " is written";
    }
    ASSERT_EQ(lines.front().key, QString());
    const qsizetype headerSize = lines.front().end + 1; // "[General]\n"

    // The numbers of the bindings' modifiers.
    QList<std::pair<qsizetype, qsizetype>> modifierNumbers; // offset, length
    const QByteArray modifiersMember = "modifiers\\\":"; // as the file escapes its quote
    for (qsizetype at = written.indexOf(modifiersMember); at >= 0; at = written.indexOf(modifiersMember, at + 1)) {
        qsizetype begin = at + modifiersMember.size(), end = begin;
        while (end < written.size() && std::isdigit(uchar(written[end])))
            ++end;
        modifierNumbers.append({begin, end - begin});
    }
    ASSERT_GE(modifierNumbers.size(), 59);
    // The key codes of the action bindings, which share their modifiers.
    QList<std::pair<qsizetype, qsizetype>> keyCodeNumbers;
    {
        const Line &actionsLine =
            *std::find_if(lines.begin(), lines.end(), [](const Line &l) { return l.key == "shortcuts"; });
        const QByteArray keyCodeMember = "keyCode\\\":";
        for (qsizetype at = written.indexOf(keyCodeMember, actionsLine.begin); at >= 0 && at < actionsLine.end;
             at = written.indexOf(keyCodeMember, at + 1)) {
            qsizetype begin = at + keyCodeMember.size(), end = begin;
            while (end < written.size() && std::isdigit(uchar(written[end])))
                ++end;
            keyCodeNumbers.append({begin, end - begin});
        }
        ASSERT_GE(keyCodeNumbers.size(), 20);
    }

    struct Mutation {
        qsizetype offset = 0;
        qsizetype deleted = 0;
        QByteArray inserted;
    };
    struct DamageKind {
        const char *name;
        int files;
        std::function<Mutation(std::mt19937 &random, int index)> mutation;
        bool toldByName = false; // every touched key whose value went is named
        // What a person may write: read as written, nothing kept aside; a line it removed is a hand
        // edit, every line before it keeps its value.
        bool readAsWritten = false;
        bool keptAside = false; // damage whatever it hit
        // A cut whose last line still reads whole reads as a hand edit that removed the lines after it.
        bool cutReadsWhole = false;
    };
    const qsizetype size = written.size();
    const auto anywhere = [size](std::mt19937 &random) {
        return std::uniform_int_distribution<qsizetype>(0, size)(random);
    };
    const auto randomBytes = [](std::mt19937 &random, int count, int low, int high) {
        QByteArray bytes;
        std::uniform_int_distribution<int> byte(low, high);
        for (int i = 0; i < count; ++i)
            bytes += char(byte(random));
        return bytes;
    };
    const auto oneToEight = [](std::mt19937 &random) { return std::uniform_int_distribution<int>(1, 8)(random); };
    // What a byte of the header may become: a letter of another case or name, a digit, each
    // character the dialect gives a meaning, a space, a line break, a control byte.
    const QByteArray headerBytes = "xG0=;\" \n\x1b\\[]";
    const QList<DamageKind> kinds{
        {"a cut at an evenly spaced offset", 40,
         [size](std::mt19937 &, int index) {
             const qsizetype offset = size * index / 40;
             return Mutation{offset, size - offset, {}};
         },
         false, false, false, true},
        {"one byte deleted", 40,
         [size](std::mt19937 &random, int) {
             return Mutation{std::uniform_int_distribution<qsizetype>(0, size - 1)(random), 1, {}};
         }},
        {"a quote inserted", 30,
         [&](std::mt19937 &random, int) {
             return Mutation{anywhere(random), 0, "\""};
         }},
        {"a control byte inserted", 40,
         [&](std::mt19937 &random, int) {
             QByteArray byte = randomBytes(random, 1, 0, 0x1f);
             if (byte == "\t" || byte == "\n" || byte == "\r")
                 byte = "\x1b";
             return Mutation{anywhere(random), 0, byte};
         }},
        {"NULs inserted, as a crash leaves them", 20,
         [&](std::mt19937 &random, int index) {
             const qsizetype count = std::uniform_int_distribution<qsizetype>(1, 64)(random);
             return Mutation{index % 2 == 0 ? size : anywhere(random), 0, QByteArray(count, '\0')};
         }},
        {"bytes that are not UTF-8 inserted", 30,
         [&](std::mt19937 &random, int) {
             // A lone continuation byte, a lead byte without its continuation, or a byte no UTF-8 holds.
             const QByteArray choices[] = {"\x80", "\xbf", "\xc3", "\xe2\x82", "\xf0\x9f", "\xfe", "\xff", "\xc0\xaf"};
             return Mutation{anywhere(random), 0, choices[std::uniform_int_distribution<int>(0, 7)(random)]};
         }},
        {"1-8 bytes flipped", 50,
         [&](std::mt19937 &random, int) {
             const int count = oneToEight(random);
             const qsizetype offset = std::uniform_int_distribution<qsizetype>(0, size - count)(random);
             QByteArray bytes = written.sliced(offset, count);
             for (char &byte : bytes)
                 byte = char(uchar(byte) ^ uchar(std::uniform_int_distribution<int>(1, 255)(random)));
             return Mutation{offset, count, bytes};
         }},
        {"1-8 random bytes inserted", 40,
         [&](std::mt19937 &random, int) {
             return Mutation{anywhere(random), 0, randomBytes(random, oneToEight(random), 0, 255)};
         }},
        {"1-8 bytes deleted", 40,
         [&](std::mt19937 &random, int) {
             const int count = oneToEight(random);
             return Mutation{std::uniform_int_distribution<qsizetype>(0, size - count)(random), count, {}};
         }},
        {"a backslash at the end of a line", int(lines.size()),
         [&](std::mt19937 &, int index) {
             return Mutation{lines[index].end, 0, "\\"};
         },
         true},
        {"one byte of the header changed", int(headerSize * headerBytes.size()),
         [&](std::mt19937 &, int index) {
             const qsizetype offset = index / headerBytes.size();
             QByteArray byte(1, headerBytes[index % headerBytes.size()]);
             if (byte[0] == written[offset])
                 byte = "g";
             return Mutation{offset, 1, byte};
         },
         true},
        // A key code changed into another key's reads as that key, as a hand edit would.
        {"a binding's modifiers changed into another number that decodes", 40,
         [&](std::mt19937 &random, int index) {
             const auto [offset, length] =
                 modifierNumbers[std::uniform_int_distribution<qsizetype>(0, modifierNumbers.size() - 1)(random)];
             if (index % 4 == 0 && length > 3) // digits taken out, as 917504 became 904
                 return Mutation{offset + 1, length - 3, {}};
             const qsizetype at = std::uniform_int_distribution<qsizetype>(offset, offset + length - 1)(random);
             char digit = char('0' + std::uniform_int_distribution<int>(at == offset ? 1 : 0, 9)(random));
             if (digit == written[at])
                 digit = digit == '9' ? '1' : char(digit + 1);
             return Mutation{at, 1, QByteArray(1, digit)};
         },
         true},
        // A lost line break joins the line after to each line.
        {"a line break deleted", int(lines.size()) - 1,
         [&](std::mt19937 &, int index) {
             return Mutation{lines[index].end, 1, {}};
         },
         true},
        {"a line made the last, without its line break", int(lines.size()),
         [&](std::mt19937 &, int index) {
             return Mutation{lines[index].end, size - lines[index].end, {}};
         },
         false, true},
        {"a comment after the header and as the last line without a line break", 2,
         [&](std::mt19937 &, int index) {
             return index == 0 ? Mutation{lines[0].end, 0, " ; my settings"} : Mutation{size, 0, "; the end"};
         },
         false, true},
        {"a key's name turned into bytes no key has", int(lines.size()) - 1,
         [&](std::mt19937 &, int index) {
             const Line &line = lines[index + 1];
             return Mutation{line.begin + 1, std::min<qsizetype>(3, line.key.size() - 1), "\xcd\xa4\xef\xbc\x83"};
         },
         true, false, true},
        {"a key code moved onto another binding's key or onto no key", int(keyCodeNumbers.size()),
         [&](std::mt19937 &, int index) {
             const auto [offset, length] = keyCodeNumbers[index];
             if (index % 2 == 0)
                 return Mutation{offset, length, "348"};
             // The binding before it in the same table, with the same modifiers.
             const auto [otherOffset, otherLength] = keyCodeNumbers[index - 1];
             return Mutation{offset, length, written.sliced(otherOffset, otherLength)};
         },
         true, false, true},
    };

    const auto touched = [](const Mutation &m, const Line &line) {
        // A deleted line break joins a line to the one before it.
        const bool deletes = m.deleted > 0 && m.offset <= line.end && m.offset + m.deleted >= line.begin;
        const bool inserts = !m.inserted.isEmpty() && m.offset >= line.begin && m.offset <= line.end;
        return deletes || inserts;
    };
    const auto isDamage = [](QByteArrayView text) {
        const bool control = std::any_of(text.begin(), text.end(),
                                         [](char c) { return uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'; });
        return control || !QUtf8StringView(text).isValidUtf8();
    };
    const QString kept = m_dir.filePath(QStringLiteral("app.vorazar.Test.damaged-20260304-050607.ini"));
    const QVariantMap writtenValues = SettingsIniFormat::read(written, SettingsIniFormat::Cuts::endAtLine).values;
    for (qsizetype k = 0; k < kinds.size(); ++k) {
        const DamageKind &kind = kinds[k];
        std::mt19937 random(std::uint32_t(7300 + k));
        for (int index = 0; index < kind.files; ++index) {
            const Mutation m = kind.mutation(random, index);
            QByteArray damaged = written;
            damaged.replace(m.offset, m.deleted, m.inserted);
            SCOPED_TRACE(QStringLiteral("%1, seed %2, file %3: %4 byte(s) at %5 replaced by \"%6\"")
                             .arg(QLatin1String(kind.name))
                             .arg(7300 + k)
                             .arg(index)
                             .arg(m.deleted)
                             .arg(m.offset)
                             .arg(QString::fromLatin1(m.inserted.toPercentEncoding()))
                             .toStdString());
            endLaunch();
            for (const QFileInfo &entry : QDir(m_dir.path()).entryInfoList(QDir::Files))
                ASSERT_TRUE(QFile::remove(entry.filePath()));
            writeFile(m_path, damaged);
            const int attempts = m_writer.attempts();

            CapturedLogMessages log(lcPreferences());
            launch();
            const bool guide = m_store->onboardingDueAtLaunch();
            const std::map<QString, QString> values = valuesOf(*m_store);
            expectRecordable(*m_store);
            m_scheduler.runDue();

            // Bounded work: a read at launch, then at most one read, keep and write on the next turn.
            EXPECT_LE(m_writer.attempts() - attempts, 3);
            EXPECT_EQ(m_scheduler.pendingCount(), 0u);
            EXPECT_FALSE(m_defaults->hasUnsavedChanges());

            const bool keptAside = QFile::exists(kept);
            QString note;
            if (keptAside) {
                EXPECT_EQ(readFile(kept), damaged);
                ASSERT_EQ(noticeKinds(), QList<Kind>{Kind::keptAside});
                EXPECT_TRUE(m_notices.front().text.contains(kept));
                note = m_notices.front().text;
            } else {
                // A key of ours the damage put inside a comment, on no line of its own, is told.
                for (const auto &notice : m_notices) {
                    EXPECT_EQ(notice.kind, Kind::notRead) << notice.text.toStdString();
                    note += notice.text;
                }
                EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files), QStringList());
            }
            if (isDamage(damaged)) {
                EXPECT_TRUE(keptAside) << "bytes that are not text";
            }
            if (kind.readAsWritten) {
                EXPECT_FALSE(keptAside) << note.toStdString();
            }
            if (kind.keptAside) {
                EXPECT_TRUE(keptAside);
            }
            if (!log.warnings.filter(QStringLiteral("unreadable setting")).isEmpty()) {
                EXPECT_TRUE(keptAside || !m_notices.isEmpty())
                    << "no value is only logged: " << log.warnings.join(u'\n').toStdString();
            }

            // The next launch, on the file as the first left it.
            const auto next = relaunch();
            const std::map<QString, QString> nextValues = valuesOf(*next);
            expectRecordable(*next);
            EXPECT_FALSE(m_relaunched->storedValuesDamaged()) << "the rewritten file reads whole";
            const QVariantMap damagedValues =
                SettingsIniFormat::read(damaged, SettingsIniFormat::Cuts::endAtLine, QStringList{QString()}).values;
            // A hand edit may remove the finished guide's line: the guide opens then.
            const bool handEdit = !keptAside && (kind.readAsWritten || kind.cutReadsWhole);
            if (!handEdit || damagedValues.contains(QStringLiteral("hasCompletedOnboarding"))) {
                EXPECT_FALSE(guide);
                EXPECT_FALSE(next->onboardingDueAtLaunch());
            }

            for (const auto &[key, value] : original) {
                SCOPED_TRACE(key.toStdString());
                EXPECT_EQ(nextValues.at(key), values.at(key)) << "the next launch holds what this one did";
                const QStringList from = valueLines.contains(key) ? valueLines.at(key) : QStringList{key};
                const bool untouched = std::none_of(lines.begin(), lines.end(), [&](const Line &line) {
                    return from.contains(line.key) && touched(m, line);
                });
                // A line a hand edit removed takes its default.
                const bool removed =
                    kind.readAsWritten && std::any_of(lines.begin(), lines.end(), [&](const Line &line) {
                        return from.contains(line.key) && m.deleted > 0 && line.begin >= m.offset;
                    });
                if (untouched) {
                    EXPECT_EQ(values.at(key), value) << "its line is untouched";
                    continue;
                }
                if (values.at(key) == value || removed)
                    continue;
                // Named as a setting, quoted on its own: not as part of a line the note shows.
                const bool named = std::any_of(from.begin(), from.end(),
                                               [&](const QString &name) { return note.contains(u'"' + name + u'"'); });
                // A line that still reads as a setting, another value of the key or a key of
                // another name, reads as a hand edit.
                const bool readsAsEdit = (kind.cutReadsWhole && !keptAside)
                    || (!kind.toldByName
                        && (std::any_of(from.begin(), from.end(),
                                        [&](const QString &name) {
                                            return damagedValues.contains(name)
                                                && damagedValues.value(name) != writtenValues.value(name);
                                        })
                            || (!keptAside
                                && std::any_of(damagedValues.keyBegin(), damagedValues.keyEnd(),
                                               [&](const QString &name) { return !writtenValues.contains(name); }))));
                EXPECT_TRUE(named || readsAsEdit)
                    << "its value went and the note does not name it: " << note.toStdString();
            }
        }
    }
}

// A table whose line is missing gives each action or command its default only where no binding of
// the user's holds that key, whatever its known list says: no key is bound twice.
TEST_F(PreferencesStoreFileFaults, AMissingTableGivesItsDefaultsOnlyWhereTheyAreFree)
{
    const auto withoutLine = [](const QByteArray &text, const QByteArray &key) {
        const qsizetype begin = text.indexOf("\n" + key + '=') + 1;
        EXPECT_GT(begin, 0);
        return QByteArray(text).remove(begin, text.indexOf('\n', begin) + 1 - begin);
    };
    const auto sharedKeys = [](const PreferencesStore &store) {
        QStringList shared;
        for (const auto &[command, binding] : store.commandShortcuts.value()) {
            for (const auto &[action, actionBinding] : store.shortcuts.value()) {
                if (actionBinding.normalized() == binding.normalized())
                    shared.append(rawValue(command) + u'/' + rawValue(action));
            }
        }
        return shared;
    };
    // The action table's line gone while Switch windows holds each action's default key.
    for (const auto &[action, fallback] : PreferencesStore::defaultShortcuts()) {
        SCOPED_TRACE(rawValue(action).toStdString());
        start();
        m_store->setShortcut(fallback, ShortcutCommand::switchWindows);
        m_scheduler.runDue();
        endLaunch();
        writeFile(m_path, withoutLine(readFile(m_path), "shortcuts"));
        launch();
        m_scheduler.runDue();
        EXPECT_EQ(m_store->commandShortcuts.value().at(ShortcutCommand::switchWindows), fallback.normalized());
        EXPECT_FALSE(m_store->shortcuts.value().contains(action));
        EXPECT_EQ(sharedKeys(*m_store), QStringList());
        EXPECT_TRUE(m_notices.isEmpty()) << "a line removed is a hand edit";
        EXPECT_EQ(sharedKeys(*relaunch()), QStringList());
    }
    // The command table's line gone, its known list naming every command, while an action holds
    // each command's default key: every other command takes its default.
    for (const auto &[command, fallback] : defaultCommandShortcuts()) {
        SCOPED_TRACE(rawValue(command).toStdString());
        if (command == ShortcutCommand::switchWindows || scope(command) != ShortcutCommandScope::global)
            continue;
        start();
        m_store->setShortcut(fallback, WindowAction::maximize);
        m_scheduler.runDue();
        endLaunch();
        writeFile(m_path, withoutLine(readFile(m_path), "commandShortcuts"));
        launch();
        m_scheduler.runDue();
        EXPECT_EQ(m_store->shortcuts.value().at(WindowAction::maximize), fallback);
        EXPECT_FALSE(m_store->commandShortcuts.value().contains(command));
        EXPECT_EQ(m_store->commandShortcuts.value().at(ShortcutCommand::switchWindows),
                  defaultShortcut(ShortcutCommand::switchWindows));
        EXPECT_EQ(sharedKeys(*m_store), QStringList());
    }
}

// Tried as a person would: a hand edit, then a click that sets nothing new.
TEST_F(PreferencesStoreFileFaults, ASettingSetToWhatItHoldsWritesNothing)
{
    start();
    const QByteArray edited = "; mine\n" + readFile(m_path);
    writeFile(m_path, edited);
    const int attempts = m_writer.attempts();

    m_store->snapGap = 12.0;
    m_store->hasCompletedOnboarding = true;
    m_scheduler.runDue();

    EXPECT_EQ(m_writer.attempts(), attempts);
    EXPECT_EQ(readFile(m_path), edited);
    EXPECT_TRUE(m_notices.isEmpty());
}

TEST_F(PreferencesStoreFileFaults, AWriteThatFailsIsToldOnceRetriedAndWrittenOnceItCan)
{
    struct Case {
        const char *name;
        std::function<void()> fault;
        std::function<void()> repair;
        bool repairedByQuitting; // else by a retry
    };
    const auto directory = [this] {
        ASSERT_TRUE(QFile::remove(m_path));
        ASSERT_TRUE(QDir().mkdir(m_path));
    };
    const auto noDirectory = [this] { ASSERT_TRUE(QDir().rmdir(m_path)); };
    const auto readOnly = [this] { m_writer.refusal = QStringLiteral("Read-only file system"); };
    const auto writable = [this] { m_writer.refusal.reset(); };
    const auto unreadable = [this] { m_writer.readRefusal = QStringLiteral("Permission denied"); };
    const auto readable = [this] { m_writer.readRefusal.reset(); };
    const QList<Case> cases{
        {"the file unreadable, then readable", unreadable, readable, false},
        {"the file unreadable, readable before quitting", unreadable, readable, true},
        {"a directory in its place, then removed", directory, noDirectory, false},
        {"a directory in its place, removed before quitting", directory, noDirectory, true},
        {"a read-only folder, then writable", readOnly, writable, false},
        {"a read-only folder, writable before quitting", readOnly, writable, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        const QByteArray before = readFile(m_path);
        c.fault();

        m_store->masterEnabled = false;
        m_scheduler.runDue();
        m_store->snapGap = 3.0;
        m_store->snapGap = 12.0;
        const int reads = m_writer.reads, writes = m_writer.writes;
        m_scheduler.advance(SettingsUserDefaults::retrySeconds * 3);

        // Tried again at each retry (a read, and a write where the read let it), told once, and
        // the change is held but not shown as saved.
        EXPECT_GE(std::max(m_writer.reads - reads, m_writer.writes - writes), 3);
        ASSERT_EQ(noticeKinds(), QList<Kind>{Kind::notSaved});
        EXPECT_TRUE(m_notices.front().text.contains(m_path));
        EXPECT_TRUE(m_defaults->hasUnsavedChanges());
        EXPECT_FALSE(m_store->masterEnabled.value());
        if (QFileInfo(m_path).isDir())
            EXPECT_TRUE(QDir(m_path).isEmpty());
        else
            EXPECT_EQ(readFile(m_path), before);

        c.repair();
        if (c.repairedByQuitting) {
            m_store.reset();
            m_defaults.reset();
        } else {
            m_scheduler.advance(SettingsUserDefaults::retrySeconds);
            EXPECT_FALSE(m_defaults->hasUnsavedChanges());
            EXPECT_EQ(noticeKinds(), (QList<Kind>{Kind::notSaved, Kind::saved}));
        }
        expectHeld(*relaunch());
    }
}

// The text is read and made in memory: a temporary folder that cannot be used changes nothing.
TEST_F(PreferencesStoreFileFaults, AnUnusableTemporaryFolderChangesNothing)
{
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const QString notAFolder = m_relaunchDir.filePath(QStringLiteral("not-a-folder"));
    writeFile(notAFolder, "x");
    const QList<QByteArray> temporaryFolders{notAFolder.toUtf8(), m_relaunchDir.filePath("gone/tmp").toUtf8()};
    for (const QByteArray &temporary : temporaryFolders) {
        SCOPED_TRACE(temporary.toStdString());
        start();
        m_store.reset();
        qputenv("TMPDIR", temporary);
        // A launch on the valid file, with the folder unusable from its first read on.
        SettingsUserDefaults defaults(
            m_path, {.scheduler = &m_scheduler, .writer = &m_writer, .tell = [this](const SettingsFileNotice &n) {
                         m_notices.append(n);
                     }});
        {
            PreferencesStore store(defaults, m_notifications);
            EXPECT_TRUE(store.hasCompletedOnboarding.value());
            EXPECT_EQ(store.snapGap.value(), 12.0);
            EXPECT_FALSE(store.shortcuts.value().contains(WindowAction::leftHalf));
            store.masterEnabled = false;
            m_scheduler.runDue();
        }
        qputenv("TMPDIR", savedTemp);
        EXPECT_FALSE(defaults.hasUnsavedChanges());
        EXPECT_TRUE(m_notices.isEmpty());
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QFileInfo(m_path).fileName()});
        expectHeld(*relaunch());
    }
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
}

// A file the system will not read at launch: the defaults stand in, nothing is written over it,
// and it is read and merged before the first write once it can be.
TEST_F(PreferencesStoreFileFaults, AFileThatCannotBeReadAtLaunchIsReadAgainBeforeItIsWritten)
{
    const QByteArray before = endWithTheFileUnreadable();
    SettingsUserDefaults defaults(
        m_path, {.scheduler = &m_scheduler, .writer = &m_writer, .tell = [this](const SettingsFileNotice &n) {
                     m_notices.append(n);
                 }});
    PreferencesStore store(defaults, m_notifications);
    EXPECT_FALSE(store.hasCompletedOnboarding.value()) << "the defaults, until the file can be read";
    store.edgeSnapEnabled = false;
    m_scheduler.advance(SettingsUserDefaults::retrySeconds * 3);

    ASSERT_EQ(noticeKinds(), QList<Kind>{Kind::notSaved});
    EXPECT_TRUE(m_notices.front().text.contains(QStringLiteral("Permission denied")));
    EXPECT_EQ(readFile(m_path), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 1) << "nothing kept aside";

    m_writer.readRefusal.reset();
    m_scheduler.advance(SettingsUserDefaults::retrySeconds);
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_EQ(noticeKinds(), (QList<Kind>{Kind::notSaved, Kind::saved}));
    const auto next = relaunch();
    EXPECT_TRUE(next->hasCompletedOnboarding.value());
    EXPECT_EQ(next->snapGap.value(), 12.0);
    EXPECT_FALSE(next->edgeSnapEnabled.value());
    EXPECT_FALSE(next->shortcuts.value().contains(WindowAction::leftHalf)) << "the tables of defaults were not written";
    EXPECT_FALSE(next->commandShortcuts.value().contains(ShortcutCommand::switcherQuit));
}

// A launch that could not read the file holds the default bindings. A shortcut changed once the
// file reads again is changed among the bindings stored there; one changed while it still cannot
// be read is not saved over them, and the user is told once.
TEST_F(PreferencesStoreFileFaults, AShortcutChangedAfterALaunchThatCouldNotReadTheFileKeepsTheBindingsInIt)
{
    struct Case {
        const char *name;
        bool changedWhileUnreadable; // first, while the file still cannot be read
    };
    const QList<Case> cases{{"the file readable again before the change", false},
                            {"a change while the file cannot be read, then one once it can", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = endWithTheFileUnreadable();
        QList<SettingsFileNotice> told;
        const Subscription telling =
            m_notifications.observe(ApplicationNotifications::settingsFileNotice, [&told](const Notification &n) {
                if (const auto notice = SettingsFileNotice::from(n))
                    told.append(*notice);
            });
        SettingsUserDefaults defaults(m_path, {.scheduler = &m_scheduler, .writer = &m_writer});
        PreferencesStore store(defaults, m_notifications);
        ASSERT_TRUE(store.shortcuts.value().contains(WindowAction::leftHalf)) << "the defaults";

        if (c.changedWhileUnreadable) {
            store.setShortcut(std::nullopt, WindowAction::maximize);
            store.setShortcut(std::nullopt, WindowAction::center);
            m_scheduler.advance(SettingsUserDefaults::retrySeconds * 2);
            EXPECT_FALSE(store.shortcuts.value().contains(WindowAction::maximize)) << "in effect for this run";
            EXPECT_EQ(readFile(m_path), before);
            ASSERT_EQ(told.size(), 1);
            EXPECT_EQ(told.front().kind, Kind::notSaved);
            EXPECT_EQ(told.front().title, QStringLiteral("Shortcuts not saved"));
        }
        m_writer.readRefusal.reset();
        store.setShortcut(std::nullopt, WindowAction::rightHalf);
        EXPECT_FALSE(store.shortcuts.value().contains(WindowAction::leftHalf)) << "the bindings stored in the file";
        m_scheduler.runDue();

        EXPECT_FALSE(defaults.hasUnsavedChanges());
        EXPECT_EQ(told.size(), c.changedWhileUnreadable ? 1 : 0);
        const auto next = relaunch();
        EXPECT_FALSE(next->shortcuts.value().contains(WindowAction::rightHalf)) << "the change";
        EXPECT_FALSE(next->shortcuts.value().contains(WindowAction::leftHalf)) << "kept from the file";
        EXPECT_FALSE(next->commandShortcuts.value().contains(ShortcutCommand::switcherQuit)) << "kept from the file";
        EXPECT_TRUE(next->hasCompletedOnboarding.value());
    }
}

// A key removed while the file cannot be read is removed from it once it reads; the rest of the
// file stays.
TEST_F(PreferencesStoreFileFaults, AKeyRemovedWhileTheFileCannotBeReadIsRemovedFromItOnceItReads)
{
    start();
    m_store->onboardingResumeChapter = QStringLiteral("shortcuts");
    m_scheduler.runDue();
    endLaunch();
    const QByteArray before = readFile(m_path);
    m_writer.readRefusal = QStringLiteral("Permission denied");

    launch();
    EXPECT_FALSE(m_defaults->storedValuesRead());
    m_store->onboardingResumeChapter = std::nullopt;
    m_scheduler.advance(SettingsUserDefaults::retrySeconds * 2);
    EXPECT_EQ(readFile(m_path), before);
    EXPECT_TRUE(m_defaults->hasUnsavedChanges());

    m_writer.readRefusal.reset();
    m_scheduler.advance(SettingsUserDefaults::retrySeconds);
    EXPECT_FALSE(m_defaults->hasUnsavedChanges());
    const auto next = relaunch();
    EXPECT_EQ(next->onboardingResumeChapter.value(), std::nullopt);
    EXPECT_TRUE(next->hasCompletedOnboarding.value());
    EXPECT_EQ(next->snapGap.value(), 12.0);
    EXPECT_FALSE(next->shortcuts.value().contains(WindowAction::leftHalf));
}

// What cannot be saved at quit is logged while the log still takes it, and told at once.
TEST_F(PreferencesStoreFileFaults, AChangeLostAtQuitIsLoggedAndToldBeforeTheEnd)
{
    start();
    m_writer.refusal = QStringLiteral("Read-only file system");
    m_store->masterEnabled = true;
    {
        CapturedLogMessages warnings(lcPreferences());
        m_defaults->writeAtQuit();
        EXPECT_EQ(warnings.warnings.filter(QStringLiteral("settings not saved at quit")).size(), 1)
            << warnings.warnings.join(u'\n').toStdString();
    }
    ASSERT_EQ(noticeKinds(), QList<Kind>{Kind::notSaved}) << "told without another turn";
    EXPECT_TRUE(m_notices.front().text.contains(QStringLiteral("lost")));
    CapturedLogMessages warnings(lcPreferences());
    m_store.reset();
    m_defaults.reset();
    EXPECT_TRUE(warnings.warnings.filter(QStringLiteral("settings not saved at quit")).isEmpty()) << "said once";
}

} // namespace
} // namespace Vorazar::Testing
