#pragma once

#include <QString>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// What the hide-all and hide-others commands have hidden, so that the same command restores it,
// and the work each toggle asks of the window service.
struct WindowVisibilityState {
    struct Mode {
        enum class Kind {
            others, // the windows of every application but ownerPID are hidden
            none, // nothing hidden
            all, // every window hidden
        };
        Kind kind = Kind::none;
        std::int32_t ownerPID = 0; // for `others` only; 0 otherwise

        static Mode others(std::int32_t ownerPID) { return {Kind::others, ownerPID}; }
        static Mode none() { return {}; }
        static Mode all() { return {Kind::all, 0}; }

        bool operator==(const Mode &) const = default;
    };

    struct Transition {
        enum class Kind {
            hideOthers, // hide every window not owned by ownerPID
            restoreAllAndHideOthers, // restore what hide-all hid, then hide others
            restoreOthersAndHideOthers, // restore the previous owner's hide-others, then hide others
            hideAll,
            restoreAll,
            restoreOthers,
            restoreOthersAndHideAll,
            noFrontmostApplication, // nothing to do
        };
        Kind kind = Kind::noFrontmostApplication;
        std::optional<std::int32_t> ownerPID; // for the three cases that hide others

        static Transition hideOthers(std::int32_t pid) { return {Kind::hideOthers, pid}; }
        static Transition restoreAllAndHideOthers(std::int32_t pid) { return {Kind::restoreAllAndHideOthers, pid}; }
        static Transition restoreOthersAndHideOthers(std::int32_t pid)
        {
            return {Kind::restoreOthersAndHideOthers, pid};
        }
        static Transition hideAll() { return {Kind::hideAll, std::nullopt}; }
        static Transition restoreAll() { return {Kind::restoreAll, std::nullopt}; }
        static Transition restoreOthers() { return {Kind::restoreOthers, std::nullopt}; }
        static Transition restoreOthersAndHideAll() { return {Kind::restoreOthersAndHideAll, std::nullopt}; }
        static Transition noFrontmostApplication() { return {Kind::noFrontmostApplication, std::nullopt}; }

        bool operator==(const Transition &) const = default;
    };

    Mode mode;

    bool operator==(const WindowVisibilityState &) const = default;

    // Hide others for the frontmost application, or undo it. See the table in the .cpp.
    Transition toggleOthers(std::optional<std::int32_t> frontmostPID);
    Transition toggleAll();
};

QString toString(WindowVisibilityState::Mode::Kind kind);
QString toString(WindowVisibilityState::Transition::Kind kind);
// "others(42)", "none", "all".
QString toString(const WindowVisibilityState::Mode &mode);
// "hideOthers(42)", "restoreAll", ...
QString toString(const WindowVisibilityState::Transition &transition);
void PrintTo(const WindowVisibilityState::Mode &mode, std::ostream *os);
void PrintTo(const WindowVisibilityState::Transition &transition, std::ostream *os);

} // namespace Vorazar
