#pragma once

#include <QString>

namespace Vorazar::Platform {

// The desktop's short named sounds ("Hero", "Glass", "Pop"). Main thread only.
class Sounds {
public:
    virtual ~Sounds() = default;

    // Starts the named sound at a volume of 0...1 and returns at once. False when the desktop
    // has no sound of that name (nothing plays then).
    virtual bool play(const QString &name, double volume) = 0;
};

} // namespace Vorazar::Platform
