#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Features/Shortcuts/ShortcutCommand.h"
#include "Shared/Published.h"
#include "Shared/Signal.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

// The state behind an overlay of window cards (the switcher, the Dock previews, the App Exposé
// companion, the settings example, the onboarding's practice switcher): the listed windows, the
// selection, each card's thumbnail and which thumbnails are still being captured. It captures
// nothing; it keeps the list, the selection and the images consistent. Every assignment of a
// property publishes (objectWillChange first). Main thread only.
class WindowListOverlayModel {
public:
    using Thumbnails = QHash<QString, QImage>;

    WindowListOverlayModel();
    WindowListOverlayModel(const WindowListOverlayModel &) = delete;
    WindowListOverlayModel &operator=(const WindowListOverlayModel &) = delete;

    // Sent before every change of any property below.
    Signal<> objectWillChange;

    Published<CommandShortcuts> switcherShortcuts;
    Published<QList<WindowDescriptor>> windows;
    // May lie outside `windows` (nothing selected then); only the operations keep it in range.
    Published<std::int64_t> selectionIndex;
    Published<Thumbnails> thumbnails;
    Published<QSet<QString>> thumbnailLoadingIDs;
    // Increased by keyboard-style moves of the selection; wraps at the largest value.
    Published<std::int64_t> selectionScrollRequest;

    std::optional<WindowDescriptor> selectedWindow() const;

    // Ids of the given windows that have a window number and no thumbnail.
    QSet<QString> identifiersAwaitingThumbnails(const QList<WindowDescriptor> &requested) const;
    // Empties the list, the selection and the images; the shortcuts and the scroll counter stay.
    void resetPresentation();
    // Keeps the thumbnails of `keepingIDs`, merges `cached` over them (cached wins) and marks
    // every requested window still without an image as loading.
    void installCachedThumbnails(const QSet<QString> &keepingIDs, const Thumbnails &cached,
                                 const QList<WindowDescriptor> &requested);
    // Installs finished captures of requested windows that are still listed as the same window
    // (same process and window number) and clears their loading marks; stale results change
    // nothing.
    void applyThumbnails(const Thumbnails &images, const QList<WindowDescriptor> &requested);

    // Moves the selection with wrap-around and asks the views to scroll; nothing on an empty list.
    void selectOffset(std::int64_t offset);
    // The card with that 1-based number, when listed; asks the views to scroll.
    void selectNumber(std::int64_t number);
    // The first card of that window (pointer hover and clicks); no scroll request.
    void selectID(const QString &id);
    // Removes a closed window with its thumbnail and mark; the selection stays on a sensible
    // card. False when no window has that id.
    bool remove(QString id);

private:
    void requestScroll();
};

} // namespace Vorazar
