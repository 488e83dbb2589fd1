#include "Platform/X11/X11QtScaling.h"
#include "x11/overlays/X11OverlayFixture.h"

#include "support/PrivateUserFolders.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

// The private desktop comes up before Qt connects to it, and goes down after Qt is gone.
int main(int argc, char **argv)
{
    const Vorazar::PrivateUserFolders userFolders;
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases (ctest discovers them) needs no desktop.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // VORAZAR_TEST_COMPOSITOR=picom runs the suites under picom in place of xcompmgr.
    Vorazar::X11TestDesktop desktop({.compositor = Vorazar::compositorFromEnvironment()});
    auto started = desktop.start();
    if (!started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // As the application does, whatever scale the environment asks of Qt; VORAZAR_TEST_QT_SCALED=1
    // leaves Qt scaled as the environment asks.
    const Vorazar::SavedEnvironment userScaling = qEnvironmentVariableIntValue("VORAZAR_TEST_QT_SCALED")
        ? Vorazar::SavedEnvironment()
        : Vorazar::keepQtAtDevicePixels();
    // Its display and its session bus, for Qt here and every program a case starts.
    for (const QString &entry : desktop.environment()) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        qputenv(entry.left(equals).toUtf8().constData(), entry.mid(equals + 1).toUtf8());
    }
    int code = 0;
    {
        QApplication app(argc, argv);
        userScaling.restore();
        Vorazar::X11OverlayFixture::sharedDesktop = &desktop;
        code = RUN_ALL_TESTS();
        Vorazar::X11OverlayFixture::sharedDesktop = nullptr;
    }
    return code;
}
