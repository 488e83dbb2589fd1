/*
 * Reads the state of X11 windows and of the root window, and builds the requests that ask a window
 * manager to change it. A read sends most of its requests as one batch and takes the replies
 * afterwards, so many windows cost few round trips; a window that vanishes meanwhile is reported
 * as not existing. The root's client lists pass through X11LiveClients, which keeps its answers on
 * the connection between reads and bounds how many new ids it checks at a time. Change requests
 * are left in xcb's buffer: sendAndSettle runs the caller's sender, flushes, and waits until the
 * asked state is seen, the window goes or the time runs out.
 */
#include "Platform/X11/X11WindowState.h"

#include "Platform/X11/X11FrameStacking.h"
#include "Platform/X11/X11WindowTraits.h"

#include <xcb/randr.h>
#include <xcb/res.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace Vorazar {

namespace {

// Text and lists longer than this are cut: any client may write megabytes into its properties.
constexpr uint32_t maxTextLongs = 4096;
// Both bounds count 32-bit units, as GetProperty does: 4096 of them are 16384 bytes of text, 1024
// are as many atoms or numbers.
constexpr uint32_t maxListLongs = 1024;

using PropertyReply = X11Result<X11Reply<xcb_get_property_reply_t>>;

// The values of a format-32 property of the expected type; absent when it is missing or of
// another type or format. `count`, when given, takes only the first values (the request asked
// for that many; any further ones are ignored) and refuses a shorter property.
std::optional<std::vector<uint32_t>> values32(const PropertyReply &reply, xcb_atom_t type,
                                              std::optional<size_t> count = std::nullopt)
{
    if (!reply)
        return std::nullopt;
    // The exact-count form is left to leading32; the code below takes a list of whatever length
    // came, an empty one included.
    if (count)
        return X11Property::leading32(**reply, type, *count);
    // A missing property is answered with type None, and one of another type with its real type
    // and no values, so this one test covers both.
    if ((*reply)->type != type || (*reply)->format != 32)
        return std::nullopt;
    const auto values = X11Property::values32(**reply);
    // Copied out of the reply, so the result stays valid after the reply is freed.
    return std::vector<uint32_t>(values.begin(), values.end());
}

// A lost connection counts as gone too: nothing more can be learned about the window through it.
bool gone(const X11Error &error) { return error.isWindowGone() || error.kind == X11ErrorKind::connectionLost; }

template <typename T>
bool isGone(const X11Result<T> &result)
{
    return !result && gone(result.error());
}

// The server reports each process under the id base of its client, not under the window
// asked about: a window belongs to the client whose base its id carries.
std::vector<std::optional<std::int32_t>>
ownersFromReply(const X11Connection &connection, const X11Result<X11Reply<xcb_res_query_client_ids_reply_t>> &reply,
                std::span<const xcb_window_t> windows)
{
    // One slot for each asked window, in the same order; a slot stays absent when no process is
    // reported for its client, and all do when the request failed.
    std::vector<std::optional<std::int32_t>> result(windows.size());
    if (!reply)
        return result;
    // The setup's mask covers the id bits a client chooses itself; the rest of the 29 bits an X id
    // uses are the client's base. With a mask of 0x001fffff the base bits are 0x1fe00000, and
    // window 0x03a00007 belongs to the client with base 0x03a00000.
    const uint32_t clientMask = ~xcb_get_setup(connection.xcb())->resource_id_mask & 0x1fffffffu;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply->get()); it.rem; xcb_res_client_id_value_next(&it)) {
        // An entry counts when it is a local process id and its value is exactly one 32-bit word,
        // as one word is read below.
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
            || xcb_res_client_id_value_value_length(it.data) != 1)
            continue;
        const auto pid = std::int32_t(*xcb_res_client_id_value_value(it.data));
        // Zero or a negative number names no process, so the slot is left absent.
        if (pid <= 0)
            continue;
        const uint32_t base = it.data->spec.client & clientMask;
        // The search goes on after a match, since several of the asked windows may belong to the
        // same client.
        for (size_t i = 0; i < windows.size(); ++i)
            if ((windows[i] & clientMask) == base)
                result[i] = pid;
    }
    return result;
}

// Window managers that publish no _NET_FRAME_EXTENTS (i3) still frame their clients: the frame
// is the client's ancestor that is a child of the root, and its parts beyond the client are the
// extents (the title bar is the part above). Nothing for a client the root holds directly.
// The client is placed inside the frame by one request, not by two root positions read apart:
// a frame moved between two reads (a title-bar drag) would otherwise change the measured size.
X11FrameExtents extentsFromFrameWindow(X11Connection &x, xcb_window_t window, const Size &client, double border)
{
    xcb_connection_t *c = x.xcb();
    xcb_window_t frame = window;
    // The climb is bounded to 16 levels, because each one costs a round trip. It stops at the
    // window whose parent is the root, which is the frame.
    for (int depth = 0; depth < 16; ++depth) {
        auto tree = x.reply(xcb_query_tree(c, frame), xcb_query_tree_reply);
        if (!tree)
            return {};
        if ((*tree)->parent == x.root() || (*tree)->parent == XCB_WINDOW_NONE)
            break;
        frame = (*tree)->parent;
    }
    // The first query already found the root as parent: there is no frame to measure.
    if (frame == window)
        return {};
    // Sent ahead of the geometry request and answered with it in one round trip. Both replies are
    // taken before either is tested, so a failure of one leaves the other not queued.
    const auto placed = xcb_translate_coordinates(c, window, frame, 0, 0);
    auto geometry = x.reply(xcb_get_geometry(c, frame), xcb_get_geometry_reply);
    auto inside = x.reply(placed, xcb_translate_coordinates_reply);
    if (!geometry || !inside)
        return {};
    // In the frame's outer space: its border, then the client's origin inside it, less the
    // client's own border.
    const double frameBorder = (*geometry)->border_width;
    const double outerWidth = (*geometry)->width + 2 * frameBorder;
    const double outerHeight = (*geometry)->height + 2 * frameBorder;
    // Take a frame of 806 by 630 with a border of 2, holding a borderless 800 by 600 client at (3,
    // 27). The outer size is 810 by 634, left is 2 + 3 = 5 and top is 2 + 27 = 29; what remains is
    // 810 - 5 - 800 = 5 on the right and 634 - 29 - 600 = 5 below.
    const double left = frameBorder + (*inside)->dst_x - border;
    const double top = frameBorder + (*inside)->dst_y - border;
    const double innerWidth = client.width + 2 * border;
    const double innerHeight = client.height + 2 * border;
    // The order is left, right, top, bottom, as in _NET_FRAME_EXTENTS. A client that reaches
    // beyond its frame gives 0 on that side, not a negative extent.
    return {std::max(0.0, left), std::max(0.0, outerWidth - left - innerWidth), std::max(0.0, top),
            std::max(0.0, outerHeight - top - innerHeight)};
}

// The window and its ancestors below the root, the window first; empty when it is gone.
std::vector<xcb_window_t> ancestry(X11Connection &x, xcb_window_t window)
{
    std::vector<xcb_window_t> chain;
    // At most 16 windows are collected, so a deeper chain comes back without its upper part. The
    // root itself gives an empty chain.
    for (int depth = 0; depth < 16 && window != x.root() && window != XCB_WINDOW_NONE; ++depth) {
        auto tree = x.reply(xcb_query_tree(x.xcb(), window), xcb_query_tree_reply);
        if (!tree)
            return {};
        // Added after its query succeeded. If a later ancestor fails, the whole chain is dropped,
        // so callers don't work with one that was broken midway.
        chain.push_back(window);
        window = (*tree)->parent;
    }
    return chain;
}

// Any client may write _NET_ACTIVE_WINDOW: the window it names counts where it agrees with the
// input focus (the focus inside it, or on its frame). Otherwise the managed window (WM_STATE)
// that holds the focus is the active one. A focus that names no window (none, the pointer's
// root, the root) or rests on no managed window cannot be checked: the property stands.
xcb_window_t activeByFocus(X11Connection &x, xcb_window_t announced, xcb_window_t focus)
{
    // The common case, focus on the announced window itself, is settled here without a request.
    if (focus == XCB_WINDOW_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == x.root() || focus == announced)
        return announced;
    const std::vector<xcb_window_t> focusChain = ancestry(x, focus);
    if (announced != XCB_WINDOW_NONE) {
        if (std::find(focusChain.begin(), focusChain.end(), announced) != focusChain.end())
            return announced;
        // Looks the other way: the focus may rest on a frame that holds the announced window, and
        // then it is found among that window's ancestors.
        const std::vector<xcb_window_t> announcedChain = ancestry(x, announced);
        if (std::find(announcedChain.begin(), announcedChain.end(), focus) != announcedChain.end())
            return announced;
    }
    const xcb_atom_t wmState = x.atom("WM_STATE");
    std::vector<xcb_get_property_cookie_t> marks;
    // A length of 0 asks for no value: the reply's type alone tells whether WM_STATE is there. The
    // requests for the whole chain go out before the first reply is awaited.
    for (const xcb_window_t window : focusChain)
        marks.push_back(xcb_get_property(x.xcb(), 0, window, wmState, XCB_ATOM_ANY, 0, 0));
    std::optional<xcb_window_t> managed;
    // The chain starts at the focus, so the first marked window is the nearest managed one. The
    // loop runs on after finding it, because the remaining replies still have to be taken.
    for (size_t i = 0; i < marks.size(); ++i) {
        auto mark = x.reply(marks[i], xcb_get_property_reply);
        if (!managed && mark && (*mark)->type != XCB_ATOM_NONE)
            managed = focusChain[i];
    }
    return managed.value_or(announced);
}

} // namespace

