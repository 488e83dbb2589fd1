#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace Vorazar {

// A failure as the user-facing layers report it: where it arose (domain), its code there, a
// sentence for the user, and the failure beneath it, if any.
struct ErrorChain {
    QString domain;
    std::int64_t code = 0;
    QString description;
    std::shared_ptr<const ErrorChain> underlying;

    ErrorChain() = default;
    ErrorChain(QString domain, std::int64_t code, QString description,
               std::optional<ErrorChain> underlying = std::nullopt)
        : domain(std::move(domain))
        , code(code)
        , description(std::move(description))
        , underlying(underlying ? std::make_shared<const ErrorChain>(std::move(*underlying)) : nullptr)
    {
    }

    // Equal when every level is equal.
    bool operator==(const ErrorChain &other) const
    {
        if (domain != other.domain || code != other.code || description != other.description)
            return false;
        if (!underlying || !other.underlying)
            return !underlying && !other.underlying;
        return *underlying == *other.underlying;
    }
};

} // namespace Vorazar
