#pragma once

#include <QByteArray>
#include <QCoreApplication>

#include <memory>

namespace Vorazar {

// The one desktop of a benchmark program, made on first use together with the application object
// Qt needs; none when it could not start. `Desktop` has a default constructor and `bool start()`.
template <typename Desktop>
Desktop *sharedBenchDesktop(const char *programName)
{
    static int argc = 1;
    static QByteArray name(programName);
    static char *argv[] = {name.data(), nullptr};
    static QCoreApplication application(argc, argv);
    static std::unique_ptr<Desktop> desktop = [] {
        auto made = std::make_unique<Desktop>();
        return made->start() ? std::move(made) : nullptr;
    }();
    return desktop.get();
}

} // namespace Vorazar
