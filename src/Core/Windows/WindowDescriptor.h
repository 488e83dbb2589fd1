#pragma once

#include "Platform/AXValue.h"
#include "Shared/Geometry.h"

#include <QImage>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

// One manageable window as the switcher, the previews and the inventory pass it around: what
// accessibility says (element, title, frame, minimized), what the window server says (number,
// Space) and who owns it. Only the last five fields change after it is built. It has no
// equality of its own: users compare `id`.
struct WindowDescriptor {
    // Unique within a listing; stable while the window keeps its number (see identifier()).
    QString id;
    std::int32_t processIdentifier = 0;
    QString appName; // "Application" when the owner has no name
    std::optional<QString> bundleIdentifier;
    QString title; // may be empty
    QImage icon; // null: none
    Rect frame; // accessibility space, points
    bool isMinimized = false; // always false on another Space
    std::optional<Platform::AXElement> element; // absent on another Space
    std::optional<std::uint32_t> windowID;

    std::optional<std::uint32_t> appExposeCaptureWindowID;
    std::optional<QSet<std::uint32_t>> appExposeMatchGroupWindowIDs;
    bool appExposeMatchGroupCanRepresent = true;
    bool isOnOtherSpace = false;
    std::optional<QString> spaceName;

    // The title, or "Untitled Window" when it is empty (a blank title is shown as it is).
    QString displayTitle() const;
    // The workspace's name, or "Other workspace".
    QString spaceBadgeLabel() const;
    bool canClose() const { return element.has_value(); }
    // "App, Title", with ", on <workspace>" (or ", on another workspace") for a window on another workspace.
    QString accessibilityLabel() const;

    // "<pid>-<window number>".
    static QString identifier(std::int32_t processIdentifier, std::uint32_t windowNumber);
    // For a window without a number: "<pid>-<index in its application's list>-<minX>-<minY>",
    // the coordinates truncated toward zero.
    static QString identifier(std::int32_t processIdentifier, qsizetype index, const Rect &frame);
};

} // namespace Vorazar
