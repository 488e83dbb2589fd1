/*
 * Writes the move of a layer between two frames as an animation group, and turns such a group back
 * into a pose. group() splits each frame into a centre and a size; pose() checks the shape
 * strictly and joins the two again, so it refuses what a pose could not express. supportsClock()
 * answers a separate question: whether the layer and its superlayers leave that pose true on
 * screen.
 */
#include "Core/Overlays/WindowAnimationMotion.h"

#include "Core/Overlays/Layer.h"

#include <cmath>

namespace Vorazar::WindowAnimationMotion {

namespace {

bool hasDefaultPlayback(const LayerAnimation &animation)
{
    const LayerMediaTiming &t = animation.timing;
    return t.speed == 1 && t.timeOffset == 0 && t.repeatCount == 0 && t.repeatDuration == 0 && !t.autoreverses
        && t.fillMode == LayerFillMode::removed;
}

// The pose takes its duration, begin time and curve from the group alone. A child may therefore
// leave its duration at 0 or repeat the group's, but one with its own start or curve would move
// differently from the pose and is refused.
bool isSupportedChild(const LayerAnimation &child, double groupDuration)
{
    return child.kind == LayerAnimation::Kind::basic && hasDefaultPlayback(child) && child.timing.beginTime == 0
        && (child.timing.duration == 0 || child.timing.duration == groupDuration) && !child.timingFunction
        && !child.isAdditive && !child.isCumulative && std::holds_alternative<std::monostate>(child.byValue)
        && child.valueFunction.isEmpty();
}

const LayerAnimation *firstChild(const LayerAnimation &group, const QString &keyPath)
{
    for (const LayerAnimation &child : group.animations) {
        if (child.keyPath == keyPath)
            return &child;
    }
    return nullptr;
}

// A missing curve counts as linear, with control points (0, 0) and (1, 1). A coordinate outside 0
// to 1 or not finite gives none, so a curve with y2 = 1.2 is refused, not clamped.
std::optional<WindowProxyMotionPose::Curve> curve(const std::optional<WindowProxyMotionPose::Curve> &timing)
{
    if (!timing)
        return WindowProxyMotionPose::Curve{0, 0, 1, 1};
    for (const double value : {timing->x1, timing->y1, timing->x2, timing->y2}) {
        if (!std::isfinite(value) || value < 0 || value > 1)
            return std::nullopt;
    }
    return *timing;
}

Point centre(const Rect &frame) { return {frame.midX(), frame.midY()}; }

} // namespace

LayerAnimation group(const Rect &start, const Rect &target, double duration, double beginTime,
                     const WindowProxyMotionPose::Curve &timing)
{
    LayerAnimation motion = LayerAnimation::group(
        {LayerAnimation::basic(QStringLiteral("position"), centre(start), centre(target)),
         LayerAnimation::basic(QStringLiteral("bounds"), Rect(0, 0, start.width(), start.height()),
                               Rect(0, 0, target.width(), target.height()))},
        duration);
    motion.timing.beginTime = beginTime;
    motion.timingFunction = timing;
    return motion;
}

std::optional<WindowProxyMotionPose> pose(const LayerAnimation &group, WindowProxyMotionPose::Owner owner)
{
    // With exactly two children, finding both key paths below means one of each, leaving no room
    // for a duplicate or a third animation.
    if (group.kind != LayerAnimation::Kind::group || !hasDefaultPlayback(group) || !group.isRemovedOnCompletion
        || group.animations.size() != 2)
        return std::nullopt;
    const LayerAnimation *position = firstChild(group, QStringLiteral("position"));
    const LayerAnimation *bounds = firstChild(group, QStringLiteral("bounds"));
    if (!position || !bounds || !isSupportedChild(*position, group.timing.duration)
        || !isSupportedChild(*bounds, group.timing.duration))
        return std::nullopt;
    // get_if gives null when the value is of another type or unset, so the check below covers both
    // cases.
    const Point *fromPoint = std::get_if<Point>(&position->fromValue);
    const Point *toPoint = std::get_if<Point>(&position->toValue);
    const Rect *fromBounds = std::get_if<Rect>(&bounds->fromValue);
    const Rect *toBounds = std::get_if<Rect>(&bounds->toValue);
    if (!fromPoint || !toPoint || !fromBounds || !toBounds || fromBounds->origin != Point{}
        || toBounds->origin != Point{})
        return std::nullopt;
    const auto timing = curve(group.timingFunction);
    if (!timing)
        return std::nullopt;
    // Undoes the split made by group(): centre (150, 100) with size 100 by 40 gives the rectangle
    // at (100, 80).
    const auto around = [](Point p, const Rect &b) {
        return Rect(p.x - b.size.width / 2, p.y - b.size.height / 2, b.size.width, b.size.height);
    };
    return WindowProxyMotionPose::make(owner, around(*fromPoint, *fromBounds), around(*toPoint, *toBounds),
                                       group.timing.beginTime, group.timing.duration, *timing);
}

bool supportsClock(const Layer &layer, const QString &motionKey)
{
    const LayerProperties &own = layer.model();
    // With another anchor point the position would not be the centre that pose() takes it for.
    if (own.anchorPoint != Point{0.5, 0.5} || own.bounds.origin != Point{0, 0})
        return false;
    // Layers carry no timing of their own here: their clock is the media clock.
    for (const Layer *current = &layer; current; current = current->superlayer()) {
        const LayerProperties &model = current->model();
        if (!model.transform.isIdentity() || !model.sublayerTransform.isIdentity() || model.isGeometryFlipped)
            return false;
        // The motion key is skipped on the layer itself only. On a superlayer the same key is
        // checked like the others, since a motion there would carry this layer along.
        for (const QString &key : current->animationKeys()) {
            if (current == &layer && key == motionKey)
                continue;
            const LayerAnimation *animation = current->animation(key);
            if (!animation || animation->kind != LayerAnimation::Kind::basic
                || animation->keyPath != QStringLiteral("opacity"))
                return false;
        }
    }
    return true;
}

} // namespace Vorazar::WindowAnimationMotion
