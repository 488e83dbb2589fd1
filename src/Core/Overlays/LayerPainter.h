#pragma once

#include "Core/Overlays/Layer.h"

#include <QRegion>

#include <optional>
#include <unordered_map>

class QPainter;

namespace Vorazar {

class LayerPaintCache;

// Paints a layer tree's presentation with QPainter onto a stage whose layer space is y-up
// (origin at the bottom left) and whose painter space is y-down. Pure: no clock, no state
// beyond the areas last painted.
class LayerPainter {
public:
    // Paints the presentation at the media time into a stage of the height: everything the
    // painter's clip lets through, or only the area (painter space) when one is given. With a
    // cache, rectangular shadows are nine-sliced from pictures kept there.
    static void paint(QPainter &painter, const Layer &root, double mediaTime, double stageHeight,
                      LayerPaintCache *cache = nullptr, const QRegion &area = {});

    // Where the presentation paints opaquely enough for a display that cannot blend (painter
    // space): the areas of layers with contents, or with a background of alpha one half or more,
    // shown at an opacity (their superlayers' with theirs) of one half or more. Shadows and faint
    // fills count for nothing.
    static QRegion opaqueArea(const Layer &root, double mediaTime, double stageHeight);

    // The stage areas (painter space) that changed since the last call: the old and new area
    // of every layer that moved or changed, its sublayers with it. Everything on the first call.
    QRegion changedArea(const Layer &root, double mediaTime, double stageHeight);

private:
    struct Entry {
        QRect area;
        std::optional<QRegion> region; // a mask's, when it is rectangles
        LayerProperties shown;
        bool seen = false;
    };
    std::unordered_map<const Layer *, Entry> m_last;
    bool m_first = true;
};

} // namespace Vorazar
