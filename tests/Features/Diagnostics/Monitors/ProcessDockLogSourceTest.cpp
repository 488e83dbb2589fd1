/*
 * Runs real small programs in place of the Dock log tool and checks how their output is handed
 * over. The output passes through a private file in the given folder, which exists while the tool
 * runs and is gone once the callback has been called. A start that fails returns its reason at
 * once and leaves the callback uncalled.
 */
#include "Features/Diagnostics/Monitors/ProcessDockLogSource.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace Vorazar {
namespace {

QStringList dockLogTemporaryFiles(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList({QStringLiteral("vorazar-dock-*.log")}, QDir::Files);
}

TEST(ProcessDockLogSourceTest, HandsOverTheToolsOutputAndDeletesItsPrivateFile)
{
    QTemporaryDir dir;
    // The script writes three lines to standard output and one to standard error, to show that
    // just the former is handed over.
    ProcessDockLogSource source(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("printf 'Timestamp\\n1 one\\n2 two\\n'; echo x >&2")}, dir.path());
    std::optional<QByteArray> output;
    ASSERT_EQ(source.start([&](const QByteArray &text) { output = text; }), DockLogStart::started);
    const auto files = dockLogTemporaryFiles(dir);
    ASSERT_EQ(files.size(), 1);
    // The file may be read and written by its owner alone, since log text can be private. Qt
    // reports the rights of the current user next to those of the owner, so both pairs are
    // expected.
    EXPECT_EQ(QFileInfo(dir.filePath(files[0])).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    // Each pause of the wait runs the Qt event loop, so that the end of the tool can be handled on
    // this thread. The limit of 30 seconds keeps a hanging tool from blocking the test run.
    waitUntil([&] { return output.has_value(); }, std::chrono::seconds(30),
              [](std::chrono::milliseconds) { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50); });
    ASSERT_TRUE(output) << "the tool never ended";
    EXPECT_EQ(*output, "Timestamp\n1 one\n2 two\n") << "standard error goes nowhere";
    EXPECT_TRUE(dockLogTemporaryFiles(dir).isEmpty());
}

TEST(ProcessDockLogSourceTest, LaunchFailureAndMissingFolderAreTold)
{
    QTemporaryDir dir;
    ProcessDockLogSource missingTool(dir.filePath(QStringLiteral("no-such-tool")), {}, dir.path());
    bool called = false;
    EXPECT_EQ(missingTool.start([&](const QByteArray &) { called = true; }), DockLogStart::launchFailed);
    // A failed launch must not leave its output file behind.
    EXPECT_TRUE(dockLogTemporaryFiles(dir).isEmpty());

    // The tool itself could run, but there is no folder for its output file, so the copy is given
    // up before any output exists.
    ProcessDockLogSource noFolder(QStringLiteral("/bin/true"), {}, dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(noFolder.start([&](const QByteArray &) { called = true; }), DockLogStart::abandoned);
    // Gives a callback that was queued by mistake the chance to run before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_EQ(
        ProcessDockLogSource::dockArguments().last(),
        QStringLiteral(
            R"(process == "Dock" AND (eventMessage CONTAINS "autoHideOn" OR eventMessage CONTAINS "Toggle Expose Mode"))"));
}

} // namespace
} // namespace Vorazar
