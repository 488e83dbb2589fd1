#pragma once

#include <QString>

#include <expected>

namespace Vorazar::Platform {

// Whether this application starts when the user logs in, as the platform reports it.
enum class LoginItemStatus {
    notRegistered,
    enabled,
    requiresApproval, // registered, waiting for the user's approval
    notFound, // the platform cannot find the application to register
};
QString toString(LoginItemStatus status);

enum class LoginItemErrorCode {
    invalidExecutablePath, // not an absolute path, or it holds control characters
    folderUnavailable, // the folder of login items cannot be created
    writeFailed,
    removeFailed,
    operationNotPermitted, // the platform refused
};
QString toString(LoginItemErrorCode code);

struct LoginItemError {
    LoginItemErrorCode code = LoginItemErrorCode::writeFailed;
    QString detail; // the path or the platform's message, for logs

    QString description() const;
    bool operator==(const LoginItemError &) const = default;
};

// The login item of the running application itself. Every status query asks the platform anew.
class LoginItems {
public:
    virtual ~LoginItems() = default;

    virtual LoginItemStatus status() = 0;
    virtual std::expected<void, LoginItemError> registerItem() = 0;
    virtual std::expected<void, LoginItemError> unregisterItem() = 0;
};

} // namespace Vorazar::Platform
