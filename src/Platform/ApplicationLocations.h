#pragma once

#include <QString>

#include <optional>

namespace Vorazar::Platform {

// Where installed applications live, by bundle identifier. Main thread only.
class ApplicationLocations {
public:
    virtual ~ApplicationLocations();

    // The location of the application with this identifier; none when the system knows none.
    virtual std::optional<QString> location(const QString &bundleIdentifier) const = 0;
};

} // namespace Vorazar::Platform
