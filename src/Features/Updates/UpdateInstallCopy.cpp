/*
 * Hashes bytes with SHA-256 and copies an already checked package into a new file, accepting the
 * copy only if its length and digest match the expected ones. The copy loop hashes the same buffer
 * that it writes, so the digest describes the copy even if the source changes meanwhile. Both
 * public functions produce their hex text through the same helper, which lets digests be compared
 * as plain strings.
 */
#include "Features/Updates/UpdateInstallCopy.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Vorazar {

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Writes two digits a byte, high half first, and keeps leading zeros: 0x0f becomes "0f", and a
// 32-byte digest becomes 64 characters.
std::string hexOf(const unsigned char *digest, unsigned int size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text.push_back(digits[digest[i] >> 4]);
        text.push_back(digits[digest[i] & 15]);
    }
    return text;
}

// Ends the hash; the context takes no more data unless it is initialised again.
std::string finalHex(EVP_MD_CTX *context)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context, digest, &size);
    return hexOf(digest, size);
}

// One write may take only part of the bytes, so this goes on until all are written. On failure
// errno is left for the caller, which must read it before any other call.
bool writeAll(int fd, const char *bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string InstallCopyError::description() const
{
    std::string text;
    switch (kind) {
    case Kind::notRegularFile:
        text = "the package is no regular file";
        break;
    case Kind::cannotMake:
        text = path + " cannot be made";
        break;
    case Kind::unreadable:
        text = "the package cannot be read";
        break;
    case Kind::largerThanChecked:
        text = "the package is larger than it was when it was checked";
        break;
    case Kind::cannotWrite:
        text = "the copy cannot be written";
        break;
    case Kind::shorterThanChecked:
        text = "the package is shorter than it was when it was checked";
        break;
    case Kind::changedAfterCheck:
        text = "the package changed after it was checked";
        break;
    }
    if (systemError)
        text += std::string(": ") + std::strerror(*systemError);
    return text;
}

std::string sha256Hex(const void *bytes, std::size_t size)
{
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    EVP_DigestUpdate(context.get(), bytes, size);
    return finalHex(context.get());
}

std::expected<std::string, InstallCopyError> copyCheckedPackage(int sourceFd, std::int64_t length,
                                                                std::string_view sha256, const std::string &folder)
{
    struct stat info {};
    // The open descriptor is examined, not a path, so the file tested is the file read below.
    if (::fstat(sourceFd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::unexpected(InstallCopyError{InstallCopyError::Kind::notRegularFile, {}, {}});
    const std::string path = folder + "/update.deb";
    // O_EXCL refuses any existing "update.deb", a symbolic link included, so a folder can take one
    // copy only. This failure returns without unlinking, as the file there is not ours.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        return std::unexpected(InstallCopyError{InstallCopyError::Kind::cannotMake, path, error});
    }
    // For use only once the new file exists, since it deletes that path. Callers pass errno as an
    // argument, so it is read before close and unlink can change it.
    const auto fail = [&](InstallCopyError::Kind kind, std::optional<int> systemError = {}) {
        ::close(fd);
        ::unlink(path.c_str());
        return std::unexpected(InstallCopyError{kind, {}, systemError});
    };
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    std::array<char, 1 << 16> buffer;
    std::int64_t copied = 0;
    for (;;) {
        const ssize_t n = ::read(sourceFd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(InstallCopyError::Kind::unreadable, errno);
        if (n == 0)
            break;
        // Counted before writing, so the copy never grows past the length. With length 100000,
        // reads of 65536 and 34464 bytes pass; a second read of 34465 makes 100001 and is refused.
        copied += n;
        if (copied > length)
            return fail(InstallCopyError::Kind::largerThanChecked);
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
        if (!writeAll(fd, buffer.data(), static_cast<std::size_t>(n)))
            return fail(InstallCopyError::Kind::cannotWrite, errno);
    }
    if (copied != length)
        return fail(InstallCopyError::Kind::shorterThanChecked);
    // Catches changed content of the same length. The comparison is exact, so the expected digest
    // must be lower-case hex.
    if (finalHex(context.get()) != sha256)
        return fail(InstallCopyError::Kind::changedAfterCheck);
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(path.c_str());
        return std::unexpected(InstallCopyError{InstallCopyError::Kind::cannotWrite, {}, {}});
    }
    return path;
}

} // namespace Vorazar
