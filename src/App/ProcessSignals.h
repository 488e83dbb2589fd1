#pragma once

namespace Vorazar {

// A write to a connection the peer closed (the X server killed mid-move) fails with EPIPE
// instead of ending the process, so the connection's error path reports the loss.
void ignoreBrokenPipes();

} // namespace Vorazar
