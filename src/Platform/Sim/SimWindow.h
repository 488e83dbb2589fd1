#pragma once

#include "Platform/AXNames.h"
#include "Platform/Sim/SimElement.h"

#include <QImage>

#include <limits>

namespace Vorazar {

// A window of a Sim application. Fields in the order a designated initializer lists them.
// Frames are in the accessibility space (origin at the top left of the primary display, y down).
struct SimWindowConfig {
    QString title;
    Rect frame{100, 100, 800, 600};
    std::optional<QString> subrole = Platform::AXName::standardWindowSubrole;
    QString role = Platform::AXName::windowRole;
    bool minimized = false;
    bool fullScreen = false;
    bool modal = false;
    std::int64_t layer = 0;
    double alpha = 1;
    // The Space it is on; default: the Space its display shows when it is added.
    std::optional<std::int64_t> space;
    // Default: the next free number.
    std::optional<std::uint32_t> windowNumber;

    // Frame writes.
    bool positionSettable = true;
    bool sizeSettable = true;
    // The window manager holds the window in a tile of its own (metacity's side tile), as X11
    // shows it: the position and the size answer settable, a write is answered cannotComplete
    // and changes nothing, and only asking to release it (holdsInTile) tells; a stopped window
    // manager (holdsFrameWrites) leaves the ask unanswered.
    bool heldInTile = false;
    Size minimumSize{1, 1};
    Size maximumSize{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    // The size moves in these steps above minimumSize (a terminal's character cells); 0: free.
    Size sizeIncrement{0, 0};
    // Writes are answered at once but take effect this many seconds later (needs a scheduler).
    double writeLatency = 0;
    // A write reaches its frame in this many equal steps, writeStepInterval apart.
    int writeSteps = 1;
    double writeStepInterval = 0;
    // Writes answer success and change nothing.
    bool ignoresFrameWrites = false;
    // Writes wait at a window manager that stopped: each is answered cannotComplete and kept, and
    // releaseHeldFrameWrites() carries them out in order, as the window manager does on resuming.
    // A size is held with the position last asked (the window's own before any), as X11 sends it;
    // a write asking the frame the window has sends nothing and answers success while nothing is
    // held, and is held like any other behind a held write.
    bool holdsFrameWrites = false;

    bool closeButton = true;
    // Listed in its application's "AXWindows".
    bool accessible = true;
    // The accessibility window-number lookup knows it.
    bool exposesWindowNumber = true;
    bool listedByWindowServer = true;
    // The window list's title; default: the title.
    std::optional<QString> windowServerTitle;
    bool desktopElement = false;
    // What a still of the window shows; none: one colour chosen by its number.
    QImage picture;
};

// A window, also a sheet of another window. State changes through config() take effect at
// once; the methods below are for changes with consequences (focus, stacking, Spaces).
class SimWindow : public SimElement {
public:
    SimWindow(SimDesktop &desktop, SimApplication &application, SimWindow *sheetParent, SimWindowConfig config,
              std::uint32_t windowNumber);
    ~SimWindow() override;

    SimWindowConfig &state() { return m_state; }
    const SimWindowConfig &state() const { return m_state; }

    QString role() const override { return m_state.role; }
    std::uint32_t windowNumber() const { return m_windowNumber; }
    QString title() const { return m_state.title; }
    Rect frame() const override { return m_state.frame; }
    void setFrame(Rect frame) { m_state.frame = frame; }
    bool isMinimized() const { return m_state.minimized; }
    void setMinimized(bool minimized);
    bool isSheet() const { return m_sheetParent != nullptr; }
    SimWindow *sheetParent() const { return m_sheetParent; }

    SimWindow &addSheet(SimWindowConfig config);
    QList<SimWindow *> sheets() const;
    // The close button's element; null without one.
    SimElement *closeButton() const { return m_closeButton; }

    // Spaces the window is on; empty for a window the window server lists on none.
    QList<std::int64_t> spaces() const { return m_spaces; }
    void setSpaces(QList<std::int64_t> spaces) { m_spaces = std::move(spaces); }
    // True when its Space is shown on its display (or it is on none).
    bool isOnShownSpace() const;
    // Visible on screen: open, not minimized, application not hidden, Space shown.
    bool isOnScreen() const;

    void raise();
    void close();
    bool isClosed() const { return m_closed; }

    SimWindow *window() const override { return const_cast<SimWindow *>(this); }
    bool isAlive() const override;

    Platform::AXError writeAttribute(const QString &name, const Platform::AXValue &value) override;
    Platform::AXSettableResult attributeSettable(const QString &name) const override;
    Platform::AXError performAction(const QString &action) override;
    QList<SimElement *> accessibilityChildren() const override;

    // Every frame written, in order, as the application accepted it (after clamping).
    const QList<Rect> &frameWrites() const { return m_frameWrites; }
    // The window manager resumes: the writes held so far land in order, and later ones land as
    // they come. Answers how many landed.
    qsizetype releaseHeldFrameWrites();
    // Another window manager takes charge: the writes the stopped one held are lost, the window
    // stays where it stands, and later writes land as they come. Answers how many were lost.
    qsizetype loseHeldFrameWrites();
    // The size a write of `requested` leaves the window at, for a window that resizes in steps;
    // absent for one that takes any size (within its minimum and maximum).
    std::optional<Size> steppedSize(Size requested) const;

protected:
    std::optional<Platform::AXReadResult> builtInAttribute(const QString &name) const override;

private:
    Rect acceptedFrame(Rect requested) const;
    void applyFrame(Rect target);

    SimWindowConfig m_state;
    SimWindow *m_sheetParent = nullptr;
    std::uint32_t m_windowNumber = 0;
    QList<std::int64_t> m_spaces;
    std::vector<std::unique_ptr<SimWindow>> m_sheets;
    SimElement *m_closeButton = nullptr;
    QList<Rect> m_frameWrites;
    // Held writes: a position (its size NaN), or a size with the position it carries.
    QList<Rect> m_heldFrameWrites;
    std::optional<Point> m_heldPosition;
    bool m_closed = false;
};

} // namespace Vorazar
