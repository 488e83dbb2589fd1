/*
 * Checks how an executable path becomes a login entry in a desktop file, and how that file is read
 * back as a status. The Exec tests encode a path and decode it with a separate reader written
 * here, so an encoding slip shows up as a different string. The fixture tests work on real files
 * under a temporary folder, partly through registration and partly by writing entries by hand. One
 * test puts LaunchAtLoginService on top of the same items to check the two together.
 */
#include "App/LaunchAtLoginService.h"
#include "Platform/X11/XdgAutostartLoginItems.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace Vorazar;
using Platform::LoginItemErrorCode;
using Platform::LoginItemStatus;

namespace {

// Reads an Exec value back the way a session does: string escapes, then field codes, then the
// quoting rules. Absent when the value is not exactly one argument.
std::optional<QString> singleArgument(const QString &value)
{
    // The three passes must run in this order, each on the output of the one before. Four
    // backslashes in the file become two here, and the quoting pass turns those two into one.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\') {
            unescaped.append(value[i]);
            continue;
        }
        // A lone backslash at the end escapes nothing, so the value is malformed.
        if (++i == value.size())
            return std::nullopt;
        const QChar c = value[i];
        if (c == u'\\')
            unescaped.append(u'\\');
        else if (c == u's')
            unescaped.append(u' ');
        else
            unescaped.append(u'\\').append(c); // left for the quoting rules
    }
    QString expanded;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        if (unescaped[i] != u'%') {
            expanded.append(unescaped[i]);
            continue;
        }
        // Only a doubled percent sign survives, as a single one. A code such as %u would be
        // replaced at launch, so the argument would no longer be literal.
        if (++i == unescaped.size() || unescaped[i] != u'%')
            return std::nullopt; // a field code
        expanded.append(u'%');
    }
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (expanded.size() < 2 || !expanded.startsWith(u'"') || !expanded.endsWith(u'"'))
        return std::nullopt;
    QString argument;
    for (qsizetype i = 1; i < expanded.size() - 1; ++i) {
        const QChar c = expanded[i];
        if (c == u'"' || c == u'`' || c == u'$')
            return std::nullopt; // would end the quote or expand
        if (c == u'\\') {
            // A backslash just before the final quote escapes that quote, which leaves the
            // argument unclosed.
            if (++i == expanded.size() - 1)
                return std::nullopt;
            const QChar escaped = expanded[i];
            if (escaped != u'"' && escaped != u'`' && escaped != u'$' && escaped != u'\\')
                return std::nullopt;
            argument.append(escaped);
            continue;
        }
        argument.append(c);
    }
    return argument;
}

TEST(XdgAutostartExecTest, EveryAbsolutePathStaysOneLiteralArgument)
{
    // Each path carries characters that one of the passes treats specially. The one ending in a
    // backslash would swallow the closing quote if it were not escaped.
    const QString paths[] = {
        QStringLiteral("/usr/bin/vorazar"),
        QStringLiteral("/home/ann/My Apps/vorazar"),
        QStringLiteral("/opt/a\"b/vorazar"),
        QStringLiteral("/opt/back\\slash/vorazar"),
        QStringLiteral("/opt/$HOME/`id`/vorazar"),
        QStringLiteral("/opt/100%u %f %%/vorazar"),
        QStringLiteral("/opt/semi;colon&amp|pipe'quote/vorazar"),
        QStringLiteral("/opt/\\\"/vorazar\\"),
        QString::fromUtf8("/opt/ünïcödé/vorazar"),
    };
    for (const auto &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const auto exec = XdgAutostartLoginItems::execValue(path);
        // Stops the test here, because the next line dereferences the result.
        ASSERT_TRUE(exec.has_value());
        EXPECT_EQ(singleArgument(*exec), path);
    }
    // Pins the exact text as well as the round trip: the single backslash in the path is written
    // as four, doubled once for quoting and once more for string escapes.
    EXPECT_EQ(XdgAutostartLoginItems::execValue(QStringLiteral("/a b\\c")), QStringLiteral("\"/a b\\\\\\\\c\""));
}

