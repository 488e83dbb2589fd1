#pragma once

#include "x11/X11TestDesktop.h"

#include <QtGlobal>

#include <cstdio>

namespace Vorazar {

// Starts a benchmark program's private X desktop, with xcompmgr when asked, and points Qt's
// xcb platform at it; false after printing why it could not.
inline bool startBenchX11Desktop(X11TestDesktop &desktop, const char *program, bool withCompositor)
{
    if (auto started = desktop.start(); !started) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(started.error()));
        return false;
    }
    if (withCompositor) {
        if (auto started = desktop.startCompositor(); !started) {
            std::fprintf(stderr, "%s: %s\n", program, qPrintable(started.error()));
            return false;
        }
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", desktop.displayName().toUtf8());
    return true;
}

} // namespace Vorazar
