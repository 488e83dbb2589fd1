#pragma once

#include "x11/X11TestDesktop.h"

#include <benchmark/benchmark.h>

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

// The start of a benchmark program with a main of its own: Google Benchmark reads its flags,
// then the private X desktop starts as above; false when either fails.
inline bool startBenchProgram(int *argc, char **argv, X11TestDesktop &desktop, const char *program, bool withCompositor)
{
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv))
        return false;
    return startBenchX11Desktop(desktop, program, withCompositor);
}

} // namespace Vorazar
