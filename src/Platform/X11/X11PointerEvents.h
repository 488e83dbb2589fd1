#pragma once

// Free of xcb headers: other folders may include it.

#include "Platform/PointerEvents.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Vorazar {

// The session's pointer events through the RECORD extension: a recording context of every
// client's device events from ButtonPress to MotionNotify (key events are never recorded, so no
// other client's typing reaches this process), enabled on a connection of its own and read by a
// thread that posts each event to the main thread in order. Recorded core events carry the root
// position, the button and modifier state and the server time, also while the window manager
// grabs the pointer to move a window.
//
// Button 1 press and release give leftMouseDown and leftMouseUp, button 3 press rightMouseDown,
// motion with button 1 held leftMouseDragged and motion without buttons mouseMoved; the rest is
// dropped. X has no click count: a press within 0.5 s and 4 pt of the previous press of the same
// button counts one more, else 1, and a release carries its press's count. At a press the reader
// asks the server (QueryPointer on a control connection) for the top-level window under the
// pointer, the server's own hit test, maps a window manager frame to its client and reads that
// client's outer frame then, before the window manager moves it for the motions that follow;
// the main thread compares both windows with this process's. Locations and frames are root
// coordinates less the primary monitor's top left (the accessibility space, y down), that
// origin read on the main thread at each event.
//
// A recording that ends by itself (its context freed, a connection broken) is reported to the
// callback as tapDisabledByTimeout; enabling the tap again records anew on fresh connections,
// retried a few times with growing pauses when the server refuses.
class X11PointerEvents final
    : public QObject
    , public Platform::PointerEvents {
    Q_OBJECT
public:
    // Answers on the main thread whether a window (a top-level or its frame) is this process's.
    // Without one, the process's Qt windows are compared.
    using WindowOwnership = std::function<bool(std::uint32_t window)>;

    // Root coordinates of the primary monitor's top left, current at the call.
    using RootOrigin = std::function<Point()>;

    X11PointerEvents(QString displayName, RootOrigin rootOrigin, WindowOwnership ownsWindow = {},
                     QObject *parent = nullptr);
    ~X11PointerEvents() override; // ends every tap

    // Opens three connections to the display and starts recording; none when the display cannot
    // be opened or has no RECORD.
    std::optional<Platform::PointerTapReference> createTap(std::uint64_t eventMask, Callback callback) override;
    void setTapEnabled(Platform::PointerTapReference tap, bool enabled) override;
    // Disables the context from the control connection and joins the reader.
    void invalidateTap(Platform::PointerTapReference tap) override;

    // --- Inspection ---
    // The recording context of every tap recording now, once the server has enabled it (X
    // resources of their control connections).
    std::vector<std::uint32_t> recordingContexts() const;
    // Attempts to record anew after a recording ended: the first at once, the rest this far apart
    // (doubling).
    static constexpr int reopenAttempts = 5;
    static constexpr int firstReopenPauseMilliseconds = 100;

    class Session;

private:
    struct Pressed {
        std::uint32_t frame = 0;
        std::uint32_t client = 0;
        std::optional<Rect> outerFrame; // root coordinates
    };
    void receive(std::uint64_t tap, Platform::PointerEventType type, Platform::PointerEventRecord record,
                 Pressed pressed);
    void recordingEnded(std::uint64_t tap, std::uint64_t recording);
    void reopen(std::uint64_t tap);
    bool ownsWindow(std::uint32_t window) const;

    QString m_displayName;
    RootOrigin m_rootOrigin;
    WindowOwnership m_ownsWindow;
    std::map<std::uint64_t, std::unique_ptr<Session>> m_sessions;
    std::uint64_t m_lastReference = 0;
};

} // namespace Vorazar
