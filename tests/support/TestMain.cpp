#include "support/PrivateUserFolders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#ifdef VORAZAR_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

void writeText(const char *text)
{
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, std::strlen(text));
}

// A termination signal from outside ends a test program with no word of who sent it: this says
// which process did (its pid and command line) and then ends the program by the same signal.
// Only async-signal-safe calls.
void nameTheSender(int signal, siginfo_t *info, void *)
{
    char number[24];
    char *digits = number + sizeof number;
    *--digits = '\0';
    for (auto pid = static_cast<unsigned long>(info->si_pid); digits == number + sizeof number - 1 || pid; pid /= 10)
        *--digits = char('0' + pid % 10);
    writeText("\ntest program ended by a signal from pid ");
    writeText(digits);
    char path[48] = "/proc/";
    std::strcat(std::strcat(path, digits), "/cmdline");
    if (const int fd = ::open(path, O_RDONLY); fd >= 0) {
        char command[512];
        const ssize_t n = ::read(fd, command, sizeof command - 1);
        ::close(fd);
        for (ssize_t i = 0; i < n; ++i)
            command[i] = command[i] ? command[i] : ' ';
        command[n > 0 ? n : 0] = '\0';
        writeText(": ");
        writeText(command);
    }
    writeText("\n");
    ::raise(signal); // the handler was reset: the default action ends the program
}

} // namespace

// Tests run with an application object so that Qt's event loop, timers and settings work, and
// with folders of their own in place of the user's.
int main(int argc, char **argv)
{
    const Vorazar::PrivateUserFolders userFolders;
    struct sigaction action {};
    action.sa_sigaction = nameTheSender;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
