/*
 * Signs throwaway copy folders and checks which of them AppCopySignature accepts. A copy is a
 * temporary folder with an Info.json, an executable and the CodeSignature file that signFolder()
 * adds last; validate() then reads the folder with an expected identifier and a public key. The
 * tests alter something after signing and tell two failures apart, one about the copy's identity
 * and one about its signature. The key pair comes from a single test key, whose public half is
 * computed by the openssl program, so that program has to be available.
 */
#include "App/AppCopySignature.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace Vorazar {
namespace {

QByteArray readCopyTestFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The throwaway key's raw public half, base64.
QByteArray copyTestPublicKey(const QString &privateKeyPath)
{
    // The public half is worked out by a separate program and not by the code under test, so
    // comparing it with publicKey() sets two independent results side by side.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("pkey"), QStringLiteral("-in"), privateKeyPath, QStringLiteral("-pubout"),
                   QStringLiteral("-outform"), QStringLiteral("DER")});
    // This is also false when the program cannot be started. The empty result then fails the
    // length check in SetUp().
    if (!openssl.waitForFinished(30000))
        return {};
    // An Ed25519 SubjectPublicKeyInfo ends in the 32 raw bytes.
    return openssl.readAllStandardOutput().right(32).toBase64();
}

// The members are public because the change functions in the table of the signature test reach
// them from outside, through a reference to the fixture.
class CopySignatureFixture : public ::testing::Test {
public:
    QTemporaryDir dir;
    QByteArray privateKey = readCopyTestFile(QStringLiteral(VORAZAR_COPY_TEST_KEY));
    QByteArray publicKey = copyTestPublicKey(QStringLiteral(VORAZAR_COPY_TEST_KEY));

    void SetUp() override
    {
        ASSERT_FALSE(privateKey.isEmpty());
        ASSERT_EQ(QByteArray::fromBase64(publicKey).size(), 32);
    }

    QString path(const char *name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }

    // Rewriting an existing file without giving permissions keeps its mode, so a test can change
    // the bytes of the executable alone.
    void write(const char *name, const QByteArray &bytes, QFileDevice::Permissions permissions = {})
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        if (permissions)
            file.setPermissions(permissions);
    }

    // A development copy, signed.
    void makeCopy(const QString &identifier = QStringLiteral("app.vorazar.Vorazar.Dev"))
    {
        write("Info.json", QStringLiteral("{\"CFBundleIdentifier\": \"%1\"}").arg(identifier).toUtf8());
        // The literal is split because a hexadecimal escape takes in every hexadecimal digit after
        // it, and the letter E is one.
        write("vorazar",
              "\x7f"
              "ELF pretend executable",
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Signing comes last, since the signature covers the files as they stand at this moment.
        const auto signedCopy = AppCopySignature::signFolder(dir.path(), privateKey);
        ASSERT_TRUE(signedCopy.has_value()) << signedCopy.error().toStdString();
    }

    QString validate(const QString &identifier = QStringLiteral("app.vorazar.Vorazar.Dev"))
    {
        const auto result = AppCopySignature::validate(dir.path(), identifier, publicKey);
        return result ? QStringLiteral("ok") : result.error().message;
    }
};

TEST_F(CopySignatureFixture, ASignedCopyWithTheExpectedIdentifierPasses)
{
    makeCopy();
    EXPECT_EQ(validate(), u"ok");
}

// The build writes the signing key's public half into each Info.json; anything but an Ed25519
// private key is refused.
TEST_F(CopySignatureFixture, ThePublicHalfIsTheKeyCopiesVerifyWith)
{
    EXPECT_EQ(AppCopySignature::publicKey(privateKey), publicKey);
    EXPECT_FALSE(AppCopySignature::publicKey(publicKey).has_value());
    EXPECT_FALSE(AppCopySignature::publicKey(QByteArray()).has_value());
}

TEST_F(CopySignatureFixture, AnotherIdentifierOrAMissingCopyIsTheIdentityFailure)
{
    EXPECT_EQ(validate(), AppCopySignature::identityMessage()); // empty folder
    makeCopy(QStringLiteral("app.vorazar.Vorazar"));
    // The installed identifier passed where a development copy is expected.
    EXPECT_EQ(validate(), AppCopySignature::identityMessage());
    // The identifier is compared with regard to case: the copy carries a capital V in its last
    // part and is refused here.
    EXPECT_EQ(validate(QStringLiteral("app.vorazar.vorazar")), AppCopySignature::identityMessage());
    QFile::remove(path("vorazar"));
    // The identifier is right this time, so the missing executable alone causes the failure.
    EXPECT_EQ(validate(QStringLiteral("app.vorazar.Vorazar")), AppCopySignature::identityMessage());
}

TEST_F(CopySignatureFixture, AnyChangeOrAnotherKeyBreaksTheSignature)
{
    const QString failure = AppCopySignature::signatureMessage();
    const struct {
        const char *what;
        std::function<void(CopySignatureFixture &)> change;
    } cases[] = {
        {"executable changed",
         [](CopySignatureFixture &f) {
             f.write("vorazar",
                     "\x7f"
                     "ELF other");
         }},
        {"Info.json changed",
         [](CopySignatureFixture &f) {
             // The only difference is a space before the closing brace. The identifier still
             // matches, which shows that the bytes of the file are signed and not just the values
             // read from it.
             f.write("Info.json", "{\"CFBundleIdentifier\": \"app.vorazar.Vorazar.Dev\" }");
         }},
        {"no signature", [](CopySignatureFixture &f) { QFile::remove(f.path("CodeSignature")); }},
        {"garbage signature", [](CopySignatureFixture &f) { f.write("CodeSignature", "not base64 at all!"); }},
        {"no key", [](CopySignatureFixture &f) { f.publicKey.clear(); }},
        {"another key", [](CopySignatureFixture &f) { f.publicKey = QByteArray(32, 'k').toBase64(); }},
        {"executable writable by others",
         [](CopySignatureFixture &f) { ::chmod(QFile::encodeName(f.path("vorazar")).constData(), 0757); }},
        {"signature is a link",
         [](CopySignatureFixture &f) {
             // The link leads to the genuine signature, so its content would pass. It is the link
             // itself that is refused.
             QFile::rename(f.path("CodeSignature"), f.path("real-signature"));
             QFile::link(f.path("real-signature"), f.path("CodeSignature"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the case before may have changed: the public key, a linked or renamed
        // signature, and, through makeCopy(), the contents and mode of the files. The check for ok
        // then proves that the next failure comes from the one change under test.
        publicKey = copyTestPublicKey(QStringLiteral(VORAZAR_COPY_TEST_KEY));
        QFile::remove(path("CodeSignature"));
        QFile::remove(path("real-signature"));
        makeCopy();
        ASSERT_EQ(validate(), u"ok");
        c.change(*this);
        EXPECT_EQ(validate(), failure);
    }
}

TEST_F(CopySignatureFixture, ALinkedInfoFileIsNotTrusted)
{
    makeCopy();
    // The content behind the link is unchanged. A linked Info.json counts as an identity failure,
    // unlike a linked signature file.
    QFile::rename(path("Info.json"), path("real-info.json"));
    QFile::link(path("real-info.json"), path("Info.json"));
    EXPECT_EQ(validate(), AppCopySignature::identityMessage());
}

TEST(AppCopySignatureKeys, SigningRefusesAKeyThatIsNoEd25519PrivateKey)
{
    EXPECT_FALSE(AppCopySignature::sign("payload", "not a key").has_value());
}

} // namespace
} // namespace Vorazar
