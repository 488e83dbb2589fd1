#pragma once

#include "Features/Animations/WindowPublicationVerification.h"
#include "Shared/Completion.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

namespace Vorazar {

class Scheduler;

// The waits that order a tiling after the one it interrupts and that confirm what the window
// server publishes before a stage is revealed or carried on (the publication check is shared
// with the proxy animation).
namespace WindowTilingInterruptionSequence {

using WindowPublicationVerification::displayFrameNanoseconds;
using WindowPublicationVerification::publicationReads;
using WindowPublicationVerification::verifyPublication;

// Awaits the predecessor's end, then one display frame that stopping the caller does not cut
// short; answers whether the caller is still running and current.
QCoro::Task<bool> waitForPredecessor(Scheduler &scheduler, std::optional<Completion<>> predecessor,
                                     std::function<bool()> isCurrent, std::stop_token token = {});

} // namespace WindowTilingInterruptionSequence

} // namespace Vorazar