// Finds out which optional server features can be used. The two extension look-ups are sent
// together and then the two version queries, so this takes about two round trips, not four.
// Whatever fails or is missing leaves its member at the default, and readers then skip the
// requests that need it.
X11Extensions X11Extensions::probe(X11Connection &connection)
{
    xcb_connection_t *c = connection.xcb();
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    xcb_prefetch_extension_data(c, &xcb_res_id);
    X11Extensions extensions;
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(c, &xcb_randr_id);
    const xcb_query_extension_reply_t *res = xcb_get_extension_data(c, &xcb_res_id);
    const bool hasRandr = randr && randr->present;
    const bool hasRes = res && res->present;
    std::optional<xcb_randr_query_version_cookie_t> randrVersion;
    std::optional<xcb_res_query_version_cookie_t> resVersion;
    if (hasRandr)
        randrVersion = xcb_randr_query_version(c, 1, 5);
    if (hasRes)
        resVersion = xcb_res_query_version(c, 1, 2);
    // RandR has monitor objects since 1.5: a server answering 1.4 is refused, 1.6 and 2.0 are
    // accepted. The version has to be asked before other RandR requests in any case, as the server
    // adapts to the version the client names.
    if (randrVersion) {
        if (auto version = connection.reply(*randrVersion, xcb_randr_query_version_reply)) {
            extensions.randrMonitors =
                (*version)->major_version > 1 || ((*version)->major_version == 1 && (*version)->minor_version >= 5);
            // Set whenever the version was answered, even below 1.5, since RandR events don't
            // depend on monitor objects.
            extensions.randrFirstEvent = randr->first_event;
        }
    }
    // Asking for client process ids came with X-Resource 1.2, so an older server leaves
    // clientProcesses unset.
    if (resVersion) {
        if (auto version = connection.reply(*resVersion, xcb_res_query_version_reply))
            extensions.clientProcesses =
                (*version)->server_major > 1 || ((*version)->server_major == 1 && (*version)->server_minor >= 2);
    }
    return extensions;
}

// Docks missing from the window manager's list count as clients here. With no list read at all,
// the docks alone decide.
bool X11RootState::isClient(xcb_window_t window) const
{
    return (clients && std::find(clients->begin(), clients->end(), window) != clients->end())
        || std::find(unlistedDocks.begin(), unlistedDocks.end(), window) != unlistedDocks.end();
}

// The listed clients come first in their own order, then the docks. No window appears in both
// parts when X11StateReader::read filled them, as it leaves listed windows out of the docks.
std::vector<xcb_window_t> X11RootState::clientsAndDocks() const
{
    std::vector<xcb_window_t> windows = clients.value_or(std::vector<xcb_window_t>{});
    windows.insert(windows.end(), unlistedDocks.begin(), unlistedDocks.end());
    return windows;
}

// Falls back from the marked primary monitor to the first one with an output, then to the first in
// the list; null when there are no monitors. The pointer leads into monitorList and ends with any
// change to that list.
const X11Monitor *X11RootState::primaryMonitor() const
{
    for (const X11Monitor &monitor : monitorList)
        if (monitor.primary)
            return &monitor;
    // Without a primary one RandR lists a monitor set again last: the first with an output
    // stays where it is when another monitor, or it, is deleted and set again.
    for (const X11Monitor &monitor : monitorList)
        if (!monitor.outputs.empty())
            return &monitor;
    return monitorList.empty() ? nullptr : &monitorList.front();
}

// The top-left corner of the monitor chosen by primaryMonitor(), in root coordinates; (0, 0) when
// no monitor is known.
Point X11RootState::origin() const
{
    const X11Monitor *primary = primaryMonitor();
    return primary ? primary->frame.origin : Point{0, 0};
}

// The iterator and the output array point into the reply, so name, frame and outputs are copied
// and the list can outlive it.
std::vector<X11Monitor> X11RootState::monitorsFrom(const xcb_randr_get_monitors_reply_t &reply)
{
    std::vector<X11Monitor> list;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(&reply); it.rem; xcb_randr_monitor_info_next(&it)) {
        X11Monitor monitor;
        monitor.name = it.data->name;
        monitor.primary = it.data->primary;
        monitor.frame = Rect(it.data->x, it.data->y, it.data->width, it.data->height);
        const xcb_randr_output_t *outputs = xcb_randr_monitor_info_outputs(it.data);
        monitor.outputs.assign(outputs, outputs + xcb_randr_monitor_info_outputs_length(it.data));
        list.push_back(std::move(monitor));
    }
    return list;
}

bool X11WindowState::hasState(xcb_atom_t atom) const
{
    return std::find(states.begin(), states.end(), atom) != states.end();
}

// A window without a list of allowed actions permits everything, while a list that is present but
// empty permits nothing. Keep the two apart when filling allowedActions.
bool X11WindowState::allows(xcb_atom_t action) const
{
    return !allowedActions
        || std::find(allowedActions->begin(), allowedActions->end(), action) != allowedActions->end();
}

// Without an input hint the window is taken to accept focus. One that sets the hint to false can
// still take focus itself when it speaks WM_TAKE_FOCUS; with neither, it should not be focused.
bool X11WindowState::takesFocus(xcb_atom_t wmTakeFocus) const
{
    return input.value_or(true) || std::ranges::find(protocols, wmTakeFocus) != protocols.end();
}

namespace {

// The list's ids in its order, each once (the first time it comes), without the ids `keep`
// refuses: one pass, and a set of the ids kept alone.
template <typename Keep>
std::vector<xcb_window_t> firstOfEach(std::span<const xcb_window_t> list, Keep keep)
{
    std::vector<xcb_window_t> kept;
    std::unordered_set<xcb_window_t> seen;
    // For 5, 3, 5, 7 with 3 refused the result is 5, 7. The test comes before the insertion, so a
    // refused id does not enter the set.
    for (const xcb_window_t window : list)
        if (keep(window) && seen.insert(window).second)
            kept.push_back(window);
    return kept;
}

} // namespace

// Sends the request without waiting. It asks for the first half of the scan bound; x11ListedIds
// takes the answer and asks for the list's end if there is more.
xcb_get_property_cookie_t x11RequestListedIds(X11Connection &connection, xcb_atom_t list)
{
    return connection.requestProperty(connection.root(), list, XCB_ATOM_WINDOW, x11MaxScannedListIds / 2);
}

// Reads a list of window ids from the root, at most x11MaxScannedListIds of them. A long list is
// read at both ends and loses its middle, which `cut` reports. A property that is absent or of
// another type gives propertyMissing, so callers can tell it from an empty list.
X11Result<std::vector<xcb_window_t>> x11ListedIds(X11Connection &connection, xcb_atom_t list,
                                                  xcb_get_property_cookie_t cookie, bool &cut)
{
    cut = false;
    const auto windowsOf = [&](const PropertyReply &reply) -> X11Result<std::vector<xcb_window_t>> {
        if (!reply)
            return std::unexpected(reply.error());
        if (auto values = values32(reply, XCB_ATOM_WINDOW))
            return std::move(*values);
        return std::unexpected(X11Error::propertyMissing(connection.root()));
    };
    const PropertyReply head = connection.reply(cookie, xcb_get_property_reply);
    auto windows = windowsOf(head);
    if (!windows || (*head)->bytes_after == 0)
        return windows;
    // Longer than the bound: its end too, up to the other half of the bound.
    const std::uint32_t half = x11MaxScannedListIds / 2;
    // The full length in ids: those already read plus the bytes still left on the server, four to
    // an id.
    const std::uint64_t length = windows->size() + (*head)->bytes_after / 4;
    // The maximum keeps the second read from overlapping the first. Were the bound 1000, a list of
    // 700 would be read from 500 and be complete; one of 1300 would be read from 800, leaving out
    // ids 500 to 799.
    const auto from = std::uint32_t(std::max<std::uint64_t>(half, length - half));
    const auto tail = windowsOf(
        connection.reply(xcb_get_property(connection.xcb(), 0, connection.root(), list, XCB_ATOM_WINDOW, from, half),
                         xcb_get_property_reply));
    // A list cut short since the first answer gives its first half alone.
    if (tail)
        windows->insert(windows->end(), tail->begin(), tail->end());
    // Cut means that some ids may be unread: the second read failed, or the list was longer than
    // both halves together.
    cut = !tail || length > x11MaxScannedListIds;
    return windows;
}

