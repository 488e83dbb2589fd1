#pragma once

#include <QString>

namespace Vorazar {

// What a tiling request does with the tiling still running, if any, decided from what the
// request found: pure, so each way is tested without a stage.
namespace WindowTilingHandoffMode {

enum class Mode {
    freshCapture, // nothing runs: a new stage
    exactRetarget, // the live stage goes on to the same windows
    survivorRetarget, // the live stage goes on to the survivors of a closed or minimized window
    preparationReuse, // the live run's preparation serves the new run
    drainedRebuild, // the request waits behind the live tiling, which rebuilds after it drained
};

// `carried`: a live stage was reserved for the request; `survivorReservation`: it was reserved
// for survivors; `reusable`: the live preparation fits the request.
Mode mode(bool tilingRuns, bool carried, bool survivorReservation, bool reusable);

// As the diagnostics name it ("fresh_capture", ...).
QString name(Mode mode);

} // namespace WindowTilingHandoffMode

} // namespace Vorazar
