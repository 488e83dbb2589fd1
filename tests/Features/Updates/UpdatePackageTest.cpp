/*
 * Exercises the update package code from signature check to installer copy. A download takes bytes
 * piece by piece and is accepted only by finish(), checkedUpdatePackage() turns a verified file
 * into a digest, and that kind of digest goes into the installer's arguments and into
 * copyCheckedPackage(), which compares the bytes again. Signatures come from fresh
 * UpdateSigningKey objects and files live in temporary folders. After failures the tests count the
 * files left, since a refusal must also clean up.
 */
#include "Features/Updates/UpdateInstallCopy.h"
#include "Features/Updates/UpdatePackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "UpdateSigningKey.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vorazar;

namespace {

// Hidden files count too, so a leftover whose name starts with a dot is still noticed.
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
    // A second, unrelated key pair: the signature is sound but belongs to another signer.
    EXPECT_FALSE(verifyEd25519(UpdateSigningKey().publicKey(), signature, message));
    // Ed25519 signatures have 64 bytes and public keys 32; one byte less of either must be
    // refused.
    EXPECT_FALSE(verifyEd25519(signer.publicKey(), signature.left(63), message));
    EXPECT_FALSE(verifyEd25519(signer.publicKey().left(31), signature, message));
}

TEST(UpdatePackage, FolderIsPrivate)
{
    QTemporaryDir cache;
    const auto folder = preparedUpdatesFolder(cache.path(), u"app.vorazar.Vorazar"_qs);
    ASSERT_TRUE(folder) << folder.error().description().toStdString();
    EXPECT_EQ(*folder, cache.filePath(u"app.vorazar.Vorazar/Updates"_qs));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(*folder).constData(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: access for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // An application id with ".." would lead out of the cache folder.
    EXPECT_FALSE(preparedUpdatesFolder(cache.path(), u"../elsewhere"_qs));

    // Here Updates already exists as a link to a real directory, so the refusal is due to the link
    // and not to a missing target.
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
    ASSERT_TRUE(download) << download.error().description().toStdString();
    // Two pieces of 1,000 and 69,000 bytes; the signature covers them joined together.
    ASSERT_TRUE(download->append(QByteArrayView(package).first(1000)));
    ASSERT_TRUE(download->append(QByteArrayView(package).sliced(1000)));
    const auto path = download->finish(signer.publicKey(), signer.sign(package));
    ASSERT_TRUE(path) << path.error().description().toStdString();
    EXPECT_TRUE(path->startsWith(folder.path() + u'/'));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(*path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    {
        // Moves the finished download into an object that dies at the closing brace. Its
        // destructor must leave the file alone, unlike that of an abandoned download.
        const UpdatePackageDownload finished = std::move(*download);
    }
    EXPECT_TRUE(QFile::exists(*path));
}

TEST(UpdatePackage, EveryFailedCheckDeletesTheFile)
{
    QTemporaryDir folder;
    const UpdateSigningKey signer;
    const QByteArray package = "the package";

    auto badSignature = UpdatePackageDownload::create(folder.path(), package.size());
    ASSERT_TRUE(badSignature->append(package));
    // A genuine signature by the right key, but over other bytes; the length is correct, so only
    // the signature check can refuse.
    const auto refused = badSignature->finish(signer.publicKey(), signer.sign("another package"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(), u"the update's signature does not verify");
    EXPECT_EQ(filesIn(folder.path()), 0);

    // The package has 11 bytes and 10 are announced, so append() itself must refuse and delete the
    // file while the object still lives.
    auto tooLong = UpdatePackageDownload::create(folder.path(), package.size() - 1);
    EXPECT_FALSE(tooLong->append(package));
    EXPECT_EQ(filesIn(folder.path()), 0);

    // With 12 bytes announced, append() cannot know that more will not come; finish() has to
    // notice the missing byte.
    auto tooShort = UpdatePackageDownload::create(folder.path(), package.size() + 1);
    ASSERT_TRUE(tooShort->append(package));
    EXPECT_FALSE(tooShort->finish(signer.publicKey(), signer.sign(package)));
    EXPECT_EQ(filesIn(folder.path()), 0);

    {
        // Going out of scope without finish() must delete the partial file.
        auto abandoned = UpdatePackageDownload::create(folder.path(), package.size());
        ASSERT_TRUE(abandoned->append(package));
        EXPECT_EQ(filesIn(folder.path()), 1);
    }
    EXPECT_EQ(filesIn(folder.path()), 0);

    // One byte above 1 GiB is refused, and so is an empty package.
    EXPECT_FALSE(UpdatePackageDownload::create(folder.path(), 1024LL * 1024 * 1024 + 1));
    EXPECT_FALSE(UpdatePackageDownload::create(folder.path(), 0));
}

// The last flag decides whether pkexec comes first, named by its absolute path so that PATH plays
// no part. Each value is its own list element, in the order the helper expects: length, digest,
// path.
TEST(UpdatePackage, InstallerIsAnArgvWithAFixedPkexec)
{
    const QString path = u"/home/u/.cache/app.vorazar.Vorazar/Updates/update-1.deb"_qs;
    const QString digest(64, u'a');
    const QString helper = QString::fromLatin1(updateInstallHelperPath);
    EXPECT_EQ(updateInstallerArguments(path, 70'000, digest, false),
              (QStringList{u"/usr/bin/pkexec"_qs, helper, u"70000"_qs, digest, path}));
    EXPECT_EQ(updateInstallerArguments(path, 70'000, digest, true), (QStringList{helper, u"70000"_qs, digest, path}));
}

// The root side: a copy of exactly the checked bytes, or nothing.
TEST(UpdatePackage, TheInstallCopyHoldsOnlyTheCheckedBytes)
{
    QTemporaryDir source;
    const QByteArray package(200'000, 'p');
    const std::string digest = sha256Hex(package.constData(), std::size_t(package.size()));
    struct Case {
        const char *name;
        QByteArray onDisk;
        qint64 length;
    };
    // Length and digest are those of the original in every case; only the bytes on disk differ.
    // The swapped file has the right 200,000 bytes in number, so the digest alone can give it
    // away.
    const Case cases[] = {
        {"the checked bytes", package, package.size()},
        {"swapped, same length", QByteArray(package.size(), 'q'), package.size()},
        {"grown", package + "x", package.size()},
        {"shortened", package.left(package.size() - 1), package.size()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(source.filePath(u"update.deb"_qs));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.onDisk);
        // Closing flushes Qt's buffer, so the descriptor opened below reads the complete file.
        file.close();
        // A new target for each case, so the file count below concerns this copy only.
        QTemporaryDir target;
        const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY);
        const auto copy = copyCheckedPackage(fd, c.length, digest, QFile::encodeName(target.path()).toStdString());
        ::close(fd);
        if (c.onDisk == package) {
            ASSERT_TRUE(copy) << copy.error().description();
            QFile copied(QString::fromStdString(*copy));
            ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
            EXPECT_EQ(copied.readAll(), package);
            struct stat info {};
            ASSERT_EQ(::stat(copy->c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        } else {
            EXPECT_FALSE(copy);
            EXPECT_EQ(filesIn(target.path()), 0);
        }
    }
}

TEST(UpdatePackage, ACheckReadsTheBytesOnceAndNeverThroughALink)
{
    QTemporaryDir folder;
    const UpdateSigningKey signer;
    const QByteArray package(70'000, 'p');
    const QString path = folder.filePath(u"update.deb"_qs);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(package);
    file.close();
    const auto digest = checkedUpdatePackage(path, package.size(), signer.publicKey(), signer.sign(package));
    ASSERT_TRUE(digest) << digest.error().description().toStdString();
    EXPECT_EQ(digest->toStdString(), sha256Hex(package.constData(), std::size_t(package.size())));
    // Key and signature fit, but the stated length is one byte more than the file holds.
    EXPECT_FALSE(checkedUpdatePackage(path, package.size() + 1, signer.publicKey(), signer.sign(package)));

    const QString link = folder.filePath(u"link.deb"_qs);
    ASSERT_TRUE(QFile::link(path, link));
    // Same key, length and signature as the accepted call above, so only the link can cause the
    // refusal.
    EXPECT_FALSE(checkedUpdatePackage(link, package.size(), signer.publicKey(), signer.sign(package)));
}
