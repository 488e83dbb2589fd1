#include "Features/Diagnostics/Recorder/IssueDemoFileManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>

namespace Vorazar::Testing {
namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A folder of the tree is swapped for a link to a folder outside it just before the removal
// opens it: the link goes, what it points to stays.
TEST(IssueDemoFileManagerTest, ALinkSwappedInDuringRemovalIsNeverFollowed)
{
    QTemporaryDir temporary;
    const QDir base(temporary.path());
    ASSERT_TRUE(base.mkpath(QStringLiteral("tree/session/screenshots")));
    ASSERT_TRUE(writeFile(base.filePath(QStringLiteral("tree/session/screenshots/mark.png")), "png"));
    ASSERT_TRUE(writeFile(base.filePath(QStringLiteral("tree/timeline.jsonl")), "{}"));
    ASSERT_TRUE(base.mkpath(QStringLiteral("outside/documents")));
    ASSERT_TRUE(writeFile(base.filePath(QStringLiteral("outside/documents/precious.txt")), "precious"));

    const QString swapped = base.filePath(QStringLiteral("tree/session"));
    int swaps = 0;
    PosixIssueDemoFileManager files([&](const QString &folder) {
        if (folder != swapped)
            return;
        ++swaps;
        ASSERT_TRUE(QDir().rename(swapped, base.filePath(QStringLiteral("moved-away"))));
        ASSERT_TRUE(QFile::link(base.filePath(QStringLiteral("outside")), swapped));
    });
    const auto removed = files.removeItem(base.filePath(QStringLiteral("tree")));
    EXPECT_TRUE(removed) << removed.error().description().toStdString();
    EXPECT_EQ(swaps, 1);
    EXPECT_FALSE(QFileInfo::exists(base.filePath(QStringLiteral("tree"))));
    EXPECT_EQ(contents(base.filePath(QStringLiteral("outside/documents/precious.txt"))), "precious");
}

// Removing a link at the top removes the link only.
TEST(IssueDemoFileManagerTest, RemovingALinkLeavesItsTarget)
{
    QTemporaryDir temporary;
    const QDir base(temporary.path());
    ASSERT_TRUE(base.mkpath(QStringLiteral("outside")));
    ASSERT_TRUE(writeFile(base.filePath(QStringLiteral("outside/precious.txt")), "precious"));
    ASSERT_TRUE(QFile::link(base.filePath(QStringLiteral("outside")), base.filePath(QStringLiteral("link"))));
    PosixIssueDemoFileManager files;
    ASSERT_TRUE(files.removeItem(base.filePath(QStringLiteral("link/"))));
    EXPECT_FALSE(QFileInfo(base.filePath(QStringLiteral("link"))).isSymLink());
    EXPECT_EQ(contents(base.filePath(QStringLiteral("outside/precious.txt"))), "precious");
}

// A read that fails half way leaves the file the copy was to replace, and no temporary file.
TEST(IssueDemoFileManagerTest, ACopyThatFailsMidwayLeavesTheDestinationAsItWas)
{
    QTemporaryDir temporary;
    const QDir base(temporary.path());
    const QString destination = base.filePath(QStringLiteral("kept.zip"));
    ASSERT_TRUE(writeFile(destination, "an older file"));
    const QString unreadable = base.filePath(QStringLiteral("a folder"));
    ASSERT_TRUE(base.mkpath(unreadable));
    PosixIssueDemoFileManager files;
    const auto copied = files.copyFile(unreadable, destination);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().description(), QStringLiteral("Is a directory"));
    EXPECT_EQ(contents(destination), "an older file");
    EXPECT_EQ(base.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.zip")});
}

// A line the disk takes only part of (here a file-size limit, as a full disk would) is taken
// back: the file keeps the whole lines written before it, and the next line follows them.
TEST(IssueDemoFileManagerTest, ALineWrittenInPartIsTakenBack)
{
    QTemporaryDir temporary;
    const QString path = QDir(temporary.path()).filePath(QStringLiteral("timeline.jsonl"));
    PosixIssueDemoFileManager files;
    auto file = files.createLineFile(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE((*file)->write("{\"a\":1}\n"));

    struct rlimit kept {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = kept;
    limited.rlim_cur = 12;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto cut = (*file)->write("{\"b\":\"a longer line\"}\n");
    ::setrlimit(RLIMIT_FSIZE, &kept);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().code, EFBIG);
    EXPECT_EQ(contents(path), "{\"a\":1}\n");
    ASSERT_TRUE((*file)->write("{\"c\":3}\n"));
    EXPECT_EQ(contents(path), "{\"a\":1}\n{\"c\":3}\n");
}

} // namespace
} // namespace Vorazar::Testing
