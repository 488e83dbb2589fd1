/*
 * Works out which menu item performs each tiling command from roles, key equivalents and positions
 * in a flat list of items. pathsByCommand first looks for the one submenu holding the four halves.
 * Its place anchors the rest: fill and centre are searched in the menu above it, and the corners
 * by their index after the halves. A stage that finds no match, or more than one, yields nothing,
 * so a command is left out rather than guessed. No state is kept between calls.
 */
#include "Features/Layouts/NativeWindowMenuResolver.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace Vorazar::NativeWindowMenuResolver {

namespace {

using Snapshot = NativeWindowMenuItemSnapshot;
using Command = NativeWindowLayoutCommand;

const QString menuItemRole = QStringLiteral("AXMenuItem");

// Virtual key codes name a physical key, not the character it types. isHalfVirtualKey relies on
// the four arrows being the unbroken run 123 to 126.
constexpr int leftArrowKey = 123;
constexpr int rightArrowKey = 124;
constexpr int downArrowKey = 125;
constexpr int upArrowKey = 126;
constexpr int fKey = 3;
constexpr int cKey = 8;

// halfFingerprint needs exactly one item for each entry here, so adding an entry makes the match
// stricter.
constexpr std::array<std::pair<Command, int>, 4> halfKeyByCommand{{
    {Command::leftHalf, leftArrowKey},
    {Command::rightHalf, rightArrowKey},
    {Command::topHalf, upArrowKey},
    {Command::bottomHalf, downArrowKey},
}};

// Modifier mask bits of a menu item's keyboard equivalent.
constexpr std::uint32_t controlBit = 4;
constexpr std::uint32_t noCommandBit = 8;
constexpr std::uint32_t lowFourBits = 0xF;

bool isHalfVirtualKey(std::optional<int> key) { return key && *key >= leftArrowKey && *key <= upArrowKey; }

// Each arrow key's bit; a group covering all four arrows ORs to 15.
int halfKeyBit(int key)
{
    switch (key) {
    case leftArrowKey:
        return 1;
    case rightArrowKey:
        return 2;
    case upArrowKey:
        return 4;
    case downArrowKey:
        return 8;
    default:
        return 0;
    }
}

// Where the halves were found. With a half at [5, 0, 8, 0, 1], submenuPath is [5, 0, 8, 0], the
// item owning it is [5, 0, 8] and windowMenuPath is [5, 0].
struct HalfFingerprint {
    std::map<Command, Path> paths;
    Path submenuPath;
    Path windowMenuPath;
};

// An empty path is its own parent, which keeps first() from being asked for -1 elements.
Path parentPath(const Path &path) { return path.isEmpty() ? Path() : path.first(path.size() - 1); }

bool isActionable(const Snapshot &item) { return item.role == menuItemRole && item.isEnabled; }

// Control without Command, and neither Shift nor Option.
bool hasBaseControlShortcut(const Snapshot &item)
{
    // The low four bits must be exactly 4 + 8 = 12. Shift makes them 13 and fails; higher bits are
    // ignored, and an item without a mask fails.
    return item.modifiers && (*item.modifiers & lowFourBits) == (controlBit | noCommandBit);
}

// Control without Command; Shift and Option may be set too.
bool containsControlWithoutCommand(const Snapshot &item)
{
    const std::uint32_t bits = controlBit | noCommandBit;
    // Masks 12 to 15 pass, but 4 alone fails, because without the No Command bit Command is part
    // of the shortcut.
    return item.modifiers && (*item.modifiers & bits) == bits;
}

// Groups the plain Control-arrow items by parent menu, then keeps a menu only if it has each arrow
// once and hangs under a submenu item.
std::optional<HalfFingerprint> halfFingerprint(const QList<Snapshot> &items)
{
    // Half candidates grouped by their menu, in list order.
    QList<std::pair<Path, QList<const Snapshot *>>> groups;
    for (const Snapshot &item : items) {
        if (!isActionable(item) || !hasBaseControlShortcut(item) || !isHalfVirtualKey(item.virtualKey))
            continue;
        const Path parent = parentPath(item.path);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == parent; });
        if (group == groups.end()) {
            groups.append({parent, {}});
            // The append may move the list's storage, so the iterator is taken afresh.
            group = std::prev(groups.end());
        }
        group->second.append(&item);
    }

    std::optional<HalfFingerprint> found;
    int fingerprints = 0;
    for (const auto &[parent, members] : std::as_const(groups)) {
        HalfFingerprint fingerprint;
        bool complete = true;
        for (const auto &[command, key] : halfKeyByCommand) {
            const Snapshot *match = nullptr;
            int count = 0;
            for (const Snapshot *member : members) {
                if (member->virtualKey == key) {
                    match = member;
                    ++count;
                }
            }
            // A missing or repeated arrow rules out the whole menu, not just that one half.
            if (count != 1) {
                complete = false;
                break;
            }
            fingerprint.paths[command] = match->path;
        }
        if (!complete || parent.isEmpty())
            continue;
        const Path ownerPath = parentPath(parent);
        // The item owning the submenu; a disabled owner still counts.
        const bool hasOwner = std::any_of(items.cbegin(), items.cend(), [&](const Snapshot &item) {
            return item.path == ownerPath && item.role == menuItemRole && item.hasChildren;
        });
        if (!hasOwner)
            continue;
        fingerprint.submenuPath = parent;
        fingerprint.windowMenuPath = parentPath(ownerPath);
        found = std::move(fingerprint);
        ++fingerprints;
    }
    // A second matching menu has overwritten the first in found, but the count of two discards
    // both.
    if (fingerprints != 1)
        return std::nullopt;
    return found;
}