// Chooses which listed ids to check and sends those checks; take() collects the answers and keep()
// hands out the filtered lists. The answers live on the connection, so a later read asks just
// about ids that have none. Ids that several lists name and ids that one list names have separate
// bounds per read, so padding in one list can't use up the checks meant for the others.
X11LiveClients::X11LiveClients(X11Connection &connection, std::span<const Listed> lists, xcb_window_t active)
    : m_connection(connection)
    , m_active(active)
{
    using Waiting = X11Connection::ListedLiveness::Waiting;
    auto &kept = connection.listedLiveness();
    const auto answered = [&](xcb_window_t window) { return kept.answers.contains(window); };
    const auto names = [](std::span<const xcb_window_t> list, xcb_window_t window) {
        return std::ranges::find(list, window) != list.end();
    };
    // A list is looked at when it changed, when ids it names wait for this read or for a
    // change (and a list changed), or when it names the active window unanswered (a cut list
    // may name it unread).
    std::vector<bool> same(lists.size());
    // Notes for each list whether it was cut and whether it names the same ids in the same order
    // as when it was last looked at.
    for (std::size_t i = 0; i < lists.size(); ++i) {
        (lists[i].cut ? m_cut : m_whole).push_back(lists[i].property);
        const auto last = kept.lists.find(lists[i].property);
        same[i] = last != kept.lists.end() && std::ranges::equal(last->second.listed, lists[i].windows);
    }
    const bool anyChanged = std::ranges::find(same, false) != same.end();
    const bool activeUnanswered = active != XCB_WINDOW_NONE && !answered(active);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const Listed &list = lists[i];
        // An unchanged list with nothing to wait for is passed over and keeps its stored result,
        // so a repeated read of a quiet desktop sends no checks.
        if (same[i]) {
            const Waiting waiting = kept.lists.at(list.property).waiting;
            if (waiting == Waiting::none || (waiting == Waiting::untilAListChanges && !anyChanged))
                if (!activeUnanswered || !(list.cut || names(list.windows, active)))
                    continue;
        }
        // The ids are copied, since take() later stores them as the list to compare the next read
        // with.
        m_lookedAt.push_back({list.property, std::vector<xcb_window_t>(list.windows.begin(), list.windows.end())});
    }
    if (m_lookedAt.empty())
        return;
    // Counts the reads that look at a list, not every construction. The age of the kept answers is
    // measured in this number.
    ++kept.reads;

    // The ids every list names, when two lists or more name any. A cut list may name any id
    // unread, so the lists read whole decide; only padding cuts a list, so where every list was
    // cut no id counts as named by both.
    std::optional<std::unordered_set<xcb_window_t>> shared;
    std::vector<std::span<const xcb_window_t>> named;
    std::vector<std::span<const xcb_window_t>> namedWhole;
    for (const Listed &list : lists) {
        // A list without ids takes no part. Intersected with it, the shared set would come out
        // empty and every id would count as named by one list alone.
        if (list.windows.empty())
            continue;
        named.push_back(list.windows);
        if (!list.cut)
            namedWhole.push_back(list.windows);
    }
    // The set is then present but empty, which makes every id count as named alone. With a single
    // non-empty list read whole, the set is absent and no id counts as alone.
    if (!named.empty() && namedWhole.empty()) {
        shared.emplace();
    } else if (named.size() >= 2) {
        // Starting from the shortest list keeps the sets small, as the intersection can only
        // shrink. From 1, 2, 3 and 2, 3, 4, 5 the shared ids are 2 and 3; 1, 4 and 5 are named
        // alone.
        std::ranges::sort(namedWhole, {}, &std::span<const xcb_window_t>::size);
        shared.emplace(namedWhole.front().begin(), namedWhole.front().end());
        for (const auto &other : std::span(namedWhole).subspan(1)) {
            std::unordered_set<xcb_window_t> inBoth;
            for (const xcb_window_t window : other)
                if (shared->contains(window))
                    inBoth.insert(window);
            shared = std::move(inBoth);
        }
    }

    std::unordered_set<xcb_window_t> asked;
    std::size_t askedShared = 0;
    std::size_t askedAlone = 0;
    // The set prevents asking twice, while m_windows keeps the order in which the ids were asked.
    // m_checks is filled in that same order, and take() pairs the two by index.
    const auto ask = [&](xcb_window_t window) {
        asked.insert(window);
        m_windows.push_back(window);
    };
    const bool anyCut = !m_cut.empty();
    // The active window goes ahead of the bounded loop, so a long list can't push it out of this
    // read. Once asked, it is in the set and further lists don't ask it again.
    for (const LookedAt &list : m_lookedAt)
        if (activeUnanswered && !asked.contains(active) && (anyCut || names(list.listed, active))) {
            ask(active);
            ++askedShared;
        }
    // The ids both lists name that are neither answered nor asked: once none is left, the ids
    // named by one are spent and the list waits, the rest of it holds nothing to ask or wait for.
    std::size_t sharedLeft = 0;
    // Counted once per id, not per list, and lowered below as shared ids are asked. Should it stay
    // above zero, the early exit is not taken and the lists are walked to their ends.
    if (shared)
        for (const xcb_window_t window : *shared)
            sharedLeft += !answered(window) && !asked.contains(window);
    for (LookedAt &list : m_lookedAt) {
        const std::size_t count = list.listed.size();
        // For five ids the indices visited are 4, 0, 3, 1, 2. Real windows at either end of a list
        // are thus reached before a long run of ids in its middle.
        for (std::size_t i = 0; i < count; ++i) {
            // Leaving early needs the list's waiting mark to be set already; otherwise ids put off
            // by the bound would be forgotten and not be looked at again.
            if (shared && sharedLeft == 0 && askedAlone >= checkedOfOneListPerRead && list.waiting != Waiting::none)
                break;
            // From the ends inward: the last id, the first, the second to last, the second, ...
            const xcb_window_t window = list.listed[i % 2 == 0 ? count - 1 - i / 2 : i / 2];
            // Skips ids that already have an answer, whether live or not, as well as repeats
            // within a list and ids the other list had asked.
            if (answered(window) || asked.contains(window))
                continue;
            const bool alone = shared && !shared->contains(window);
            std::size_t &spent = alone ? askedAlone : askedShared;
            // Each of the two counts has its own bound. An id over its bound is not asked now but
            // marks the list as waiting.
            if (spent < (alone ? checkedOfOneListPerRead : checkedPerRead)) {
                ask(window);
                ++spent;
                if (shared && !alone)
                    --sharedLeft;
            } else if (!alone) {
                // An id that is not named alone is worth another read soon: X11StateReader::read
                // reports this mark as listedIdsWaiting.
                list.waiting = Waiting::nextRead;
            } else if (list.waiting == Waiting::none) {
                // Set just when there is no mark yet, so it can't weaken a nextRead mark left by
                // another id of the list.
                list.waiting = Waiting::untilAListChanges;
            }
        }
    }
    // With nothing to ask, take() still filters the looked-at lists again from the kept answers.
    if (m_windows.empty())
        return;
    xcb_connection_t *c = connection.xcb();
    const xcb_atom_t wmState = connection.atom("WM_STATE");
    // One query of the root's children serves all the checks; it is sent ahead of them and its
    // reply is taken first.
    m_topLevels = xcb_query_tree(c, connection.root());
    m_checks.reserve(m_windows.size());
    // Only the type of WM_STATE is asked: whether it is there.
    for (const xcb_window_t window : m_windows)
        m_checks.push_back({xcb_query_tree(c, window), xcb_get_property(c, 0, window, wmState, XCB_ATOM_ANY, 0, 0)});
}

// Takes the replies even when keep() was not called, so none stays queued and the answers paid for
// are stored.
X11LiveClients::~X11LiveClients() { take(); }

// Sends the three requests together and waits for none of them. Until take() runs, both lists hold
// an error, so an untaken object is not mistaken for one with empty lists.
X11ListedClients::X11ListedClients(X11Connection &connection)
    : clients(std::unexpected(X11Error::propertyMissing(connection.root())))
    , stacking(std::unexpected(X11Error::propertyMissing(connection.root())))
    , m_connection(connection)
    , m_clients(x11RequestListedIds(connection, connection.ewmh()->_NET_CLIENT_LIST))
    , m_stacking(x11RequestListedIds(connection, connection.ewmh()->_NET_CLIENT_LIST_STACKING))
    , m_active(connection.requestProperty(connection.root(), connection.ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 1))
{
}

// A cookie can be redeemed once, hence the guard: later calls do nothing and the first result
// stands. X11StateReader::read relies on this, calling it early for docks and again when it
// collects the answers.
void X11ListedClients::take()
{
    if (std::exchange(m_taken, true))
        return;
    clients = x11ListedIds(m_connection, m_connection.ewmh()->_NET_CLIENT_LIST, m_clients, clientsCut);
    stacking = x11ListedIds(m_connection, m_connection.ewmh()->_NET_CLIENT_LIST_STACKING, m_stacking, stackingCut);
    if (auto announced = values32(m_connection.reply(m_active, xcb_get_property_reply), XCB_ATOM_WINDOW, 1))
        active = announced->front();
}

// A list that could not be read is left out, not passed on as empty, so the result stored for it
// from an earlier read is not overwritten.
std::vector<X11LiveClients::Listed> X11ListedClients::lists() const
{
    std::vector<X11LiveClients::Listed> read;
    if (clients)
        read.push_back({m_connection.ewmh()->_NET_CLIENT_LIST, *clients, clientsCut});
    if (stacking)
        read.push_back({m_connection.ewmh()->_NET_CLIENT_LIST_STACKING, *stacking, stackingCut});
    return read;
}

