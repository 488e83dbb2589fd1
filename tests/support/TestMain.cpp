#include "support/PrivateUserFolders.h"

#include <gtest/gtest.h>

#ifdef VORAZAR_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// Tests run with an application object so that Qt's event loop, timers and settings work, and
// with folders of their own in place of the user's.
int main(int argc, char **argv)
{
    const Vorazar::PrivateUserFolders userFolders;
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
