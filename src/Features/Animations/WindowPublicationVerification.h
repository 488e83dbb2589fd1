#pragma once

#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

namespace Vorazar {

class Scheduler;

// Confirms that the window server publishes the frames a write asked for.
namespace WindowPublicationVerification {

inline constexpr std::uint64_t displayFrameNanoseconds = 16'666'667;
inline constexpr int publicationReads = 5;

// At most five reads, one pause apart: true once the read has as many frames as expected and
// each is present and within 4 points of its expected frame. False when stopped, not current or
// after the fifth miss. The pause answers false to stop; absent, it sleeps one display frame.
QCoro::Task<bool> verifyPublication(Scheduler &scheduler, QList<Rect> expectedFrames, std::function<bool()> isCurrent,
                                    std::function<QList<std::optional<Rect>>()> readFrames,
                                    std::function<QCoro::Task<bool>()> pause = {}, std::stop_token token = {});

} // namespace WindowPublicationVerification

} // namespace Vorazar
