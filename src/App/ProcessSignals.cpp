/*
 * Installs SIG_IGN for SIGPIPE with sigaction, which holds for every thread of the process.
 */
#include "App/ProcessSignals.h"

#include <csignal>

namespace Vorazar {

void ignoreBrokenPipes()
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

} // namespace Vorazar