// Collects the replies, turns them into kept answers, filters the looked-at lists and then drops
// old answers. It runs once, from keep() or the destructor, whichever comes first. The order
// matters: answers have to be stored before the lists are filtered, and named ids refreshed before
// the old ones are erased.
void X11LiveClients::take()
{
    if (m_taken)
        return;
    m_taken = true;
    if (m_lookedAt.empty())
        return;
    auto &kept = m_connection.listedLiveness();
    const std::uint32_t read = kept.reads;
    // The root's children: top-level windows, and the frames window managers put them in.
    std::unordered_set<xcb_window_t> topLevels{m_connection.root()};
    // If the query of the root's children failed, the set holds the root alone. Windows directly
    // on the root and those marked with WM_STATE still pass; a window in a frame without the mark
    // does not.
    if (m_topLevels) {
        if (auto tree = m_connection.reply(*m_topLevels, xcb_query_tree_reply)) {
            const xcb_window_t *children = xcb_query_tree_children(tree->get());
            topLevels.insert(children, children + xcb_query_tree_children_length(tree->get()));
        }
    }
    for (size_t i = 0; i < m_checks.size(); ++i) {
        // Every reply is taken, so none is left queued.
        auto tree = m_connection.reply(m_checks[i].tree, xcb_query_tree_reply);
        auto wmState = m_connection.reply(m_checks[i].wmState, xcb_get_property_reply);
        // Marked managed (a window manager with frames of several levels: KWin), or held by
        // the root or a frame on it (i3 sets no WM_STATE).
        const bool managed = wmState && (*wmState)->type != XCB_ATOM_NONE;
        // A failed tree query means that the window can't be shown to exist, so it is not live,
        // whatever its other reply said. Negative answers are stored too, which spares a dead id
        // from being asked again while its answer is kept.
        kept.answers[m_windows[i]] = {tree && (managed || topLevels.contains((*tree)->parent)), read};
    }
    m_checks.clear();
    for (LookedAt &list : m_lookedAt) {
        // Ids that are still unanswered are left out along with the dead ones. They can appear
        // after a later read has checked them.
        auto live = firstOfEach(list.listed, [&](xcb_window_t window) {
            const auto found = kept.answers.find(window);
            return found != kept.answers.end() && found->second.live;
        });
        if (live.size() > x11MaxListedClients)
            live.resize(x11MaxListedClients);
        // Stored with the ids as listed, against which the next X11LiveClients decides whether the
        // list changed.
        kept.lists[list.property] = {std::move(list.listed), std::move(live), list.waiting};
    }
    // What the lists name now stays; an id unnamed for long is forgotten, and past the bound
    // those named longest ago go first.
    for (const auto &[property, list] : kept.lists)
        for (const xcb_window_t window : list.listed)
            if (const auto found = kept.answers.find(window); found != kept.answers.end())
                found->second.named = read;
    // The answers of ids in the current lists were just set to this read, so their age is 0 and
    // they stay.
    std::erase_if(kept.answers, [&](const auto &entry) { return read - entry.second.named > forgottenAfterReads; });
    if (kept.answers.size() > keptAnswers) {
        std::vector<std::uint32_t> named;
        named.reserve(kept.answers.size());
        for (const auto &[window, answer] : kept.answers)
            named.push_back(answer.named);
        // The age of the answer at this place becomes the threshold, so roughly the newest half of
        // the bound remains. Were the bound 4 and the answers named at reads 1 to 5, the threshold
        // would be 4, leaving 4 and 5. Answers equal to the threshold stay, so more than half can
        // remain; ids named now hold the highest value and are not dropped.
        const auto oldestKept = named.end() - std::ptrdiff_t(keptAnswers / 2);
        std::nth_element(named.begin(), oldestKept, named.end());
        std::erase_if(kept.answers, [&](const auto &entry) { return entry.second.named < *oldestKept; });
    }
}

// The live ids of one list, in its order and at most x11MaxListedClients of them. Empty when the
// list has no stored result, for instance because it could not be read.
std::vector<xcb_window_t> X11LiveClients::keep(xcb_atom_t property)
{
    take();
    const auto &kept = m_connection.listedLiveness();
    const auto found = kept.lists.find(property);
    if (found == kept.lists.end())
        return {};
    std::vector<xcb_window_t> live = found->second.live;
    // A list read whole is returned as it is; the additions below are for cut lists.
    if (std::ranges::find(m_cut, property) == m_cut.end())
        return live;
    // A cut list may name unread any window a list read whole names, and the active window:
    // those found live follow its own.
    std::unordered_set<xcb_window_t> taken(live.begin(), live.end());
    const auto add = [&](xcb_window_t window) {
        if (live.size() < x11MaxListedClients && taken.insert(window).second)
            live.push_back(window);
    };
    for (const xcb_atom_t whole : m_whole)
        if (const auto other = kept.lists.find(whole); other != kept.lists.end())
            for (const xcb_window_t window : other->second.live)
                add(window);
    // Added last and only if its stored answer is live, so a property naming a dead window brings
    // nothing in.
    if (m_active != XCB_WINDOW_NONE) {
        const auto answer = kept.answers.find(m_active);
        if (answer != kept.answers.end() && answer->second.live)
            add(m_active);
    }
    return live;
}

X11StateReader::X11StateReader(X11Connection &connection, const X11Extensions &extensions)
    : m_connection(connection)
    , m_extensions(extensions)
{
}

namespace {

// The cookies of one window's requests, sent in the first half of a read and redeemed in the
// second. An absent cookie means the field was not asked for. The attributes are requested for
// each window, because they tell whether it exists.
struct PendingWindow {
    xcb_get_window_attributes_cookie_t attributes;
    std::optional<xcb_get_geometry_cookie_t> geometry;
    std::optional<xcb_translate_coordinates_cookie_t> origin;
    std::optional<xcb_get_property_cookie_t> frameExtents;
    std::optional<xcb_get_property_cookie_t> netWmName;
    std::optional<xcb_get_property_cookie_t> wmName;
    std::optional<xcb_get_property_cookie_t> wmClass;
    std::optional<xcb_get_property_cookie_t> state;
    std::optional<xcb_get_property_cookie_t> windowType;
    std::optional<xcb_get_property_cookie_t> transientFor;
    std::optional<xcb_get_property_cookie_t> desktop;
    std::optional<xcb_get_property_cookie_t> normalHints;
    std::optional<xcb_get_property_cookie_t> allowedActions;
    std::optional<xcb_get_property_cookie_t> i3Floating;
    std::optional<xcb_get_property_cookie_t> opacity;
    std::optional<xcb_get_property_cookie_t> protocols;
    std::optional<xcb_get_property_cookie_t> hints;
    std::optional<xcb_get_property_cookie_t> strutPartial;
    std::optional<xcb_get_property_cookie_t> strut;
    std::optional<xcb_get_property_cookie_t> iconGeometry;
};

// The same for the root. `active` stays absent when the client lists are read, as X11ListedClients
// then requests the active window itself.
struct PendingRoot {
    std::optional<xcb_get_property_cookie_t> active;
    std::optional<xcb_get_input_focus_cookie_t> focus;
    std::optional<xcb_get_property_cookie_t> numberOfDesktops;
    std::optional<xcb_get_property_cookie_t> currentDesktop;
    std::optional<xcb_get_property_cookie_t> workArea;
    std::optional<xcb_randr_get_monitors_cookie_t> monitors;
    std::optional<xcb_get_property_cookie_t> i3; // i3 runs: its process on the root
};

// A window asked whether it is a dock.
struct PendingDock {
    xcb_window_t window;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t type;
};

// WM_CLASS holds two strings, each ended by a zero byte: the instance name, then the class. The
// bytes of editor, zero, Editor, zero split into three parts with the last one empty, so the first
// two are used. A missing part leaves its member unchanged.
void splitWmClass(const QByteArray &value, X11WindowState &state)
{
    const QList<QByteArray> parts = value.split('\0');
    if (parts.size() > 0)
        state.instanceName = QString::fromLatin1(parts.at(0));
    if (parts.size() > 1)
        state.windowClass = QString::fromLatin1(parts.at(1));
}

} // namespace

// The window through which a running window manager identifies itself. The root names it and it
// must name itself in the same property. That second step rejects a value left on the root by a
// window manager that has ended, whose window is gone or whose id now belongs to something else.
std::optional<xcb_window_t> x11WindowManagerCheck(X11Connection &x)
{
    const xcb_atom_t check = x.ewmh()->_NET_SUPPORTING_WM_CHECK;
    const auto fromRoot = x.property32(x.root(), check, XCB_ATOM_WINDOW);
    if (!fromRoot || fromRoot->size() != 1)
        return std::nullopt;
    const auto fromItself = x.property32(fromRoot->front(), check, XCB_ATOM_WINDOW);
    if (!fromItself || *fromItself != *fromRoot)
        return std::nullopt;
    return fromRoot->front();
}

std::optional<QString> x11WindowManagerName(X11Connection &x)
{
    const auto check = x11WindowManagerCheck(x);
    if (!check)
        return std::nullopt;
    const auto name = x.textProperty(*check, x.ewmh()->_NET_WM_NAME);
    // A failed read and a window without a name both end as an absent name.
    return name ? *name : std::nullopt;
}

