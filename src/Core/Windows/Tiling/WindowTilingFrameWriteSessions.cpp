/*
 * Brackets one coroutine with frame-write sessions: the owners are put in order, their tokens
 * gathered, the operation awaited, then the tokens handed back. Both the stop token and isCurrent
 * are asked before each opening and once more before the operation, so a run overtaken while
 * opening goes straight to the closing loop.
 */
#include "Core/Windows/Tiling/WindowTilingFrameWriteSessions.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"

#include <algorithm>

namespace Vorazar::WindowTilingFrameWriteSessions {

QCoro::Task<bool> withTilingFrameWriteSessions(QList<std::int32_t> processIdentifiers,
                                               WindowAccessibilityExecutor &executor, std::function<bool()> isCurrent,
                                               std::function<QCoro::Task<>()> operation, std::stop_token token)
{
    WindowAccessibilityExecutor *const sessions = &executor;
    // The same applications always open their sessions in the same order.
    std::sort(processIdentifiers.begin(), processIdentifiers.end());
    // unique() drops only neighbouring repeats, so it needs the sort above: 42, 7, 42 becomes 7,
    // 42, 42 and then 7, 42.
    processIdentifiers.erase(std::unique(processIdentifiers.begin(), processIdentifiers.end()),
                             processIdentifiers.end());

    QList<WindowAccessibilityExecutor::Token> tokens;
    for (const auto processIdentifier : processIdentifiers) {
        if (token.stop_requested() || !isCurrent())
            break;
        auto beginning = sessions->beginFrameWriteSession(processIdentifier, token);
        // An owner that yields no token is passed over and does not stop the operation.
        if (auto sessionToken = co_await std::move(beginning))
            tokens << *sessionToken;
    }

    bool ran = false;
    if (!token.stop_requested() && isCurrent()) {
        co_await operation();
        ran = true;
    }

    // Every opened session ends, whatever the run did.
    for (const auto &sessionToken : tokens) {
        // The stop token is not passed here, so a stopped run still awaits each ending.
        auto ending = sessions->endFrameWriteSession(sessionToken);
        co_await std::move(ending);
    }
    co_return ran;
}

} // namespace Vorazar::WindowTilingFrameWriteSessions
