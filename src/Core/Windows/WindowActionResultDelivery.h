#pragma once

#include <functional>

namespace Vorazar {

// Delivers the result of one window command to its completion exactly once: when the command is
// accepted, or, for a command that finishes later (placements, display moves), when it
// finishes. Main thread only.
class WindowActionResultDelivery {
public:
    using Completion = std::function<void(bool)>;

    explicit WindowActionResultDelivery(Completion completion)
        : m_completion(std::move(completion))
    {
    }

    // The command finishes later: finishSubmission() delivers nothing.
    void deferResult() { m_isDeferred = true; }
    // After dispatching: delivers `accepted` unless the result was deferred.
    void finishSubmission(bool accepted);
    // Delivers the result unless one was delivered already; the completion is dropped after.
    void finish(bool result);

    bool isDeferred() const { return m_isDeferred; }
    bool isFinished() const { return m_isFinished; }

private:
    Completion m_completion;
    bool m_isDeferred = false;
    bool m_isFinished = false;
};

} // namespace Vorazar
