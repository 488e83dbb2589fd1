/*
 * Checks how the default application for a MIME type is found from mimeapps.list files and
 * installed desktop entries. Everything lives in a temporary folder tree. The single test adds
 * lists from the least to the most important, so each new file has to override the answer before
 * it.
 */
#include "Platform/X11/XdgDefaultApplications.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

class XdgDefaultApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // The order is the precedence: the user's configuration comes first and the system's
        // applications folder last. The applications folders appear in both lists, since they hold
        // desktop entries and may also hold a mimeapps.list.
        folders.listFolders = {path("config"), path("etc-xdg"), path("data/applications"), path("usr/applications")};
        folders.applicationFolders = {path("data/applications"), path("usr/applications")};
        // Gives the prefix of the desktop's own list, xfce-mimeapps.list, which is consulted
        // before the plain mimeapps.list of the same folder.
        folders.desktops = {"xfce"};
        write("usr/applications/thunar.desktop", "[Desktop Entry]\nName=Thunar\nExec=thunar %F\n");
        write("usr/applications/org.gnome.Nautilus.desktop",
              "[Desktop Entry]\nName=Files\nExec=nautilus %U\nStartupWMClass=org.gnome.Nautilus\n");
        write("data/applications/pcmanfm.desktop", "[Desktop Entry]\nName=PCManFM\nExec=pcmanfm %U\n");
    }

    // Creates missing parent folders and replaces an existing file's text. The file is closed on
    // return, so a lookup right after it sees the whole content.
    void write(const QString &relative, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QString path(const QString &relative) const { return m_root.filePath(relative); }

    XdgDefaultApplications::Folders folders;

private:
    QTemporaryDir m_root;
};

TEST_F(XdgDefaultApplicationsTest, TheFirstInstalledDefaultOfTheMostImportantList)
{
    const QString folder = QStringLiteral("inode/directory");
    // Three applications are installed by now, but being installed makes none of them a default.
    EXPECT_FALSE(XdgDefaultApplications::defaultDesktopId(folder, folders));

    write("usr/applications/mimeapps.list", "[Default Applications]\ninode/directory=pcmanfm.desktop\n");
    EXPECT_EQ(XdgDefaultApplications::defaultDesktopId(folder, folders), QStringLiteral("pcmanfm.desktop"));

    // Listed but not installed entries are passed over; other groups and types do not count.
    write("etc-xdg/mimeapps.list",
          "[Added Associations]\ninode/directory=thunar.desktop\n"
          "[Default Applications]\ntext/plain=thunar.desktop\n"
          "inode/directory=gone.desktop;org.gnome.Nautilus.desktop;\n");
    // This list outranks the one in usr/applications, so its answer replaces pcmanfm. Of its two
    // candidates gone.desktop has no entry in either applications folder, which leaves Nautilus.
    // The identifier comes out in lower case.
    const auto entry = XdgDefaultApplications::defaultEntry(folder, folders);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, QStringLiteral("Files"));
    EXPECT_EQ(entry->applicationIdentifier(), QStringLiteral("org.gnome.nautilus"));

    // The user's list, and the desktop's own list before it.
    write("config/mimeapps.list", "[Default Applications]\ninode/directory=pcmanfm.desktop\n");
    EXPECT_EQ(XdgDefaultApplications::defaultDesktopId(folder, folders), QStringLiteral("pcmanfm.desktop"));
    write("config/xfce-mimeapps.list", "[Default Applications]\ninode/directory=thunar.desktop\n");
    const auto thunar = XdgDefaultApplications::defaultEntry(folder, folders);
    ASSERT_TRUE(thunar);
    EXPECT_EQ(thunar->applicationIdentifier(), QStringLiteral("thunar"));
    EXPECT_EQ(thunar->name, QStringLiteral("Thunar"));

    // A desktop id never reaches outside the applications folders.
    write("config/xfce-mimeapps.list", "[Default Applications]\ninode/directory=../../evil.desktop\n");
    // From data/applications the path ../../evil.desktop leads exactly to this file. The id is
    // thus refused for its form and not because the file is absent, and the lookup goes on to
    // config/mimeapps.list.
    write("evil.desktop", "[Desktop Entry]\nName=Evil\nExec=evil\n");
    EXPECT_EQ(XdgDefaultApplications::defaultDesktopId(folder, folders), QStringLiteral("pcmanfm.desktop"));
}

} // namespace
} // namespace Vorazar
