// Runs as root (through pkexec): copies a package the application checked into a folder only
// root can reach, installs that copy with apt-get once its length and SHA-256 are still the ones
// the application verified the signature of, and removes it again.
//
//   vorazar-install-update <length> <sha256> <package path>

#include "Features/Updates/UpdateInstallCopy.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The installer is fixed when the helper is built (apt-get; a stand-in in the tests' build, which
// is never installed): a root helper must not let its caller choose the program it runs.
#ifndef VORAZAR_PACKAGE_INSTALLER
#error "VORAZAR_PACKAGE_INSTALLER names the installer the helper runs"
#endif

namespace {

// Exit statuses of the helper's own failures; apt-get's own are 0 and 100.
constexpr int usageStatus = 64;
constexpr int changedStatus = 65;
constexpr int unreadableStatus = 66;
constexpr int cannotCopyStatus = 73;

bool isDigest(std::string_view text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <length> <sha256> <package path>\n", argv[0]);
        return usageStatus;
    }
    const std::string_view lengthText = argv[1];
    std::int64_t length = 0;
    const auto parsed = std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), length);
    if (parsed.ec != std::errc() || parsed.ptr != lengthText.data() + lengthText.size() || length <= 0
        || !isDigest(argv[2])) {
        std::fprintf(stderr, "vorazar-install-update: a length and a lower-case SHA-256 are needed\n");
        return usageStatus;
    }
    ::umask(077);
    const int source = ::open(argv[3], O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (source < 0) {
        std::fprintf(stderr, "vorazar-install-update: %s cannot be opened: %s\n", argv[3], std::strerror(errno));
        return unreadableStatus;
    }
    char folder[] = "/tmp/vorazar-update.XXXXXX";
    if (!::mkdtemp(folder)) {
        std::fprintf(stderr, "vorazar-install-update: no private folder: %s\n", std::strerror(errno));
        return cannotCopyStatus;
    }
    const auto copy = Vorazar::copyCheckedPackage(source, length, argv[2], folder);
    ::close(source);
    if (!copy) {
        ::rmdir(folder);
        std::fprintf(stderr, "vorazar-install-update: %s\n", copy.error().description().c_str());
        return changedStatus;
    }
    int status = cannotCopyStatus;
    const pid_t child = ::fork();
    if (child == 0) {
        const char *const installer[] = {VORAZAR_PACKAGE_INSTALLER, "install", "-y", copy->c_str(), nullptr};
        ::execv(installer[0], const_cast<char *const *>(installer));
        _exit(127);
    }
    int waited = 0;
    if (child > 0) {
        while (::waitpid(child, &waited, 0) < 0 && errno == EINTR) {}
        status = WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited);
    }
    ::unlink(copy->c_str());
    ::rmdir(folder);
    return status;
}
