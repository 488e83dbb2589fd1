/*
 * Keeps the card list, selection, thumbnails and loading marks of a window overlay in step with
 * each other. The state lives in published properties that share one change signal, so a
 * collection is altered on a copy and assigned back rather than edited in place. Cached images are
 * installed first and the gaps marked as loading; finished captures arrive later and are checked
 * against the list as it is by then. The selection is an index, not an id, so removing a card has
 * to shift it.
 */
#include "Core/Previews/WindowListOverlayModel.h"

namespace Vorazar {

WindowListOverlayModel::WindowListOverlayModel()
    : switcherShortcuts(defaultCommandShortcuts(), &objectWillChange)
    , windows({}, &objectWillChange)
    , selectionIndex(0, &objectWillChange)
    , thumbnails({}, &objectWillChange)
    , thumbnailLoadingIDs({}, &objectWillChange)
    , selectionScrollRequest(0, &objectWillChange)
{
}

std::optional<WindowDescriptor> WindowListOverlayModel::selectedWindow() const
{
    const auto &list = windows.value();
    const auto index = selectionIndex.value();
    // The index is published separately from the list and can briefly point past its end, for
    // instance while resetPresentation has emptied the list but not yet reset the index.
    if (index < 0 || index >= list.size())
        return std::nullopt;
    return list.at(index);
}

QSet<QString> WindowListOverlayModel::identifiersAwaitingThumbnails(const QList<WindowDescriptor> &requested) const
{
    QSet<QString> ids;
    for (const auto &window : requested)
        if (window.windowID && !thumbnails.value().contains(window.id))
            ids.insert(window.id);
    return ids;
}

void WindowListOverlayModel::resetPresentation()
{
    windows.set({});
    selectionIndex = 0;
    thumbnails.set({});
    thumbnailLoadingIDs.set({});
}

void WindowListOverlayModel::installCachedThumbnails(const QSet<QString> &keepingIDs, const Thumbnails &cached,
                                                     const QList<WindowDescriptor> &requested)
{
    Thumbnails kept;
    for (auto it = thumbnails.value().cbegin(); it != thumbnails.value().cend(); ++it)
        if (keepingIDs.contains(it.key()))
            kept.insert(it.key(), it.value());
    for (auto it = cached.cbegin(); it != cached.cend(); ++it)
        kept.insert(it.key(), it.value());
    // Must be assigned before the marks are computed, because identifiersAwaitingThumbnails reads
    // the thumbnails property. The new marks replace the old set, so windows outside the request
    // lose theirs.
    thumbnails = std::move(kept);
    thumbnailLoadingIDs = identifiersAwaitingThumbnails(requested);
}

void WindowListOverlayModel::applyThumbnails(const Thumbnails &images, const QList<WindowDescriptor> &requested)
{
    QHash<QString, qsizetype> listed; // the later of two descriptors with one id wins
    const auto &list = windows.value();
    for (qsizetype i = 0; i < list.size(); ++i)
        listed.insert(list.at(i).id, i);

    for (const auto &request : requested) {
        const auto found = listed.constFind(request.id);
        if (found == listed.cend())
            continue;
        const auto &current = windows.value().at(found.value());
        if (current.processIdentifier != request.processIdentifier || current.windowID != request.windowID)
            continue; // stale: the id now names another window; its mark stays
        if (const auto image = images.constFind(request.id); image != images.cend()) {
            auto updated = thumbnails.value();
            updated.insert(request.id, image.value());
            thumbnails = std::move(updated);
        }
        // Reached even when no image came back for the request, so a capture without a result also
        // stops showing as loading.
        if (thumbnailLoadingIDs.value().contains(request.id)) {
            auto marks = thumbnailLoadingIDs.value();
            marks.remove(request.id);
            thumbnailLoadingIDs = std::move(marks);
        }
    }
}

void WindowListOverlayModel::selectOffset(std::int64_t offset)
{
    const auto n = static_cast<std::int64_t>(windows.value().size());
    if (n == 0)
        return;
    // Truncating remainders, as written, in a width where an out-of-range index cannot overflow.
    const __int128 step = offset % n;
    // Adding n lifts a negative sum back into range: with 5 windows, index 1 and offset -8, the
    // step is -3 and 1 - 3 + 5 gives index 3.
    const auto next = (static_cast<__int128>(selectionIndex.value()) + step + n) % n;
    selectionIndex = static_cast<std::int64_t>(next);
    requestScroll();
}

void WindowListOverlayModel::selectNumber(std::int64_t number)
{
    if (number < 1 || number > windows.value().size())
        return;
    selectionIndex = number - 1;
    requestScroll();
}

void WindowListOverlayModel::selectID(const QString &id)
{
    const auto &list = windows.value();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id) {
            selectionIndex = i;
            return;
        }
    }
}

// The id is taken by value so that it stays valid when a caller passes the one stored in the list,
// which is replaced before the id is last used.
bool WindowListOverlayModel::remove(QString id)
{
    const auto &list = windows.value();
    qsizetype removed = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id) {
            removed = i;
            break;
        }
    }
    if (removed < 0)
        return false;

    auto shorter = list;
    shorter.removeAt(removed);
    windows = std::move(shorter);
    auto images = thumbnails.value();
    images.remove(id);
    thumbnails = std::move(images);
    auto marks = thumbnailLoadingIDs.value();
    marks.remove(id);
    thumbnailLoadingIDs = std::move(marks);

    // Removing a card before the selection moves the index down by one, so the same window stays
    // selected. Removing the selected card selects its successor, or the new last card: with 5
    // cards and index 4 removed, min(4, 3) gives 3.
    const auto count = static_cast<std::int64_t>(windows.value().size());
    if (count == 0)
        selectionIndex = 0;
    else if (removed < selectionIndex.value())
        selectionIndex = selectionIndex.value() - 1;
    else
        selectionIndex = std::min(selectionIndex.value(), count - 1);
    return true;
}

// A counter rather than a flag, so that choosing the card already selected still changes a value
// observers can react to.
void WindowListOverlayModel::requestScroll()
{
    // Wraps to the smallest value instead of overflowing.
    selectionScrollRequest = static_cast<std::int64_t>(static_cast<std::uint64_t>(selectionScrollRequest.value()) + 1);
}

} // namespace Vorazar
