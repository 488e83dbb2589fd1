#include "Features/Updates/UpdatePackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "UpdateSigningKey.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Vorazar;

namespace {

int filesIn(const QString &folder)
{
    return static_cast<int>(QDir(folder).entryList(QDir::Files | QDir::Hidden).size());
}

} // namespace

TEST(UpdatePackage, Ed25519ChecksKeySignatureAndMessage)
{
    const UpdateSigningKey signer;
    const QByteArray message = "package bytes";
    const QByteArray signature = signer.sign(message);
    EXPECT_TRUE(verifyEd25519(signer.publicKey(), signature, message));
    EXPECT_FALSE(verifyEd25519(signer.publicKey(), signature, QByteArray("package bytez")));
    EXPECT_FALSE(verifyEd25519(UpdateSigningKey().publicKey(), signature, message));
    EXPECT_FALSE(verifyEd25519(signer.publicKey(), signature.left(63), message));
    EXPECT_FALSE(verifyEd25519(signer.publicKey().left(31), signature, message));
}

TEST(UpdatePackage, FolderIsPrivate)
{
    QTemporaryDir cache;
    const auto folder = preparedUpdatesFolder(cache.path(), u"app.vorazar.Vorazar"_qs);
    ASSERT_TRUE(folder) << folder.error().toStdString();
    EXPECT_EQ(*folder, cache.filePath(u"app.vorazar.Vorazar/Updates"_qs));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(*folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(preparedUpdatesFolder(cache.path(), u"../elsewhere"_qs));

    QTemporaryDir linked;
    QDir(linked.path()).mkpath(u"target"_qs);
    QDir(linked.path()).mkpath(u"app.vorazar.Vorazar"_qs);
    QFile::link(linked.filePath(u"target"_qs), linked.filePath(u"app.vorazar.Vorazar/Updates"_qs));
    EXPECT_FALSE(preparedUpdatesFolder(linked.path(), u"app.vorazar.Vorazar"_qs));
}

TEST(UpdatePackage, AVerifiedDownloadIsKeptPrivate)
{
    QTemporaryDir folder;
    const UpdateSigningKey signer;
    const QByteArray package(70'000, 'p');
    auto download = UpdatePackageDownload::create(folder.path(), package.size());
    ASSERT_TRUE(download) << download.error().toStdString();
    ASSERT_TRUE(download->append(QByteArrayView(package).first(1000)));
    ASSERT_TRUE(download->append(QByteArrayView(package).sliced(1000)));
    const auto path = download->finish(signer.publicKey(), signer.sign(package));
    ASSERT_TRUE(path) << path.error().toStdString();
    EXPECT_TRUE(path->startsWith(folder.path() + u'/'));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(*path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    { const UpdatePackageDownload finished = std::move(*download); }
    EXPECT_TRUE(QFile::exists(*path));
}

TEST(UpdatePackage, EveryFailedCheckDeletesTheFile)
{
    QTemporaryDir folder;
    const UpdateSigningKey signer;
    const QByteArray package = "the package";

    auto badSignature = UpdatePackageDownload::create(folder.path(), package.size());
    ASSERT_TRUE(badSignature->append(package));
    const auto refused = badSignature->finish(signer.publicKey(), signer.sign("another package"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), u"the update's signature does not verify");
    EXPECT_EQ(filesIn(folder.path()), 0);

    auto tooLong = UpdatePackageDownload::create(folder.path(), package.size() - 1);
    EXPECT_FALSE(tooLong->append(package));
    EXPECT_EQ(filesIn(folder.path()), 0);

    auto tooShort = UpdatePackageDownload::create(folder.path(), package.size() + 1);
    ASSERT_TRUE(tooShort->append(package));
    EXPECT_FALSE(tooShort->finish(signer.publicKey(), signer.sign(package)));
    EXPECT_EQ(filesIn(folder.path()), 0);

    {
        auto abandoned = UpdatePackageDownload::create(folder.path(), package.size());
        ASSERT_TRUE(abandoned->append(package));
        EXPECT_EQ(filesIn(folder.path()), 1);
    }
    EXPECT_EQ(filesIn(folder.path()), 0);

    EXPECT_FALSE(UpdatePackageDownload::create(folder.path(), 1024LL * 1024 * 1024 + 1));
    EXPECT_FALSE(UpdatePackageDownload::create(folder.path(), 0));
}

TEST(UpdatePackage, InstallerIsAnArgv)
{
    const QString path = u"/home/u/.cache/app.vorazar.Vorazar/Updates/update-1.deb"_qs;
    EXPECT_EQ(updateInstallerArguments(path, false),
              (QStringList{u"pkexec"_qs, u"/usr/bin/apt-get"_qs, u"install"_qs, u"-y"_qs, path}));
    EXPECT_EQ(updateInstallerArguments(path, true),
              (QStringList{u"/usr/bin/apt-get"_qs, u"install"_qs, u"-y"_qs, path}));
}
