#include "App/ProcessSignals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

using namespace Vorazar;

namespace {

TEST(ProcessSignalsTest, AWriteToAClosedPeerFailsWithBrokenPipeInsteadOfEndingTheProcess)
{
    ignoreBrokenPipes();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ::close(fds[1]);
    const char byte = 1;
    errno = 0;
    // send() without MSG_NOSIGNAL, as xcb writes: the signal would end this test process.
    EXPECT_EQ(::send(fds[0], &byte, 1, 0), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(fds[0]);
}

} // namespace