// Matches by key code or by character, so either is enough and an item matching both counts once.
// The character must be passed in lower case, since only the item's side is lowered.
std::optional<Path> uniqueShortcutPath(int virtualKey, const QString &character, const Path &parent,
                                       const QList<Snapshot> &items)
{
    std::optional<Path> found;
    int count = 0;
    for (const Snapshot &item : items) {
        if (parentPath(item.path) != parent || !isActionable(item) || !hasBaseControlShortcut(item))
            continue;
        const bool byKey = item.virtualKey == virtualKey;
        const bool byCharacter = item.commandCharacter && item.commandCharacter->toLower() == character;
        if (!byKey && !byCharacter)
            continue;
        found = item.path;
        ++count;
    }
    if (count != 1)
        return std::nullopt;
    return found;
}

// The arrangement items after the halves: Control-arrow items of any other modifiers that
// together cover all four arrow keys.
std::optional<QList<Path>> completeArrangeGroup(int after, const Path &parent, const QList<Snapshot> &items)
{
    QList<Path> paths;
    int bits = 0;
    for (const Snapshot &item : items) {
        if (item.path.isEmpty() || parentPath(item.path) != parent || item.path.last() <= after || !isActionable(item)
            || !containsControlWithoutCommand(item) || !isHalfVirtualKey(item.virtualKey))
            continue;
        bits |= halfKeyBit(*item.virtualKey);
        paths.append(item.path);
    }
    // Left, right and up alone give 1 + 2 + 4 = 7 and are refused. A repeated arrow adds its path
    // but leaves the bits as they are.
    if (bits != 15)
        return std::nullopt;
    return paths;
}

// Takes the items strictly between the last half and the first arrangement. With halves at 1 to 4
// and arrangements from 11, plain items at 6 to 9 are the corners; a fifth plain item at 10 would
// make the result empty.
std::optional<std::array<Path, 4>> cornerPaths(const QList<Snapshot> &items, const HalfFingerprint &fingerprint)
{
    std::optional<int> lastHalf;
    for (const auto &[command, path] : fingerprint.paths)
        if (!path.isEmpty())
            lastHalf = std::max(lastHalf.value_or(path.last()), path.last());
    if (!lastHalf)
        return std::nullopt;
    const std::optional<QList<Path>> group = completeArrangeGroup(*lastHalf, fingerprint.submenuPath, items);
    if (!group)
        return std::nullopt;
    std::optional<int> firstArrangement;
    for (const Path &path : *group)
        firstArrangement = std::min(firstArrangement.value_or(path.last()), path.last());
    if (!firstArrangement || *lastHalf >= *firstArrangement)
        return std::nullopt;

    // The quarters carry no keyboard equivalents: they are known by their place.
    QList<const Snapshot *> candidates;
    for (const Snapshot &item : items) {
        if (item.path.isEmpty() || parentPath(item.path) != fingerprint.submenuPath)
            continue;
        const int index = item.path.last();
        // An empty command character counts as no shortcut, while a blank title rules the item
        // out.
        if (index <= *lastHalf || index >= *firstArrangement || !isActionable(item) || item.hasChildren
            || item.virtualKey || (item.commandCharacter && !item.commandCharacter->isEmpty())
            || item.title.trimmed().isEmpty())
            continue;
        candidates.append(&item);
    }
    // pathsByCommand assigns the corners by position, so they must be in menu order even if the
    // list was not.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Snapshot *a, const Snapshot *b) { return a->path.last() < b->path.last(); });
    if (candidates.size() != 4)
        return std::nullopt;
    return std::array<Path, 4>{candidates[0]->path, candidates[1]->path, candidates[2]->path, candidates[3]->path};
}

} // namespace

std::map<Command, Path> pathsByCommand(const QList<Snapshot> &items)
{
    // The fingerprint depends only on the list: computed once for all ten commands.
    const std::optional<HalfFingerprint> fingerprint = halfFingerprint(items);
    if (!fingerprint)
        return {};
    // The halves are complete from here on; fill, centre and the corners are each added only if
    // found.
    std::map<Command, Path> paths = fingerprint->paths;
    if (auto fill = uniqueShortcutPath(fKey, QStringLiteral("f"), fingerprint->windowMenuPath, items))
        paths[Command::fill] = *fill;
    if (auto center = uniqueShortcutPath(cKey, QStringLiteral("c"), fingerprint->windowMenuPath, items))
        paths[Command::center] = *center;
    if (auto corners = cornerPaths(items, *fingerprint)) {
        paths[Command::topLeft] = (*corners)[0];
        paths[Command::topRight] = (*corners)[1];
        paths[Command::bottomLeft] = (*corners)[2];
        paths[Command::bottomRight] = (*corners)[3];
    }
    return paths;
}

} // namespace Vorazar::NativeWindowMenuResolver