TEST(XdgAutostartExecTest, RefusesRelativePathsAndControlCharacters)
{
    // A newline would end the Exec line and let the rest of the path act as a second key, so such
    // paths get no value at all. The null string is refused as well.
    for (const auto &path :
         {QString(), QStringLiteral("vorazar"), QStringLiteral("./vorazar"), QStringLiteral("/opt/a\nExec=/bin/evil"),
          QStringLiteral("/opt/a\rb"), QStringLiteral("/opt/tab\there")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(XdgAutostartLoginItems::execValue(path).has_value());
    }
}

class XdgAutostartLoginItemsTest : public ::testing::Test {
protected:
    // Neither level of this path exists at first, so registering has to create both.
    QString folder() const { return dir.filePath(QStringLiteral("config/autostart")); }
    // Gives an empty string when the file cannot be opened, so a missing entry and an empty one
    // look the same to the caller.
    QString readEntry() const
    {
        QFile file(items.entryPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Replaces the whole entry, since opening for writing truncates it, and the file is closed on
    // return. A failed assertion leaves only this helper; the calling test goes on.
    void writeEntry(const QByteArray &contents)
    {
        QDir().mkpath(folder());
        QFile file(items.entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // Must stay above items, whose initializer calls folder() and so reads dir.
    QTemporaryDir dir;
    XdgAutostartLoginItems items{folder(), QStringLiteral("/opt/My Apps/vorazar"),
                                 QStringLiteral("app.vorazar.Vorazar.desktop")};
};

TEST_F(XdgAutostartLoginItemsTest, RegisteringCreatesTheFolderAndEntryAndUnregisteringRemovesIt)
{
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    ASSERT_TRUE(items.registerItem().has_value());
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    const QString entry = readEntry();
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n")));
    // The newlines on both sides prove a complete line. The space in the path stays plain inside
    // the quotes.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/My Apps/vorazar\"\n")));

    ASSERT_TRUE(items.unregisterItem().has_value());
    EXPECT_FALSE(QFile::exists(items.entryPath()));
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(items.unregisterItem().has_value()); // nothing left to remove
}

TEST_F(XdgAutostartLoginItemsTest, AnEntryTheUserHidCountsAsNotRegistered)
{
    struct Case {
        const char *contents;
        LoginItemStatus status;
    };
    // The last case shows that only keys in the [Desktop Entry] group count: Hidden=true under
    // another group leaves the item enabled.
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=x\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nHidden=true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nHidden=false\n[Desktop Action x]\nHidden=true\n", LoginItemStatus::enabled},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.contents);
        writeEntry(c.contents);
        EXPECT_EQ(items.status(), c.status);
    }
}

TEST_F(XdgAutostartLoginItemsTest, ServiceEnablesOverAHiddenEntry)
{
    writeEntry("[Desktop Entry]\nHidden=true\n");
    LaunchAtLoginService service(items, false);
    EXPECT_FALSE(service.isEnabled());
    ASSERT_TRUE(service.setEnabled(true).has_value());
    EXPECT_TRUE(service.isEnabled());
    // Enabling has to drop the old key, because an entry that still said Hidden=true would read as
    // not registered.
    EXPECT_FALSE(readEntry().contains(QStringLiteral("Hidden")));
}

TEST_F(XdgAutostartLoginItemsTest, FailuresAreErrorsAndLeaveNothingBehind)
{
    XdgAutostartLoginItems relative(folder(), QStringLiteral("vorazar"), QStringLiteral("v.desktop"));
    const auto invalid = relative.registerItem();
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error().code, LoginItemErrorCode::invalidExecutablePath);
    EXPECT_FALSE(QFile::exists(relative.entryPath()));

    // A file where the folder should be.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    // Opening for writing creates the empty file, and a folder cannot be made beneath a regular
    // file.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgAutostartLoginItems blocked(dir.filePath(QStringLiteral("blocked/autostart")), QStringLiteral("/usr/bin/v"),
                                   QStringLiteral("v.desktop"));
    const auto unavailable = blocked.registerItem();
    ASSERT_FALSE(unavailable.has_value());
    EXPECT_EQ(unavailable.error().code, LoginItemErrorCode::folderUnavailable);
    EXPECT_FALSE(unavailable.error().description().isEmpty());
}

} // namespace
