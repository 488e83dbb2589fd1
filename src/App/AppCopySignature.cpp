/*
 * Signs an application folder with an Ed25519 key and checks such a folder against a public key.
 * Both directions build the same payload from the identifier and the SHA-256 hashes of the
 * executable and the info file, so they agree only while that format stays the same. Signing takes
 * the identifier from the info file and writes the Base64 signature beside it; validation takes
 * the identifier from the caller and reports a wrong identity before a bad signature. The folder's
 * files are read through one helper that refuses links and files others may write.
 */
#include "App/AppCopySignature.h"

#include "Shared/AppVersion.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Vorazar {

namespace {

// One deleter serves the three OpenSSL types by overload, so the early returns below release
// whatever was created so far.
struct CopySignatureKeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
    void operator()(BIO *bio) const { BIO_free(bio); }
};
template <typename T>
using CopySignatureHandle = std::unique_ptr<T, CopySignatureKeyFree>;

// A regular file (no link) of the user or root that neither group nor others may write.
std::expected<QByteArray, QString> readTrustedCopyFile(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(QStringLiteral("%1 cannot be opened").arg(path));
    QFile file;
    // Once this succeeds the QFile owns the descriptor and closes it on each later return; when it
    // fails, the descriptor must be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::unexpected(QStringLiteral("%1 cannot be read").arg(path));
    }
    struct stat status {};
    // Asks the open descriptor, not the path, so the checks and the read concern the same file
    // even if the path is replaced in between.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::unexpected(QStringLiteral("%1 is not a regular file").arg(path));
    // Mode 0644 passes, while 0664 is refused for its group write bit, even when the owner is
    // right.
    if ((status.st_uid != ::getuid() && status.st_uid != 0) || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::unexpected(QStringLiteral("%1 may be changed by others").arg(path));
    return file.readAll();
}

} // namespace

QString AppCopySignature::identityMessage()
{
    return QStringLiteral("The selected app is missing or is not the expected Vorazar copy.");
}

QString AppCopySignature::signatureMessage()
{
    return QStringLiteral("The app's signature could not be verified. Rebuild Dev or reinstall Vorazar.");
}

QString AppCopySignature::unsignedMessage()
{
    return QStringLiteral("This copy was built without a signing key, so it cannot switch copies or restart "
                          "itself. Build it with VORAZAR_SIGNING_KEY_FILE to switch copies.");
}

QByteArray AppCopySignature::payload(const QString &identifier, const QByteArray &executable, const QByteArray &info)
{
    // Every field ends in a newline and each hash is 64 hex digits, so the fields cannot run into
    // each other. Changing a single byte of this format makes existing signatures fail.
    QByteArray bytes("vorazar-copy-signature-1\n");
    bytes += identifier.toUtf8() + '\n';
    bytes += QCryptographicHash::hash(executable, QCryptographicHash::Sha256).toHex() + '\n';
    bytes += QCryptographicHash::hash(info, QCryptographicHash::Sha256).toHex() + '\n';
    return bytes;
}

// Derives the public half from the private key, in the form verify() expects: 32 raw bytes, which
// become 44 Base64 characters.
std::expected<QByteArray, QString> AppCopySignature::publicKey(const QByteArray &privateKeyPem)
{
    // The BIO reads the caller's bytes in place, so the PEM data must stay alive and unchanged
    // until the key is parsed.
    CopySignatureHandle<BIO> bio(BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())));
    CopySignatureHandle<EVP_PKEY> key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    QByteArray raw(32, '\0');
    size_t length = size_t(raw.size());
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519
        || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(raw.data()), &length) != 1
        || length != 32)
        return std::unexpected(QStringLiteral("the signing key is no Ed25519 private key in PEM form"));
    return raw.toBase64();
}

std::expected<QByteArray, QString> AppCopySignature::sign(const QByteArray &payload, const QByteArray &privateKeyPem)
{
    CopySignatureHandle<BIO> bio(BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())));
    CopySignatureHandle<EVP_PKEY> key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return std::unexpected(QStringLiteral("the signing key is no Ed25519 private key in PEM form"));
    CopySignatureHandle<EVP_MD_CTX> context(EVP_MD_CTX_new());
    size_t length = 0;
    // Ed25519 does its own hashing, so no digest is named here. The first EVP_DigestSign() has no
    // output buffer and only reports the size needed.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(payload.constData()),
                          size_t(payload.size()))
            != 1)
        return std::unexpected(QStringLiteral("signing failed"));
    QByteArray signature(qsizetype(length), '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(payload.constData()), size_t(payload.size()))
        != 1)
        return std::unexpected(QStringLiteral("signing failed"));
    // The second call sets the length to what it actually wrote.
    signature.resize(qsizetype(length));
    return signature.toBase64();
}

