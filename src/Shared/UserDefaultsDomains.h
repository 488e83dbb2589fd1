#pragma once

#include "Shared/UserDefaults.h"

#include <QHash>
#include <QString>

#include <memory>

namespace Vorazar {

// Other applications' preference domains, read only. A domain that does not exist (here: any
// that nobody provided) is null.
class UserDefaultsDomains {
public:
    virtual ~UserDefaultsDomains();
    virtual std::shared_ptr<const UserDefaults> domain(const QString &bundleIdentifier) const = 0;
};

// Answers only the domains given to it; with none given, every domain is absent.
class InMemoryUserDefaultsDomains final : public UserDefaultsDomains {
public:
    void provide(const QString &bundleIdentifier, std::shared_ptr<const UserDefaults> domain);
    std::shared_ptr<const UserDefaults> domain(const QString &bundleIdentifier) const override;

private:
    QHash<QString, std::shared_ptr<const UserDefaults>> m_domains;
};

} // namespace Vorazar
