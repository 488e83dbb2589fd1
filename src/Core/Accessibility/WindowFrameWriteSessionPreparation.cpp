/*
 * Opens a session through one coroutine and closes it through another, joined by a shared
 * completion that carries the token. The closing coroutine waits on that completion first, so
 * finishing early cannot overtake the opening.
 */
#include "Core/Accessibility/WindowFrameWriteSessionPreparation.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"

namespace Vorazar {

namespace {

using Token = WindowFrameWriteSession::Token;

QCoro::Task<> acquire(WindowFrameWriteSessionPreparation::Begin begin, Completion<std::optional<Token>> acquired)
{
    auto opening = begin();
    std::optional<Token> token = co_await opening;
    acquired.resolve(token);
}

// Everything needed is passed by value, so the close can complete after the preparation itself is
// destroyed. A refused session arrives here as an empty token and is still handed to the end
// callable.
QCoro::Task<> close(Completion<std::optional<Token>> acquired, WindowFrameWriteSessionPreparation::End end,
                    Completion<> closed)
{
    std::optional<Token> token = co_await acquired;
    auto closing = end(token);
    co_await closing;
    closed.resolve();
}

} // namespace

WindowFrameWriteSessionPreparation::WindowFrameWriteSessionPreparation(WindowAccessibilityExecutor &executor,
                                                                       std::optional<std::int32_t> processIdentifier)
    : WindowFrameWriteSessionPreparation(
        [&executor, processIdentifier] { return executor.beginFrameWriteSession(processIdentifier); },
        [&executor](std::optional<Token> token) { return executor.endFrameWriteSession(token); })
{
}

WindowFrameWriteSessionPreparation::WindowFrameWriteSessionPreparation(Begin begin, End end)
    : m_state(std::make_shared<State>())
{
    m_state->end = std::move(end);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    acquire(std::move(begin), m_state->acquired);
}

QCoro::Task<> WindowFrameWriteSessionPreparation::waitUntilReady()
{
    const Completion<std::optional<Token>> acquired = m_state->acquired;
    co_await acquired;
}

Completion<> WindowFrameWriteSessionPreparation::finish()
{
    if (!m_state->cleanup) {
        // Stored before the closing coroutine starts, so a call to finish made while that runs
        // finds it and starts no second close.
        m_state->cleanup.emplace();
        close(m_state->acquired, m_state->end, *m_state->cleanup);
    }
    return *m_state->cleanup;
}

} // namespace Vorazar
