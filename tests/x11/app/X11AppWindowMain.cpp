#include "x11/app/X11AppWindowFixture.h"

#include "support/PrivateUserFolders.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

// The private desktop (two monitors) comes up before Qt connects to it, and goes down after Qt
// is gone.
int main(int argc, char **argv)
{
    const Vorazar::PrivateUserFolders userFolders;
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases (ctest discovers them) needs no desktop.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Another window manager (VORAZAR_TEST_WINDOW_MANAGER) finds the monitors there as it starts,
    // as a session's are.
    const Vorazar::X11WindowManager windowManager = Vorazar::windowManagerFromEnvironment();
    const bool openbox = windowManager == Vorazar::X11WindowManager::openbox;
    // VORAZAR_TEST_MONITOR_WIDTH: each of the two monitors that wide (the private desktop of
    // scripts/run has 1280); else 720.
    bool wide = false;
    const int monitorWidth = qEnvironmentVariableIntValue("VORAZAR_TEST_MONITOR_WIDTH", &wide);
    Vorazar::X11TestDesktopOptions options{.windowManagerKind = windowManager, .twoMonitorsAtStart = !openbox};
    if (wide && monitorWidth > 0)
        options.screenSize = {2.0 * monitorWidth, options.screenSize.height};
    Vorazar::X11TestDesktop desktop(options);
    auto started = desktop.start();
    if (started && openbox)
        started = desktop.splitIntoTwoMonitors();
    if (!started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Its display and its session bus, for Qt here and every program a case starts.
    for (const QString &entry : desktop.environment()) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        qputenv(entry.left(equals).toUtf8().constData(), entry.mid(equals + 1).toUtf8());
    }
    int code = 0;
    {
        QApplication app(argc, argv);
        Vorazar::X11AppWindowFixture::sharedDesktop = &desktop;
        code = RUN_ALL_TESTS();
        Vorazar::X11AppWindowFixture::sharedDesktop = nullptr;
    }
    // The desktop's children are checked as they end: a bad end or a sanitizer report fails the run.
    desktop.stop();
    if (::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed())
        code = 1;
    return code;
}
