/*
 * These tests check how DesktopEntry reads the text of a desktop file, splits its Exec line into
 * arguments and derives a lowercase application identifier. Parsing yields nothing when the entry
 * is unusable, so results are checked before use.
 */
#include "Shared/DesktopEntry.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

TEST(DesktopEntryTest, ReadsTheKeysOfItsGroup)
{
    const auto entry = DesktopEntry::parse("# comment\n"
                                           "[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=Files\n"
                                           "Name[de]=Dateien\n"
                                           "Exec=nautilus --new-window %U\n"
                                           "Icon=org.gnome.Nautilus\n"
                                           "StartupWMClass=org.gnome.Nautilus\n"
                                           "[Desktop Action new-window]\n"
                                           "Name=New Window\n"
                                           "Exec=nautilus --new-window\n");
    ASSERT_TRUE(entry);
    // The translated name and the keys of the later action group must not replace the main group's
    // values.
    EXPECT_EQ(entry->name, QStringLiteral("Files"));
    EXPECT_EQ(entry->exec, QStringLiteral("nautilus --new-window %U"));
    EXPECT_EQ(entry->icon, QStringLiteral("org.gnome.Nautilus"));
    // The identifier is not taken from Exec here, which would give "nautilus".
    EXPECT_EQ(entry->applicationIdentifier(), QStringLiteral("org.gnome.nautilus"));

    // A missing group, a group with only a type, and a file that can't be read all give no entry.
    EXPECT_FALSE(DesktopEntry::parse("Name=No group\n"));
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nType=Application\n"));
    EXPECT_FALSE(DesktopEntry::read(QStringLiteral("/nonexistent/entry.desktop")));
}

TEST(DesktopEntryTest, ExecArgumentsAndProgram)
{
    struct Case {
        const char *exec;
        QStringList arguments;
        std::optional<QString> identifier;
    };
    // Field codes such as %F are dropped, while %% becomes a single percent sign. Quotes keep
    // spaces together, \" inside them yields a quote, and "" remains as an empty argument.
    const Case cases[] = {
        {"thunar %F", {"thunar"}, "thunar"},
        {"/usr/bin/Nemo %U", {"/usr/bin/Nemo"}, "nemo"},
        {R"("/opt/My Files/bin/files" --x=a 100%% %f)", {"/opt/My Files/bin/files", "--x=a", "100%"}, "files"},
        {R"("/opt/q/run \"x\"" "")", {"/opt/q/run \"x\"", ""}, "run \"x\""},
        {"", {}, std::nullopt},
        {"%U", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exec);
        // With only Exec set, the identifier comes from the program's last path part, so
        // /usr/bin/Nemo gives "nemo"; no arguments means no identifier.
        DesktopEntry entry;
        entry.exec = QString::fromUtf8(c.exec);
        EXPECT_EQ(entry.execArguments(), c.arguments);
        EXPECT_EQ(entry.applicationIdentifier(), c.identifier);
    }
}

} // namespace
} // namespace Vorazar