// Finds out by trying to grab the pointer. `unmapped` is passed as the window to confine the
// pointer to, and the server refuses a grab confined to a window that is not viewable; the status
// of the refusal tells this apart from a grab held by another client.
bool x11PointerGrabbedElsewhere(X11Connection &x, xcb_window_t unmapped)
{
    xcb_connection_t *c = x.xcb();
    const auto reply = x.reply(xcb_grab_pointer(c, 0, x.root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, unmapped,
                                                XCB_NONE, XCB_CURRENT_TIME),
                               xcb_grab_pointer_reply);
    // Without an answer the pointer is reported as not grabbed.
    if (!reply)
        return false;
    // Reached if the grab was granted after all. It is released and flushed at once, as the
    // pointer would otherwise stay with this connection.
    if ((*reply)->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        x.flush();
    }
    return (*reply)->status == XCB_GRAB_STATUS_ALREADY_GRABBED || (*reply)->status == XCB_GRAB_STATUS_FROZEN;
}

// Treats no window as a client, so the children of every top-level window are included.
std::vector<xcb_window_t> x11TopLevelsAndTheirChildren(X11Connection &x)
{
    return x11TopLevelsAndTheirChildren(x, xcb_query_tree(x.xcb(), x.root()), [](xcb_window_t) { return false; });
}

// The root's children in stacking order from the bottom, followed by the children of those that
// are not clients and hold none. The queries for all of them go out before the first reply is
// read, which keeps it at two round trips however many windows there are.
std::vector<xcb_window_t> x11TopLevelsAndTheirChildren(X11Connection &x, xcb_query_tree_cookie_t rootTree,
                                                       const std::function<bool(xcb_window_t)> &isClient)
{
    auto top = x.reply(rootTree, xcb_query_tree_reply);
    if (!top)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(top->get());
    std::vector<xcb_window_t> windows(children, children + xcb_query_tree_children_length(top->get()));
    if (windows.size() > x11MaxListedClients)
        windows.resize(x11MaxListedClients);
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (const xcb_window_t window : windows)
        cookies.push_back(xcb_query_tree(x.xcb(), window));
    // Fixed before the loop, because the loop appends to `windows`: the appended children have no
    // cookie and must not be visited.
    const size_t topCount = windows.size();
    for (size_t i = 0; i < topCount; ++i) {
        // Every reply is taken, so none is left queued.
        auto tree = x.reply(cookies[i], xcb_query_tree_reply);
        if (!tree)
            continue;
        const xcb_window_t *inner = xcb_query_tree_children(tree->get());
        const size_t length = size_t(xcb_query_tree_children_length(tree->get()));
        // A client's own subwindows and the decorations in its frame are not candidates, so they
        // are left out.
        if (isClient(windows[i]) || std::any_of(inner, inner + length, isClient))
            continue;
        // The result holds at most twice x11MaxListedClients. Were that 100, with 195 windows
        // collected there is room for 5, and a window with 8 children adds its first 5. The inner
        // minimum keeps the unsigned subtraction from wrapping.
        const size_t room = 2 * x11MaxListedClients - std::min(windows.size(), 2 * size_t(x11MaxListedClients));
        windows.insert(windows.end(), inner, inner + std::min(length, room));
    }
    return windows;
}

