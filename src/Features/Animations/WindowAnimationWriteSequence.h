#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

namespace Vorazar {

class Scheduler;

// Ordered writes into another application's window, one at a time: a 1 ms pause before each,
// one retry per write for a failure the caller marks retryable, and a check before every write
// that the animation is still the current one.
namespace WindowAnimationWriteSequence {

enum class WriteResult {
    succeeded, // go on with the next operation
    retryable, // failed in a way the caller allows to retry once
    failed, // stop
};

QString toString(WriteResult result);

inline constexpr std::uint64_t pauseNanoseconds = 1'000'000;

// The sequence over operations 0 ..< count, `pause` nanoseconds before each (none: back to back,
// without a turn of the event loop between). True when every write succeeded and, at the end,
// the token is not stopped and isCurrent() holds. Writes already made are not undone. The
// scheduler must outlive the run.
QCoro::Task<bool> runIndexed(Scheduler &scheduler, qsizetype count, std::function<bool()> isCurrent,
                             std::function<QCoro::Task<WriteResult>(qsizetype)> write, std::stop_token token = {},
                             std::uint64_t pause = pauseNanoseconds);

template <typename Operation>
QCoro::Task<bool> run(Scheduler &scheduler, QList<Operation> operations, std::function<bool()> isCurrent,
                      std::function<QCoro::Task<WriteResult>(Operation)> write, std::stop_token token = {})
{
    // The operations live in the write callback, which the run keeps for as long as it runs.
    auto shared = std::make_shared<const QList<Operation>>(std::move(operations));
    const qsizetype count = shared->size();
    return runIndexed(
        scheduler, count, std::move(isCurrent),
        [shared, write = std::move(write)](qsizetype index) { return write(shared->at(index)); }, std::move(token));
}

} // namespace WindowAnimationWriteSequence

} // namespace Vorazar
