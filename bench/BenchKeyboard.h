#pragma once

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11HotKeys.h"
#include "Platform/X11/X11KeyboardLayout.h"

#include <QString>

#include <memory>

namespace Vorazar {

// A benchmark's own connection to its test desktop: the event pump and the keyboard layout,
// with the hot keys on top when asked for.
struct BenchKeyboard {
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11EventPump> pump;
    std::unique_ptr<X11KeyboardLayout> layout;
    std::unique_ptr<X11HotKeys> hotKeys;

    bool open(const QString &displayName, bool withHotKeys)
    {
        auto opened = X11Connection::connect(displayName);
        if (!opened)
            return false;
        connection = std::move(*opened);
        pump = std::make_unique<X11EventPump>(*connection);
        layout = std::make_unique<X11KeyboardLayout>(*connection, *pump);
        if (!layout->start())
            return false;
        if (withHotKeys)
            hotKeys = std::make_unique<X11HotKeys>(*connection, *pump, *layout);
        pump->start();
        return true;
    }

    void close()
    {
        hotKeys.reset();
        layout.reset();
        if (pump)
            pump->stop();
    }
};

} // namespace Vorazar