// Malformed Base64, a wrong length, a key OpenSSL rejects and a plain mismatch all give false,
// with no way to tell them apart.
bool AppCopySignature::verify(const QByteArray &payload, const QByteArray &signatureBase64,
                              const QByteArray &publicKeyBase64)
{
    // Trimmed because signFolder() ends the signature file with a newline, which the strict
    // decoding would refuse.
    const auto keyResult =
        QByteArray::fromBase64Encoding(publicKeyBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    const auto signatureResult =
        QByteArray::fromBase64Encoding(signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!keyResult || !signatureResult)
        return false;
    const QByteArray *rawKey = &keyResult.decoded;
    const QByteArray *signature = &signatureResult.decoded;
    // Ed25519 sizes are fixed: 32 bytes for the public key and 64 for the signature. The check
    // also covers the constant 32 passed below.
    if (rawKey->size() != 32 || signature->size() != 64)
        return false;
    CopySignatureHandle<EVP_PKEY> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(rawKey->constData()), 32));
    CopySignatureHandle<EVP_MD_CTX> context(EVP_MD_CTX_new());
    // Compared with 1 because OpenSSL may report errors with a negative value, which would count
    // as true in a plain test.
    return key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature->constData()),
                            size_t(signature->size()), reinterpret_cast<const unsigned char *>(payload.constData()),
                            size_t(payload.size()))
        == 1;
}

std::expected<void, QString> AppCopySignature::signFolder(const QString &folder, const QByteArray &privateKeyPem)
{
    const QDir dir(folder);
    const auto info = readTrustedCopyFile(dir.filePath(QLatin1String(AppBundleInfo::fileName)));
    if (!info)
        return std::unexpected(info.error());
    const auto executable = readTrustedCopyFile(dir.filePath(QLatin1String(executableName)));
    if (!executable)
        return std::unexpected(executable.error());
    const auto bundle = AppBundleInfo::fromJson(*info, AppBundleInfo{});
    if (!bundle || !bundle->bundleIdentifier)
        return std::unexpected(
            QStringLiteral("%1 names no identifier").arg(dir.filePath(QLatin1String(AppBundleInfo::fileName))));
    // The hash covers the info file's raw bytes, not its parsed content, so even reformatting the
    // JSON afterwards requires signing again.
    const auto signature = sign(payload(*bundle->bundleIdentifier, *executable, *info), privateKeyPem);
    if (!signature)
        return std::unexpected(signature.error());
    QFile out(dir.filePath(QLatin1String(signatureFileName)));
    // The write is buffered, so flush() is needed to notice a failure such as a full disk.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(*signature + '\n') < 0 || !out.flush())
        return std::unexpected(QStringLiteral("%1 cannot be written").arg(out.fileName()));
    // Mode 0644: without group or other write access the file passes the mode check that
    // validate() applies when it reads it.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                       | QFileDevice::ReadOther);
    return {};
}

std::expected<void, AppSwitchError> AppCopySignature::validate(const QString &folder, const QString &identifier,
                                                               const QByteArray &publicKeyBase64)
{
    const QDir dir(folder);
    const auto info = readTrustedCopyFile(dir.filePath(QLatin1String(AppBundleInfo::fileName)));
    const auto bundle = info ? AppBundleInfo::fromJson(*info, AppBundleInfo{})
                             : std::expected<AppBundleInfo, QString>(std::unexpected(info.error()));
    // A missing identifier never equals the expected one. A missing executable counts as a wrong
    // identity, while one that exists but fails the ownership or mode check is reported as a
    // signature failure below.
    if (!bundle || bundle->bundleIdentifier != identifier
        || !QFileInfo(dir.filePath(QLatin1String(executableName))).isFile())
        return std::unexpected(AppVariantCoordinator::failure(identityMessage()));
    const auto executable = readTrustedCopyFile(dir.filePath(QLatin1String(executableName)));
    const auto signature = readTrustedCopyFile(dir.filePath(QLatin1String(signatureFileName)));
    // The payload is rebuilt from the files as they are now and the caller's identifier, so a
    // change to either file since signing makes verification fail.
    if (!executable || !signature || !verify(payload(identifier, *executable, *info), *signature, publicKeyBase64))
        return std::unexpected(AppVariantCoordinator::failure(signatureMessage()));
    return {};
}

} // namespace Vorazar
