#pragma once

#include "Core/Accessibility/WindowFrameWriteSession.h"
#include "Shared/Completion.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class WindowAccessibilityExecutor;

// Opens a frame-write session early, while a transition prepares, and ends it exactly once
// later. The session is asked for as soon as the preparation exists; finish() may come before
// the answer, and then the end waits for it. Main thread only.
class WindowFrameWriteSessionPreparation {
public:
    using Token = WindowFrameWriteSession::Token;
    using Begin = std::function<QCoro::Task<std::optional<Token>>()>;
    using End = std::function<QCoro::Task<>(std::optional<Token>)>;

    // A session of the process on the executor (which must outlive the preparation's tasks).
    WindowFrameWriteSessionPreparation(WindowAccessibilityExecutor &executor,
                                       std::optional<std::int32_t> processIdentifier);
    WindowFrameWriteSessionPreparation(Begin begin, End end);

    // Waits until the session is open or was refused.
    QCoro::Task<> waitUntilReady();
    // Ends the session once the acquisition has finished. Every call returns the same
    // completion, so the session is ended once however often this is called.
    Completion<> finish();

    bool isReady() const { return m_state->acquired.isResolved(); }

private:
    struct State {
        Completion<std::optional<Token>> acquired;
        std::optional<Completion<>> cleanup;
        End end;
    };

    std::shared_ptr<State> m_state;
};

} // namespace Vorazar