// `rootFields` and `fields` are bit sets that choose what is requested; what was not asked keeps
// its default. The snapshot holds one entry per window of `windows`, in the same order, with
// vanished ones marked as not existing. Most of it is one batch, but looking for docks, checking
// the focus against the active window and measuring a frame take round trips of their own.
X11StateReader::Snapshot X11StateReader::read(std::uint32_t rootFields, std::span<const xcb_window_t> windows,
                                              std::uint32_t fields, std::source_location where)
{
    X11Connection &x = m_connection;
    const X11Connection::Asking asking(x, where);
    xcb_connection_t *c = x.xcb();
    const xcb_ewmh_connection_t &ewmh = *x.ewmh();
    const xcb_window_t root = x.root();
    namespace F = X11WindowField;
    namespace R = X11RootField;

    // Either list is read with the other and the active window: the ids both name, and the
    // active window, are checked first (X11LiveClients).
    std::optional<X11ListedClients> pendingLists;
    if (rootFields & (R::clientList | R::docks | R::stacking))
        pendingLists.emplace(x);

    // The windows of the root's tree outside the client list are asked whether they are docks,
    // in the batch; finding them takes two round trips first. Asked before the tree, the lists
    // are in with its first answer, so no listed client's frame has its decorations asked.
    std::vector<PendingDock> pendingDocks;
    if (rootFields & R::docks) {
        const xcb_query_tree_cookie_t rootTree = xcb_query_tree(c, root);
        pendingLists->take();
        std::unordered_set<xcb_window_t> listed;
        if (pendingLists->clients)
            listed.insert(pendingLists->clients->begin(), pendingLists->clients->end());
        const std::vector<xcb_window_t> candidates =
            x11TopLevelsAndTheirChildren(x, rootTree, [&](xcb_window_t window) { return listed.contains(window); });
        // QueryTree lists children from the bottom up. Walking backwards puts the upper ones of
        // the root's children first, and unlistedDocks keeps this order.
        for (auto window = candidates.rbegin(); window != candidates.rend(); ++window)
            pendingDocks.push_back({*window, xcb_get_window_attributes(c, *window),
                                    x.requestProperty(*window, ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, maxListLongs)});
    }

    PendingRoot pendingRoot;
    if (rootFields & R::activeWindow) {
        if (!pendingLists)
            pendingRoot.active = x.requestProperty(root, ewmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 1);
        pendingRoot.focus = xcb_get_input_focus(c);
    }
    // The work area needs these as well: its property holds one rectangle per desktop, and the
    // current desktop picks one.
    if (rootFields & (R::desktops | R::workArea)) {
        pendingRoot.numberOfDesktops = x.requestProperty(root, ewmh._NET_NUMBER_OF_DESKTOPS, XCB_ATOM_CARDINAL, 1);
        pendingRoot.currentDesktop = x.requestProperty(root, ewmh._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL, 1);
    }
    if (rootFields & R::workArea)
        pendingRoot.workArea = x.requestProperty(root, ewmh._NET_WORKAREA, XCB_ATOM_CARDINAL, maxListLongs);
    // The last argument asks for active monitors alone.
    if ((rootFields & R::monitors) && m_extensions.randrMonitors)
        pendingRoot.monitors = xcb_randr_get_monitors(c, root, 1);
    // Asked together with the allowed actions, since it serves to tell whether i3 tiles the
    // window.
    if (fields & F::allowedActions)
        pendingRoot.i3 = x.requestProperty(root, x.atom("I3_PID"), XCB_ATOM_CARDINAL, 1);

    std::vector<PendingWindow> pending;
    pending.reserve(windows.size());
    // This loop sends requests and reads no reply, so its cost hardly grows with the number of
    // windows.
    for (const xcb_window_t window : windows) {
        PendingWindow p{xcb_get_window_attributes(c, window)};
        auto property = [&](xcb_atom_t atom, xcb_atom_t type, uint32_t longs) {
            return x.requestProperty(window, atom, type, longs);
        };
        if (fields & F::geometry) {
            p.geometry = xcb_get_geometry(c, window);
            p.origin = xcb_translate_coordinates(c, window, root, 0, 0);
            p.frameExtents = property(ewmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4);
        }
        if (fields & F::title) {
            // Both names are requested up front, as falling back to WM_NAME later would cost
            // another round trip. WM_NAME is accepted in any type, because clients write it in
            // several text encodings.
            p.netWmName = property(ewmh._NET_WM_NAME, ewmh.UTF8_STRING, maxTextLongs);
            p.wmName = property(XCB_ATOM_WM_NAME, XCB_ATOM_ANY, maxTextLongs);
        }
        if (fields & F::windowClass)
            p.wmClass = property(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, maxTextLongs);
        if (fields & F::state)
            p.state = property(ewmh._NET_WM_STATE, XCB_ATOM_ATOM, maxListLongs);
        if (fields & F::windowType) {
            p.windowType = property(ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, maxListLongs);
            p.transientFor = property(XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
        }
        if (fields & F::desktop)
            p.desktop = property(ewmh._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 1);
        if (fields & F::normalHints)
            p.normalHints =
                property(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, XCB_ICCCM_NUM_WM_SIZE_HINTS_ELEMENTS);
        if (fields & F::allowedActions) {
            p.allowedActions = property(ewmh._NET_WM_ALLOWED_ACTIONS, XCB_ATOM_ATOM, maxListLongs);
            p.i3Floating = property(x.atom("I3_FLOATING_WINDOW"), XCB_ATOM_CARDINAL, 1);
        }
        if (fields & F::opacity)
            p.opacity = property(x.atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 1);
        if (fields & F::protocols)
            p.protocols = property(ewmh.WM_PROTOCOLS, XCB_ATOM_ATOM, maxListLongs);
        if (fields & F::inputHint)
            p.hints = property(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, XCB_ICCCM_NUM_WM_HINTS_ELEMENTS);
        if (fields & F::strut) {
            // The older four-value strut is requested along with the partial one, for panels that
            // set just that.
            p.strutPartial = property(ewmh._NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 12);
            p.strut = property(ewmh._NET_WM_STRUT, XCB_ATOM_CARDINAL, 4);
        }
        if (fields & F::iconGeometry)
            p.iconGeometry = property(ewmh._NET_WM_ICON_GEOMETRY, XCB_ATOM_CARDINAL, 4);
        pending.push_back(p);
    }

    // X-Resource answers every window in one request.
    std::optional<xcb_res_query_client_ids_cookie_t> ownerCookie;
    std::vector<xcb_res_client_id_spec_t> specs;
    if ((fields & F::owner) && m_extensions.clientProcesses && !windows.empty()) {
        specs.reserve(windows.size());
        for (const xcb_window_t window : windows)
            specs.push_back({window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
        ownerCookie = xcb_res_query_client_ids(c, uint32_t(specs.size()), specs.data());
    }

    Snapshot snapshot;
    X11RootState &rootState = snapshot.root;
    // A field that was not requested gets the same error as a missing property, so the decoding
    // below handles both alike and needs no test of the mask.
    auto take = [&](const std::optional<xcb_get_property_cookie_t> &cookie) -> PropertyReply {
        if (!cookie)
            return std::unexpected(X11Error::propertyMissing(0));
        return x.reply(*cookie, xcb_get_property_reply);
    };

    // The lists as written; what is live of them is asked while the other answers come.
    xcb_window_t active = XCB_WINDOW_NONE;
    if (pendingLists) {
        pendingLists->take();
        active = pendingLists->active;
    } else if (auto announced = values32(take(pendingRoot.active), XCB_ATOM_WINDOW, 1)) {
        active = announced->front();
    }
    // The announced window is corrected by the focus. If the focus can't be read, the announced
    // one stands; rootState.active is filled just when it was asked for.
    if (pendingRoot.focus) {
        auto focus = x.reply(*pendingRoot.focus, xcb_get_input_focus_reply);
        if (focus)
            active = activeByFocus(x, active, (*focus)->focus);
        rootState.active = active;
    }
    // Built after the focus check, because the active window handed over here is the one checked
    // first. Its requests travel while the remaining replies are read.
    std::optional<X11LiveClients> live;
    if (pendingLists)
        live.emplace(x, pendingLists->lists(), active);
    // The list as the window manager wrote it, before filtering; null when it was not requested or
    // not readable. The dock test below uses it, so a listed window is not taken for an unlisted
    // dock merely because its check is still waiting.
    const auto *listedClients = pendingLists && pendingLists->clients ? &*pendingLists->clients : nullptr;
    if (pendingRoot.numberOfDesktops) {
        if (auto number = values32(take(pendingRoot.numberOfDesktops), XCB_ATOM_CARDINAL, 1))
            rootState.numberOfDesktops = number->front();
        if (auto current = values32(take(pendingRoot.currentDesktop), XCB_ATOM_CARDINAL, 1))
            rootState.currentDesktop = current->front();
    }
    if (pendingRoot.workArea) {
        auto areas = values32(take(pendingRoot.workArea), XCB_ATOM_CARDINAL);
        // Relies on currentDesktop having been read just above; when it is unknown, the first area
        // is used. For desktop 1 the rectangle is values 4 to 7, so at least 8 are needed; a
        // shorter property leaves the work area unset.
        const size_t index = rootState.currentDesktop.value_or(0);
        if (areas && areas->size() >= 4 * (index + 1)) {
            const uint32_t *area = areas->data() + 4 * index;
            rootState.workArea = Rect(double(area[0]), double(area[1]), double(area[2]), double(area[3]));
        }
    }
    if (pendingRoot.monitors) {
        if (auto reply = x.reply(*pendingRoot.monitors, xcb_randr_get_monitors_reply))
            rootState.monitorList = X11RootState::monitorsFrom(**reply);
    }
    const bool i3Runs = pendingRoot.i3 && values32(take(pendingRoot.i3), XCB_ATOM_CARDINAL, 1).has_value();

    snapshot.windows.reserve(pending.size());
    for (size_t i = 0; i < pending.size(); ++i) {
        const PendingWindow &p = pending[i];
        X11WindowState state;
        state.window = windows[i];
        // Every reply is taken, even for a window known gone, so none is left queued.
        auto attributes = x.reply(p.attributes, xcb_get_window_attributes_reply);
        // Two levels: an empty optional means the geometry was not requested, a result holding an
        // error means that the request failed.
        std::optional<X11Result<X11Reply<xcb_get_geometry_reply_t>>> geometry;
        std::optional<X11Result<X11Reply<xcb_translate_coordinates_reply_t>>> origin;
        if (p.geometry)
            geometry = x.reply(*p.geometry, xcb_get_geometry_reply);
        if (p.origin)
            origin = x.reply(*p.origin, xcb_translate_coordinates_reply);
        const PropertyReply frameExtents = take(p.frameExtents);
        const PropertyReply netWmName = take(p.netWmName);
        const PropertyReply wmName = take(p.wmName);
        const PropertyReply wmClass = take(p.wmClass);
        const PropertyReply netState = take(p.state);
        const PropertyReply windowType = take(p.windowType);
        const PropertyReply transientFor = take(p.transientFor);
        const PropertyReply desktop = take(p.desktop);
        const PropertyReply normalHints = take(p.normalHints);
        const PropertyReply allowedActions = take(p.allowedActions);
        const PropertyReply i3Floating = take(p.i3Floating);
        const PropertyReply opacity = take(p.opacity);
        const PropertyReply protocols = take(p.protocols);
        const PropertyReply hints = take(p.hints);
        const PropertyReply strutPartial = take(p.strutPartial);
        const PropertyReply strut = take(p.strut);
        const PropertyReply iconGeometry = take(p.iconGeometry);

        // The window can vanish between two requests of the batch: any "gone" answer counts.
        state.exists = bool(attributes);
        for (const PropertyReply *reply :
             {&frameExtents, &netWmName, &wmName, &wmClass, &netState, &windowType, &transientFor, &desktop,
              &normalHints, &allowedActions, &opacity, &protocols, &hints, &strutPartial, &strut, &iconGeometry})
            if (isGone(*reply))
                state.exists = false;
        // Any failure counts here, not just a "gone" one, since the decoding below dereferences
        // both replies.
        if ((geometry && !*geometry) || (origin && !*origin))
            state.exists = false;
        // The entry is added all the same: callers and the owner step at the end match
        // snapshot.windows to `windows` by index.
        if (!state.exists) {
            snapshot.windows.push_back(std::move(state));
            continue;
        }
        state.mapState = (*attributes)->map_state;

        if (geometry) {
            const auto &g = **geometry;
            const auto &o = **origin;
            // translate_coordinates gives the root position of the area inside the border.
            state.clientFrame = Rect(double(o->dst_x), double(o->dst_y), double(g->width), double(g->height));
            state.borderWidth = g->border_width;
            if (auto extents = values32(frameExtents, XCB_ATOM_CARDINAL, 4))
                state.frameExtents =
                    X11FrameExtents::fromProperty(std::span<const uint32_t, 4>(extents->data(), 4), x11ScreenSize(x));
            else if (frameExtents && (*frameExtents)->type == XCB_ATOM_NONE) {
                // Reached when the property is absent. One that is there but malformed is not
                // replaced by a measurement, and leaves the extents at their default.
                state.frameExtents = extentsFromFrameWindow(x, windows[i], state.clientFrame.size, g->border_width);
                state.frameExtentsMeasured = state.frameExtents != X11FrameExtents{};
            }
            // First the border is added, then the frame. An 800 by 600 client at (100, 50) with a
            // border of 1 grows to 802 by 602 at (99, 49); extents of 5 left, 5 right, 29 above
            // and 5 below make it 812 by 636 at (94, 20).
            state.outerFrame =
                state.frameExtents.outset(state.clientFrame.insetBy(-state.borderWidth, -state.borderWidth));
        }
        if (p.netWmName) {
            const xcb_atom_t utf8 = x.ewmh()->UTF8_STRING;
            if (netWmName && (*netWmName)->type == utf8)
                state.title = X11Property::text(**netWmName, utf8);
            // The older name fills in when the UTF-8 one is missing, of another type or empty.
            if (state.title.isEmpty() && wmName && (*wmName)->format == 8)
                state.title = X11Property::text(**wmName, utf8);
        }
        if (wmClass && (*wmClass)->type == XCB_ATOM_STRING)
            splitWmClass(X11Property::bytes(**wmClass), state);
        if (auto values = values32(netState, XCB_ATOM_ATOM))
            state.states = std::move(*values);
        if (auto values = values32(windowType, XCB_ATOM_ATOM))
            state.types = std::move(*values);
        if (auto values = values32(transientFor, XCB_ATOM_WINDOW, 1))
            state.transientFor = values->front();
        if (auto values = values32(desktop, XCB_ATOM_CARDINAL, 1))
            state.desktop = values->front();
        if (normalHints && (*normalHints)->type == XCB_ATOM_WM_SIZE_HINTS && (*normalHints)->format == 32) {
            xcb_size_hints_t hints{};
            // Old clients write the 15-long pre-ICCCM form; the decoder accepts both.
            if (xcb_icccm_get_wm_size_hints_from_reply(&hints, normalHints->get()))
                state.normalHints = hints;
        }
        // Left absent when the property is missing, which allows() reads as everything permitted.
        if (auto values = values32(allowedActions, XCB_ATOM_ATOM))
            state.allowedActions = std::move(*values);
        // i3 marks floating windows with I3_FLOATING_WINDOW, so under i3 a window without the mark
        // is tiled. The cookie is tested too, because a property that was not requested would look
        // like a missing mark.
        state.tiledByWindowManager = i3Runs && p.i3Floating && !values32(i3Floating, XCB_ATOM_CARDINAL, 1);
        // The full 32-bit range is mapped to 0 to 1: 0xffffffff is opaque, 0x7fffffff about one
        // half. Without the property the member keeps its default.
        if (auto values = values32(opacity, XCB_ATOM_CARDINAL, 1))
            state.opacity = double(values->front()) / double(0xffffffffu);
        if (auto values = values32(protocols, XCB_ATOM_ATOM))
            state.protocols = std::move(*values);
        // The input value has a meaning only when its flag is set. Otherwise `input` stays absent,
        // and takesFocus() assumes that focus is accepted.
        if (hints && (*hints)->type == XCB_ATOM_WM_HINTS && (*hints)->format == 32) {
            xcb_icccm_wm_hints_t wmHints{};
            if (xcb_icccm_get_wm_hints_from_reply(&wmHints, hints->get()) && (wmHints.flags & XCB_ICCCM_WM_HINT_INPUT))
                state.input = wmHints.input != 0;
        }
        // The partial strut wins when both are there, as it also carries where along the edge the
        // space is reserved. Readers of `strut` can meet 12 or 4 values.
        if (auto values = values32(strutPartial, XCB_ATOM_CARDINAL, 12))
            state.strut = std::move(*values);
        else if (auto values = values32(strut, XCB_ATOM_CARDINAL, 4))
            state.strut = std::move(*values);
        // x and y are signed; a zero size means the panel shows no button.
        if (auto values = values32(iconGeometry, XCB_ATOM_CARDINAL, 4); values && (*values)[2] > 0 && (*values)[3] > 0)
            state.iconGeometry = Rect(double(std::int32_t((*values)[0])), double(std::int32_t((*values)[1])),
                                      double((*values)[2]), double((*values)[3]));
        snapshot.windows.push_back(std::move(state));
    }

    // A dock is mapped by its window manager (never override-redirect), shown, and not listed.
    for (const PendingDock &dock : pendingDocks) {
        // Both replies are taken before anything is tested; a short-circuit between them would
        // leave one queued.
        auto attributes = x.reply(dock.attributes, xcb_get_window_attributes_reply);
        const auto types = values32(x.reply(dock.type, xcb_get_property_reply), XCB_ATOM_ATOM);
        if (attributes && !(*attributes)->override_redirect && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE
            && types && X11WindowTraits::windowType(ewmh, *types) == ewmh._NET_WM_WINDOW_TYPE_DOCK
            && !(listedClients
                 && std::find(listedClients->begin(), listedClients->end(), dock.window) != listedClients->end()))
            rootState.unlistedDocks.push_back(dock.window);
    }
    // Filled for a docks read as well, because isClient() and clientsAndDocks() need both parts.
    // It stays absent when the list could not be read, which differs from a list without live
    // clients.
    if (listedClients && (rootFields & (R::clientList | R::docks)))
        rootState.clients = live->keep(ewmh._NET_CLIENT_LIST);
    if (pendingLists && pendingLists->stacking && (rootFields & R::stacking)) {
        std::vector<xcb_window_t> stacking = live->keep(ewmh._NET_CLIENT_LIST_STACKING);
        // The property lists bottom to top; the server's stacking of the frames has the last word.
        std::reverse(stacking.begin(), stacking.end());
        rootState.stackingFrontToBack = x11StackedAsTheServerShows(x, std::move(stacking));
    }
    // Tells the caller that another read would check more ids. Ids that wait for a list to change
    // don't count, as reading again right away would not get further with them.
    if (live) {
        const auto &lists = x.listedLiveness().lists;
        rootState.listedIdsWaiting = std::ranges::any_of(lists, [](const auto &list) {
            return list.second.waiting == X11Connection::ListedLiveness::Waiting::nextRead;
        });
    }

    if (ownerCookie) {
        const auto owners = ownersFromReply(x, x.reply(*ownerCookie, xcb_res_query_client_ids_reply), windows);
        // The owner is matched by id base, which still fits a running client after one of its
        // windows is gone. A vanished window's owner is therefore cleared.
        for (size_t i = 0; i < owners.size(); ++i)
            snapshot.windows[i].ownerProcess = snapshot.windows[i].exists ? owners[i] : std::nullopt;
    }
    return snapshot;
}

// Asks for the owning processes alone and waits for the answer. The result has one entry per
// window in the given order, each absent when the server lacks the feature or the request fails.
std::vector<std::optional<std::int32_t>> X11StateReader::owners(std::span<const xcb_window_t> windows)
{
    if (!m_extensions.clientProcesses || windows.empty())
        return std::vector<std::optional<std::int32_t>>(windows.size());
    std::vector<xcb_res_client_id_spec_t> specs;
    specs.reserve(windows.size());
    for (const xcb_window_t window : windows)
        specs.push_back({window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
    auto reply = m_connection.reply(xcb_res_query_client_ids(m_connection.xcb(), uint32_t(specs.size()), specs.data()),
                                    xcb_res_query_client_ids_reply);
    return ownersFromReply(m_connection, reply, windows);
}

// The names are handed over in one batch before they are looked up one by one, to avoid a round
// trip for each. A name added to the look-ups belongs in the batch too.
X11Atoms X11Atoms::intern(X11Connection &connection)
{
    connection.prefetchAtoms({"WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_STATE", "WM_TAKE_FOCUS",
                              "_NET_WM_WINDOW_OPACITY", "EDID", "I3_FLOATING_WINDOW"});
    X11Atoms atoms;
    atoms.wmChangeState = connection.atom("WM_CHANGE_STATE");
    atoms.wmDeleteWindow = connection.atom("WM_DELETE_WINDOW");
    atoms.wmState = connection.atom("WM_STATE");
    atoms.wmTakeFocus = connection.atom("WM_TAKE_FOCUS");
    atoms.windowOpacity = connection.atom("_NET_WM_WINDOW_OPACITY");
    atoms.edid = connection.atom("EDID");
    atoms.i3FloatingWindow = connection.atom("I3_FLOATING_WINDOW");
    return atoms;
}

namespace X11Requests {

namespace {

// A pager's request: the window manager treats it as the user's own.
constexpr auto pagerSource = XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER;

// Sends to the root with the substructure masks, which is how ICCCM and EWMH requests reach the
// window manager: it is the client that selected SubstructureRedirect there. The message stays in
// xcb's buffer until something flushes it.
void sendToRoot(X11Connection &connection, const xcb_client_message_event_t &message)
{
    xcb_send_event(connection.xcb(), 0, connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
}

} // namespace

// Asks the window manager to move the window, resize it or both. A part that is absent has no flag
// set, and its zero is ignored. With north-west gravity the position is that of the frame's outer
// corner, while the size is that of the client inside it.
void moveResize(X11Connection &connection, xcb_window_t window, std::optional<Point> position,
                std::optional<Size> clientSize)
{
    uint32_t flags = 0;
    if (position)
        flags |= XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y;
    if (clientSize)
        flags |= XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT;
    // The message carries 32-bit values; negative positions travel as their two's complement.
    const auto x = position ? uint32_t(int32_t(std::lround(position->x))) : 0u;
    // A y of -12.4 rounds to -12 and travels as 0xfffffff4.
    const auto y = position ? uint32_t(int32_t(std::lround(position->y))) : 0u;
    // X allows no zero-sized window, so a width of 0.3 is sent as 1.
    const auto w = clientSize ? uint32_t(std::max(1L, std::lround(clientSize->width))) : 0u;
    const auto h = clientSize ? uint32_t(std::max(1L, std::lround(clientSize->height))) : 0u;
    xcb_ewmh_request_moveresize_window(connection.ewmh(), connection.screenNumber(), window, XCB_GRAVITY_NORTH_WEST,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, xcb_ewmh_moveresize_window_opt_flags_t(flags),
                                       x, y, w, h);
}

// A request the window manager may refuse. Whether it took effect has to be observed, for example
// through sendAndSettle.
void activate(X11Connection &connection, xcb_window_t window)
{
    xcb_ewmh_request_change_active_window(connection.ewmh(), connection.screenNumber(), window, pagerSource,
                                          XCB_CURRENT_TIME, XCB_WINDOW_NONE);
}

// Goes to the window manager, which decides how to close the window; deleteWindow below addresses
// the client directly.
void close(X11Connection &connection, xcb_window_t window)
{
    xcb_ewmh_request_close_window(connection.ewmh(), connection.screenNumber(), window, XCB_CURRENT_TIME, pagerSource);
}

// Uses ICCCM's WM_CHANGE_STATE message, whose first value is the wanted state. The type comes from
// X11Atoms, as this atom is not among the predefined ones.
void iconify(X11Connection &connection, const X11Atoms &atoms, xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atoms.wmChangeState;
    message.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
    sendToRoot(connection, message);
}

// One message can carry two states, so that a pair such as horizontal and vertical maximising
// changes in a single step. The cookie is returned for callers that want to check the request for
// an error.
xcb_void_cookie_t changeState(X11Connection &connection, xcb_window_t window, bool add, xcb_atom_t first,
                              xcb_atom_t second)
{
    return xcb_ewmh_request_change_wm_state(connection.ewmh(), connection.screenNumber(), window,
                                            add ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE, first, second,
                                            pagerSource);
}

void moveToDesktop(X11Connection &connection, xcb_window_t window, std::uint32_t desktop)
{
    xcb_ewmh_request_change_wm_desktop(connection.ewmh(), connection.screenNumber(), window, desktop, pagerSource);
}

void showDesktop(X11Connection &connection, std::uint32_t desktop)
{
    xcb_ewmh_request_change_current_desktop(connection.ewmh(), connection.screenNumber(), desktop, XCB_CURRENT_TIME);
}

// Sent to the window itself with an empty event mask, which delivers it to the client that created
// the window. It is meant for clients that list WM_DELETE_WINDOW in their WM_PROTOCOLS.
void deleteWindow(X11Connection &connection, const X11Atoms &atoms, xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = connection.ewmh()->WM_PROTOCOLS;
    message.data.data32[0] = atoms.wmDeleteWindow;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection.xcb(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
}

} // namespace X11Requests

namespace {

// Whether an event is reason to look again at the awaited state. Structure events count for any
// window, since a change to the frame can matter as much as one to the client; a needless match
// costs one more read. Property changes on the root count when the caller watches it, otherwise
// `root` is none.
bool concerns(const xcb_generic_event_t &event, xcb_window_t window, xcb_window_t root)
{
    switch (x11EventType(event)) {
    case XCB_CONFIGURE_NOTIFY:
        return reinterpret_cast<const xcb_configure_notify_event_t &>(event).window == window;
    case XCB_PROPERTY_NOTIFY: {
        const auto &e = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        return e.window == window || (root != XCB_WINDOW_NONE && e.window == root);
    }
    case XCB_UNMAP_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
        return true;
    default:
        return false;
    }
}

} // namespace

// Selects events, runs `send` and waits. `landed` reads the state: true means reached, false not
// yet, and absent that the window is gone. `configured` can judge a batch of ConfigureNotify
// events alone and spare that read. Running out of time gives `unseen`. Events read here no longer
// reach the usual loop, so `observe` gets each of them.
X11Settled sendAndSettle(X11Connection &x, xcb_window_t window, bool watchRoot, std::chrono::milliseconds timeout,
                         const std::function<void()> &send, const std::function<std::optional<bool>()> &landed,
                         const std::function<void(const xcb_generic_event_t &)> &observe, std::uint32_t keptWindowMask,
                         std::uint32_t keptRootMask,
                         const std::function<std::optional<bool>(const X11Configured &)> &configured)
{
    xcb_connection_t *c = x.xcb();
    // Of the batch being read: the window's last ConfigureNotify from the server and the last the
    // window manager sent, and whether every event about the window was one of them.
    std::optional<X11Configured> lastReal, lastAnnounced;
    bool onlyConfigured = true;
    const auto note = [&](const xcb_generic_event_t &event, bool relevant) {
        if (!relevant)
            return;
        if (x11EventType(event) != XCB_CONFIGURE_NOTIFY
            || reinterpret_cast<const xcb_configure_notify_event_t &>(event).window != window) {
            onlyConfigured = false;
            return;
        }
        // The top bit of the response type marks an event sent by a client through SendEvent.
        const auto &e = reinterpret_cast<const xcb_configure_notify_event_t &>(event);
        // The event places the outer corner of the border, so the border width is added to reach
        // the client area: x 10 with a border of 2 gives 12. An announced position is relative to
        // the root and the server's own to the parent, which is why `configured` is told which one
        // it gets.
        const bool announced = (event.response_type & 0x80) != 0;
        (announced ? lastAnnounced : lastReal) =
            X11Configured{Rect(e.x + e.border_width, e.y + e.border_width, e.width, e.height), announced};
    };
    auto seen = [&](const xcb_generic_event_t &event) {
        if (observe)
            observe(event);
    };
    // Events of earlier waits are stale here.
    while (X11Event event = x.pollEvent())
        seen(*event);
    // Selecting events replaces this connection's whole mask on the window, so the bits the caller
    // wants to keep must be included here and are put back at the end.
    const uint32_t windowMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | keptWindowMask;
    const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | keptRootMask;
    const xcb_window_t root = watchRoot ? x.root() : xcb_window_t(XCB_WINDOW_NONE);
    // This connection's own interest only: other clients keep theirs.
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &windowMask);
    if (watchRoot)
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    // Sent after the events were selected, so that a quick change can't slip by unnoticed.
    send();
    x.flush();
    if (!x.isConnected())
        return X11Settled::connectionLost;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    bool connected = true;
    X11Settled ended = X11Settled::unseen;
    // Whether `landed` holds, or the window went: either ends the wait.
    const auto answered = [&] {
        // An absent answer ends the wait as `gone`, a true one as `landed`; false leaves `ended`
        // untouched.
        const std::optional<bool> done = landed();
        if (done && !*done)
            return false;
        ended = done ? X11Settled::landed : X11Settled::gone;
        return true;
    };
    // A request whose asked state already holds changes nothing, and no event may come of it:
    // it is answered at once. This read comes after the request reached the server; a change the
    // window manager has not made yet does not satisfy `landed`, which compares with what was asked.
    for (bool done = answered(); !done;) {
        // Rounded up, so a remaining 0.4 ms waits 1 ms and does not end the wait too early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        auto event = x.waitForEvent(left);
        // Either the time ran out or the connection broke. In the first case `ended` is still
        // `unseen`.
        if (!event) {
            connected = event.error().kind != X11ErrorKind::connectionLost;
            break;
        }
        // The notes describe one batch, so they start afresh with each.
        lastReal.reset();
        lastAnnounced.reset();
        onlyConfigured = true;
        seen(**event);
        bool relevant = concerns(**event, window, root);
        note(**event, relevant);
        // Takes whatever else has already arrived, so a burst of events costs one read of the
        // state, not one per event.
        while (X11Event more = x.pollQueuedEvent()) {
            seen(*more);
            const bool concerning = concerns(*more, window, root);
            note(*more, concerning);
            relevant = concerning || relevant;
        }
        // Waits on without reading the state. The deadline is fixed, so a stream of unrelated
        // events does not prolong the wait.
        if (!relevant)
            continue;
        // Geometry alone can decide only when the batch brought nothing else: an unmapping or a
        // property change might have altered the state in ways these events don't show.
        if (configured && onlyConfigured) {
            // The window manager's word that it landed ends the wait; else the server's own
            // event may tell that it has not yet.
            if (lastAnnounced && configured(*lastAnnounced) == std::optional(true)) {
                ended = X11Settled::landed;
                break;
            }
            // A definite no skips the read and waits for the next event. An answer of yes, or
            // none, goes on to `landed` for confirmation.
            if (lastReal && configured(*lastReal) == std::optional(false))
                continue;
        }
        done = answered();
    }
    // Reached however the loop ended, so the caller's own masks are back in place after a timeout
    // as well.
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &keptWindowMask);
    if (watchRoot)
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &keptRootMask);
    x.flush();
    return connected && x.isConnected() ? ended : X11Settled::connectionLost;
}

// Predicts the client size a window manager following the ICCCM size hints would grant. Width and
// height are fitted separately, and the result is at least 1 by 1.
Size constrainedClientSize(Size size, const std::optional<xcb_size_hints_t> &hints)
{
    auto fit = [](double value, bool hasMin, double minimum, bool hasMax, double maximum, bool hasBase, double base,
                  double increment) {
        // The minimum falls back to the base size when no minimum is given, and to 1 when neither
        // is.
        const double floor = hasMin ? minimum : (hasBase ? base : 1);
        // A maximum below the floor contradicts it and is ignored. The floor is applied after the
        // maximum.
        if (hasMax && maximum >= floor)
            value = std::min(value, maximum);
        value = std::max(value, floor);
        if (increment > 1) {
            // Steps are counted from the base size, else from the minimum, else from 0.
            const double start = hasBase ? base : (hasMin ? minimum : 0);
            // Rounds down to whole steps: with base 4 and increment 10, a width of 107 holds 10
            // steps and becomes 104.
            value = start + std::floor((value - start) / increment) * increment;
            // Rounding down can fall below the floor. With base 4, minimum 20 and increment 10, a
            // width of 20 becomes 14 and is raised by one step to 24.
            if (value < floor)
                value += increment;
        }
        return std::max(1.0, value);
    };
    // Rounded to whole pixels first, so that a fraction just under a step does not lose the whole
    // step.
    size.width = std::round(size.width);
    size.height = std::round(size.height);
    if (!hints)
        return {std::max(1.0, size.width), std::max(1.0, size.height)};
    const xcb_size_hints_t &h = *hints;
    const bool hasMin = h.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE;
    const bool hasMax = h.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE;
    const bool hasBase = h.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE;
    const bool hasIncrement = h.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC;
    // A maximum of 0 or less is treated as not given, and a missing increment as 0, which turns
    // the stepping off.
    return {fit(size.width, hasMin, h.min_width, hasMax && h.max_width > 0, h.max_width, hasBase, h.base_width,
                hasIncrement ? h.width_inc : 0),
            fit(size.height, hasMin, h.min_height, hasMax && h.max_height > 0, h.max_height, hasBase, h.base_height,
                hasIncrement ? h.height_inc : 0)};
}

} // namespace Vorazar
