/*
 * Decides which cards have a certain enough window to be captured, and which captures still fit
 * after the card list changed. Each window is reduced to an identity; requests taken from one list
 * stay valid only while the same identity occurs in the other.
 */
#include "Features/AppExpose/AppExposeThumbnailPolicy.h"

#include "Core/Windows/WindowDescriptor.h"

namespace Vorazar::AppExposeThumbnailPolicy {

namespace {

Identity appExposeIdentity(const WindowDescriptor &window)
{
    // The order must follow the members of Identity: the two window numbers share a type, so
    // swapping them would still compile.
    return {window.id, window.processIdentifier, window.windowID, window.appExposeCaptureWindowID,
            window.appExposeMatchGroupWindowIDs};
}

} // namespace

QList<Identity> fingerprint(const QList<WindowDescriptor> &windows)
{
    QList<Identity> identities;
    identities.reserve(windows.size());
    for (const auto &window : windows)
        identities << appExposeIdentity(window);
    return identities;
}

QList<WindowDescriptor> captureRequests(const QList<WindowDescriptor> &windows)
{
    QList<WindowDescriptor> requests;
    for (const auto &window : windows) {
        const auto &capture = window.appExposeCaptureWindowID;
        // Window 7 with capture number 7 and group {7} passes; group {7, 9} leaves two possible
        // windows and is refused.
        if (capture && window.windowID == capture && window.appExposeMatchGroupWindowIDs
            && *window.appExposeMatchGroupWindowIDs == QSet<std::uint32_t>{*capture})
            requests << window;
    }
    return requests;
}

QList<WindowDescriptor> currentCaptureRequests(const QList<WindowDescriptor> &from, const QList<WindowDescriptor> &in)
{
    const auto current = fingerprint(in);
    QList<WindowDescriptor> requests;
    for (const auto &window : captureRequests(from))
        if (current.contains(appExposeIdentity(window)))
            requests << window;
    return requests;
}

QSet<QString> retainedThumbnailIDs(const QList<WindowDescriptor> &from, const QList<WindowDescriptor> &in)
{
    QSet<QString> ids;
    // A window that keeps its id but changes its number or match group is not retained.
    for (const auto &window : currentCaptureRequests(from, in))
        ids.insert(window.id);
    return ids;
}

} // namespace Vorazar::AppExposeThumbnailPolicy
