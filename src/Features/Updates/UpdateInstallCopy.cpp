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

std::string finalHex(EVP_MD_CTX *context)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context, digest, &size);
    return hexOf(digest, size);
}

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

std::string sha256Hex(const void *bytes, std::size_t size)
{
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    EVP_DigestUpdate(context.get(), bytes, size);
    return finalHex(context.get());
}

std::expected<std::string, std::string> copyCheckedPackage(int sourceFd, std::int64_t length, std::string_view sha256,
                                                           const std::string &folder)
{
    struct stat info {};
    if (::fstat(sourceFd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::unexpected("the package is no regular file");
    const std::string path = folder + "/update.deb";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(path + " cannot be made: " + std::strerror(errno));
    const auto fail = [&](std::string why) {
        ::close(fd);
        ::unlink(path.c_str());
        return std::unexpected(std::move(why));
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
            return fail(std::string("the package cannot be read: ") + std::strerror(errno));
        if (n == 0)
            break;
        copied += n;
        if (copied > length)
            return fail("the package is larger than it was when it was checked");
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
        if (!writeAll(fd, buffer.data(), static_cast<std::size_t>(n)))
            return fail(std::string("the copy cannot be written: ") + std::strerror(errno));
    }
    if (copied != length)
        return fail("the package is shorter than it was when it was checked");
    if (finalHex(context.get()) != sha256)
        return fail("the package changed after it was checked");
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(path.c_str());
        return std::unexpected("the copy cannot be written");
    }
    return path;
}

} // namespace Vorazar
