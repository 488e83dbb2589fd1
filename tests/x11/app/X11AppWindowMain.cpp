#include "x11/app/X11AppWindowFixture.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

// The private desktop (two monitors) comes up before Qt connects to it, and goes down after Qt
// is gone.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases (ctest discovers them) needs no desktop.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    Vorazar::X11TestDesktop desktop;
    auto started = desktop.start();
    if (started)
        started = desktop.splitIntoTwoMonitors();
    if (!started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", desktop.displayName().toUtf8());
    int code = 0;
    {
        QApplication app(argc, argv);
        Vorazar::X11AppWindowFixture::sharedDesktop = &desktop;
        code = RUN_ALL_TESTS();
        Vorazar::X11AppWindowFixture::sharedDesktop = nullptr;
    }
    return code;
}
