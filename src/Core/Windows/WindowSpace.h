#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// One Space of a display.
struct WindowSpaceDescriptor {
    std::int64_t id = 0;
    // An ordinary desktop rather than a full-screen Space.
    bool isDesktop = true;

    bool operator==(const WindowSpaceDescriptor &) const = default;
};

// The Space a window is on, as far as the window server says.
struct WindowSpacePlacement {
    enum class Kind {
        space, // the first Space the window is on
        noSpace, // the window server knows the window but lists no Space for it
        unknown, // no answer: the interface is missing or the reply is unusable
    };

    Kind kind = Kind::unknown;
    std::int64_t spaceID = 0; // only for Kind::space

    static WindowSpacePlacement space(std::int64_t id) { return {Kind::space, id}; }
    static WindowSpacePlacement noSpace() { return {Kind::noSpace, 0}; }
    static WindowSpacePlacement unknown() { return {Kind::unknown, 0}; }

    bool operator==(const WindowSpacePlacement &) const = default;
};

QString toString(WindowSpacePlacement::Kind kind);
// "space(5)", "noSpace", "unknown".
QString toString(const WindowSpacePlacement &placement);
void PrintTo(const WindowSpacePlacement &placement, std::ostream *os);

// Whether a window may be moved to a desktop Space.
namespace WindowSpaceMovePolicy {

enum class Decision {
    alreadyOnDestination,
    move,
    refuse,
};

QString toString(Decision decision);
void PrintTo(Decision decision, std::ostream *os);

// In this order: refuse a destination of 0 or less, an unknown source, no desktop Spaces or a
// destination that is not one of them; already there when the source lists it; move when
// every source Space is a desktop (also with none); refuse a window on a full-screen Space.
Decision decision(const std::optional<QList<std::int64_t>> &sourceSpaces, std::int64_t destination,
                  const QSet<std::int64_t> &desktopSpaceIDs);

} // namespace WindowSpaceMovePolicy

// The names of Spaces on window cards: desktops are "Desktop 1", "Desktop 2", ... counted over
// every display in order; every other Space is "Full Screen".
class WindowSpaceNames {
public:
    WindowSpaceNames() = default;
    explicit WindowSpaceNames(const QList<QList<WindowSpaceDescriptor>> &displays);

    // Nothing for noSpace, unknown or an unnamed Space.
    std::optional<QString> name(const WindowSpacePlacement &placement) const;

private:
    QHash<std::int64_t, QString> m_names;
};

} // namespace Vorazar
