#pragma once

// Shared by the application and the root-side install helper, which links no Qt.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace Vorazar {

// Where the package installs the helper that copies a checked package out of the user's reach
// and runs apt-get on that copy.
inline constexpr char updateInstallHelperPath[] = "/usr/libexec/vorazar/vorazar-install-update";

// The lower-case hex SHA-256 of `size` bytes.
std::string sha256Hex(const void *bytes, std::size_t size);

// Why a checked package could not be copied, in the helper's words.
struct InstallCopyError {
    enum class Kind {
        notRegularFile,
        cannotMake, // path
        unreadable,
        largerThanChecked,
        cannotWrite,
        shorterThanChecked,
        changedAfterCheck,
    };

    Kind kind = Kind::notRegularFile;
    std::string path;
    std::optional<int> systemError; // errno, when the system gave one

    std::string description() const;
    bool operator==(const InstallCopyError &) const = default;
};

// Copies the regular file open at `sourceFd` to a new file "update.deb" (0600) in `folder`,
// hashing the bytes as they are written. The copy's path when it holds exactly `length` bytes
// with the digest `sha256`; else an error and no copy.
std::expected<std::string, InstallCopyError> copyCheckedPackage(int sourceFd, std::int64_t length,
                                                                std::string_view sha256, const std::string &folder);

} // namespace Vorazar
