#pragma once

#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>

namespace Vorazar {

namespace Platform {
class Accessibility;
}

// One open frame-write session, handed to whoever opened it.
struct WindowFrameWriteSessionToken {
    std::int32_t processIdentifier = 0;
    QUuid id;

    bool operator==(const WindowFrameWriteSessionToken &) const = default;
};

QString toString(const WindowFrameWriteSessionToken &token);
void PrintTo(const WindowFrameWriteSessionToken &token, std::ostream *os);

// The brackets around another application's frame writes: the first session of a process
// suspends that application's enhanced user interface, further sessions only count, and ending
// the last one restores it. No lock: only the executor that owns the table touches it.
class WindowFrameWriteSession {
public:
    using Token = WindowFrameWriteSessionToken;
    using RestoreAction = std::function<void()>;
    // Called once when a process gets its first session; returns what undoes the suspension.
    using Suspend = std::function<RestoreAction(std::int32_t processIdentifier)>;

    WindowFrameWriteSession(Suspend suspend, std::int32_t currentProcessIdentifier);

    // Nothing for an absent, non-positive or own process identifier: nothing is suspended then.
    std::optional<Token> begin(std::optional<std::int32_t> processIdentifier);
    // Ignores an absent token and one whose session was ended or restored already.
    void end(const std::optional<Token> &token);
    // Restores every suspended process at once, in process order, and forgets every session;
    // tokens still held end nothing afterwards.
    void restoreAll();

    // The default suspension: the application element's "AXEnhancedUserInterface" switched off
    // through EnhancedUIFrameTransaction. The restore action uses the same client, so it must run
    // where that client may be used. A backend without the attribute keeps the bookkeeping only.
    static RestoreAction suspendEnhancedUI(Platform::Accessibility &accessibility, std::int32_t processIdentifier);

    // Open sessions of a process (0 without an entry).
    qsizetype sessionCount(std::int32_t processIdentifier) const;
    bool isEmpty() const { return m_entries.empty(); }

private:
    struct Entry {
        RestoreAction restore;
        QSet<QUuid> tokens;
    };

    Suspend m_suspend;
    std::int32_t m_currentProcessIdentifier = 0;
    std::map<std::int32_t, Entry> m_entries;
};

} // namespace Vorazar
