/*
 * Checks reading desktop entries, looking up installed icons and choosing entry files, all against
 * real files in a temporary folder. Entries are written below a root made afresh for each test,
 * and an XdgApplicationFiles built on folders under that root, or on none, must answer from them.
 * The chooser is driven through the real file dialog it opens, with the answer arriving in a
 * callback.
 */
#include "Platform/X11/XdgApplicationFiles.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

class XdgApplicationFilesTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test writes below a root that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    // Makes the parent folders first, as QFile will not create them. The file closes when the
    // function returns, so its text is flushed before a reader opens the URL. The open is checked
    // with EXPECT because ASSERT needs a function returning void.
    QUrl write(const QString &relative, const QByteArray &text)
    {
        const QString path = m_root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return QUrl::fromLocalFile(path);
    }
    QString path(const QString &relative) const { return m_root.filePath(relative); }

    QTemporaryDir m_root;
};

TEST_F(XdgApplicationFilesTest, EntriesReadAsTheirWindowClassElseTheirProgram)
{
    // No folders are given: reading an entry needs just its URL.
    const XdgApplicationFiles files({});
    struct Case {
        const char *file;
        QByteArray text;
        QString name;
        std::optional<QString> identifier;
    };
    // The expected identifiers are lower case and without a path: "XClock" gives "xclock". In the
    // quoted Exec the space in "My Term" belongs to the path, so the program is "myterm" and "%U"
    // is left out.
    const Case cases[] = {
        {"clock.desktop", "[Desktop Entry]\nName=Clock\nExec=/usr/bin/xclock -digital\nStartupWMClass=XClock\n",
         "Clock", QStringLiteral("xclock")},
        {"term.desktop", "[Desktop Entry]\nName=Terminal\nExec=\"/opt/My Term/bin/myterm\" %U\n", "Terminal",
         QStringLiteral("myterm")},
        // Neither a window class nor a program: no identifier.
        {"link.desktop", "[Desktop Entry]\nName=Link\nType=Link\n", "Link", std::nullopt},
        // No entry at all: the file's own name.
        {"notes.desktop", "just some text\n", "notes", std::nullopt},
        // A nameless entry goes by its file's name.
        {"tool.desktop", "[Desktop Entry]\nExec=tool\n", "tool", QStringLiteral("tool")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const auto reading = files.read(write(QString::fromLatin1(c.file), c.text));
        EXPECT_EQ(reading.displayName, c.name);
        EXPECT_EQ(reading.bundleIdentifier, c.identifier);
    }
    // This file was never written; reading it must give no identifier instead of failing.
    EXPECT_EQ(files.read(QUrl::fromLocalFile(path("missing.desktop"))).bundleIdentifier, std::nullopt);
}

TEST_F(XdgApplicationFilesTest, InstalledIconsComeFromTheEntryWithThatIdentifier)
{
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(QDir().mkpath(path("icons")));
    ASSERT_TRUE(picture.save(path("icons/clock.png")));
    // Sits one folder deeper than the search folder, so the look-up has to descend. With no
    // StartupWMClass its identifier comes from Exec, and "XClock" below must still match "xclock".
    write("usr/applications/sub/xclock.desktop",
          "[Desktop Entry]\nName=Clock\nExec=xclock\nIcon=" + path("icons/clock.png").toUtf8() + "\n");
    write("usr/applications/other.desktop",
          "[Desktop Entry]\nName=Other\nExec=other\nIcon=" + path("icons/missing.png").toUtf8() + "\n");
    // The home folder is never created, so a missing search folder must not stop the look-up in
    // the next one.
    const XdgApplicationFiles files({path("home/applications"), path("usr/applications")});

    // One look-up at a time, and from one reading of the folders for many.
    const auto installed = files.installedIcons();
    for (const QImage &icon :
         {files.installedIcon(QStringLiteral("XClock"), 16), installed(QStringLiteral("XClock"), 16)}) {
        // Stops before a pixel is read from a null image. The 48-pixel picture must come back
        // scaled to 16, and (8, 8) lies in its middle.
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSize(16, 16));
        EXPECT_EQ(icon.pixelColor(8, 8).rgb(), QColor(Qt::green).rgb());
    }
    EXPECT_TRUE(files.installedIcon(QStringLiteral("unknown"), 16).isNull());
    EXPECT_TRUE(installed(QStringLiteral("unknown"), 16).isNull());
    EXPECT_TRUE(installed(QStringLiteral("other"), 16).isNull()) << "its icon file is missing";

    const QImage generic = files.genericIcon(28);
    EXPECT_EQ(generic.size(), QSize(28, 28));
}

TEST_F(XdgApplicationFilesTest, ChooserAnswersTheChosenEntriesOrTheCancel)
{
    const QUrl clock = write("apps/clock.desktop", "[Desktop Entry]\nName=Clock\nExec=xclock\n");
    XdgApplicationFiles files({path("apps")});
    QWidget parent;
    // Two layers: the outer optional tells whether the callback ran, the inner one holds either
    // the chosen files or the error.
    std::optional<Platform::ApplicationFileChoice> answer;

    files.choose(&parent, [&answer](Platform::ApplicationFileChoice choice) { answer = choice; });
    auto *dialog = parent.findChild<QFileDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->reject();
    ASSERT_TRUE(answer);
    ASSERT_FALSE(answer->has_value());
    EXPECT_TRUE(answer->error().isUserCancelled());

    // Cleared so that the cancel answer cannot pass for the second one.
    answer.reset();
    files.choose(&parent, [&answer](Platform::ApplicationFileChoice choice) { answer = choice; });
    dialog = parent.findChild<QFileDialog *>();
    ASSERT_TRUE(dialog);
    dialog->selectFile(clock.toLocalFile());
    // QFileDialog declares accept() protected while QDialog has it public; the call is virtual, so
    // it still reaches the file dialog's version.
    static_cast<QDialog *>(dialog)->accept(); // the dialog's own accept: it checks the choice
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, QList<QUrl>{clock});
}

} // namespace
} // namespace Vorazar
