#include "Features/Diagnostics/Recorder/IssueDemoFileManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
    EXPECT_EQ(copied.error(), QStringLiteral("Is a directory"));
    EXPECT_EQ(contents(destination), "an older file");
    EXPECT_EQ(base.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.zip")});
}

} // namespace
} // namespace Vorazar::Testing
