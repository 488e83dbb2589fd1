/*
 * Keeps a tree of layers, each with model properties and keyed animations, and works out how a
 * layer looks at a given media time. A new animation waits until commitTree() starts it; from then
 * on presentation() applies it to a copy of the model, and advanceTree() collects the delegates of
 * animations that are over. A layer owns its sublayers and its mask and points back to its parent
 * and host. Delegates are moved out of the animations before they are called, because they may
 * call back into the layer.
 */
#include "Core/Overlays/Layer.h"

#include "Core/Overlays/LayerHost.h"

#include <algorithm>

namespace Vorazar {

namespace {

// Accepts only a value that holds exactly the field's type; with another type the field keeps its
// value and the result is false.
template <typename T>
bool assign(T &field, const LayerValue &value)
{
    if (const T *v = std::get_if<T>(&value)) {
        field = *v;
        return true;
    }
    return false;
}

// Runs over the caller's own list, so a delegate may add or remove animations without disturbing
// the loop. Empty delegates are skipped.
void call(std::vector<std::pair<LayerAnimation::Delegate, bool>> &calls)
{
    for (auto &[delegate, finished] : calls)
        if (delegate)
            delegate(finished);
    calls.clear();
}

// Changes properties in place. A basic animation is given the value left by those applied before
// it; a group sets nothing itself and only passes time down to its children.
void apply(const LayerAnimation &animation, double localTime, double parentDuration, LayerProperties &properties)
{
    if (animation.kind == LayerAnimation::Kind::basic) {
        if (auto value = animation.valueAt(localTime, properties.value(animation.keyPath), parentDuration))
            properties.setValue(animation.keyPath, *value);
        return;
    }
    const auto phase = animation.phase(localTime, parentDuration);
    if (!phase)
        return;
    // Children run on the group's time; a group's curve eases that time.
    double inner = phase->time;
    // The curve works on a fraction, which is scaled back to time. With a duration of 2 and a time
    // of 0.5 it is asked for 0.25; if it answers 0.1, the children run at 0.2, each less its own
    // begin time.
    if (animation.timingFunction)
        inner = animation.timingFunction->progress(phase->time / phase->duration) * phase->duration;
    for (const LayerAnimation &child : animation.animations)
        apply(child, inner - child.timing.beginTime, phase->duration, properties);
}

} // namespace

// position is where the anchor point lies in the parent, so the origin is found by stepping back
// from it. Position (100, 50), anchor (0.5, 0.5) and size 40 by 20 give the origin (80, 40). The
// origin of bounds plays no part.
Rect LayerProperties::frame() const
{
    return {position.x - anchorPoint.x * bounds.size.width, position.y - anchorPoint.y * bounds.size.height,
            bounds.size.width, bounds.size.height};
}

// The inverse of frame(): it changes the size and position and keeps the anchor point and the
// origin of bounds.
void LayerProperties::setFrame(Rect frame)
{
    bounds.size = {frame.width(), frame.height()};
    position = {frame.minX() + anchorPoint.x * frame.width(), frame.minY() + anchorPoint.y * frame.height()};
}

LayerValue LayerProperties::value(const QString &keyPath) const
{
    if (keyPath == u"position")
        return position;
    if (keyPath == u"bounds")
        return bounds;
    if (keyPath == u"anchorPoint")
        return anchorPoint;
    if (keyPath == u"opacity")
        return opacity;
    // An unset path reads as a default LayerPath, so an animation of this key still gets a path to
    // start from.
    if (keyPath == u"path")
        return path ? LayerValue(*path) : LayerValue(LayerPath());
    if (keyPath == u"shadowOpacity")
        return shadowOpacity;
    if (keyPath == u"shadowRadius")
        return shadowRadius;
    if (keyPath == u"shadowOffset")
        return shadowOffset;
    if (keyPath == u"shadowPath")
        return shadowPath ? LayerValue(*shadowPath) : LayerValue(LayerPath());
    return {};
}

bool LayerProperties::setValue(const QString &keyPath, const LayerValue &value)
{
    if (keyPath == u"position")
        return assign(position, value);
    if (keyPath == u"bounds")
        return assign(bounds, value);
    if (keyPath == u"anchorPoint")
        return assign(anchorPoint, value);
    if (keyPath == u"opacity")
        return assign(opacity, value);
    if (keyPath == u"shadowOpacity")
        return assign(shadowOpacity, value);
    if (keyPath == u"shadowRadius")
        return assign(shadowRadius, value);
    if (keyPath == u"shadowOffset")
        return assign(shadowOffset, value);
    // The path fields are optional, so assign() does not fit them. A LayerPath always leaves the
    // field set, even when the path is empty.
    if (keyPath == u"path" || keyPath == u"shadowPath") {
        const LayerPath *p = std::get_if<LayerPath>(&value);
        if (!p)
            return false;
        (keyPath == u"path" ? path : shadowPath) = *p;
        return true;
    }
    return false;
}

Layer::Layer() = default;

// Animations still held report false. Sublayers and the mask are destroyed after this body, so
// their delegates are called after this layer's own.
Layer::~Layer()
{
    std::vector<std::pair<LayerAnimation::Delegate, bool>> calls;
    for (Running &r : m_animations)
        calls.emplace_back(std::move(r.animation.delegate), false);
    m_animations.clear();
    call(calls);
}

void Layer::changed()
{
    if (m_host)
        m_host->layerChanged();
}

// Hands the host to the whole subtree. Losing the host also clears m_committed, so presentation()
// gives nothing until the next commitTree().
void Layer::attach(LayerHost *host)
{
    m_host = host;
    if (!host)
        m_committed = false;
    for (auto &sublayer : m_sublayers)
        sublayer->attach(host);
    if (m_mask)
        m_mask->attach(host);
}

Layer *Layer::addSublayer(std::unique_ptr<Layer> layer) { return insertSublayer(std::move(layer), m_sublayers.size()); }

Layer *Layer::insertSublayer(std::unique_ptr<Layer> layer, std::size_t index)
{
    if (!layer)
        return nullptr;
    if (layer->m_superlayer)
        layer = layer->removeFromSuperlayer();
    layer->m_superlayer = this;
    layer->attach(m_host);
    // An index past the end is clamped: 9 with three sublayers appends.
    const auto at = m_sublayers.begin() + std::ptrdiff_t(std::min(index, m_sublayers.size()));
    Layer *inserted = m_sublayers.insert(at, std::move(layer))->get();
    changed();
    return inserted;
}

std::unique_ptr<Layer> Layer::removeFromSuperlayer()
{
    Layer *parent = m_superlayer;
    if (!parent)
        return nullptr;
    std::unique_ptr<Layer> self;
    if (parent->m_mask.get() == this) {
        self = std::move(parent->m_mask);
    } else {
        // A layer with a parent is either its mask or among its sublayers, so with the mask ruled
        // out the search must succeed.
        auto it = std::find_if(parent->m_sublayers.begin(), parent->m_sublayers.end(),
                               [this](const auto &l) { return l.get() == this; });
        self = std::move(*it);
        parent->m_sublayers.erase(it);
    }
    // Unlinked before stopAll(), so the delegates it calls see a tree without this layer.
    m_superlayer = nullptr;
    stopAll(false);
    attach(nullptr);
    parent->changed();
    return self;
}

// The old mask is destroyed here, after its animations have reported false. Passing null just
// removes it.
void Layer::setMask(std::unique_ptr<Layer> mask)
{
    if (m_mask)
        m_mask->removeFromSuperlayer();
    if (mask) {
        if (mask->m_superlayer)
            mask = mask->removeFromSuperlayer();
        mask->m_superlayer = this;
        mask->attach(m_host);
    }
    m_mask = std::move(mask);
    changed();
}

// Gathers the delegates of the whole subtree before calling the first, because a delegate that
// changes the tree could leave dangling pointers on the stack.
void Layer::stopAll(bool finished)
{
    std::vector<std::pair<LayerAnimation::Delegate, bool>> calls;
    std::vector<Layer *> stack{this};
    while (!stack.empty()) {
        Layer *layer = stack.back();
        stack.pop_back();
        for (Running &r : layer->m_animations)
            calls.emplace_back(std::move(r.animation.delegate), finished);
        layer->m_animations.clear();
        for (auto &s : layer->m_sublayers)
            stack.push_back(s.get());
        if (layer->m_mask)
            stack.push_back(layer->m_mask.get());
    }
    call(calls);
}

// A key is held once: the old animation is removed and its delegate gets false after the new one
// is in place. The new one goes to the end of the list, so it is applied last.
void Layer::addAnimation(LayerAnimation animation, const QString &key)
{
    std::vector<std::pair<LayerAnimation::Delegate, bool>> calls;
    auto it = std::find_if(m_animations.begin(), m_animations.end(), [&](const Running &r) { return r.key == key; });
    if (it != m_animations.end()) {
        calls.emplace_back(std::move(it->animation.delegate), false);
        m_animations.erase(it);
    }
    m_animations.push_back({key, std::move(animation), false});
    changed();
    call(calls);
}

// The pointer leads into the list and must not be kept across a change to the animations.
const LayerAnimation *Layer::animation(const QString &key) const
{
    auto it = std::find_if(m_animations.begin(), m_animations.end(), [&](const Running &r) { return r.key == key; });
    return it == m_animations.end() ? nullptr : &it->animation;
}

QList<QString> Layer::animationKeys() const
{
    QList<QString> keys;
    for (const Running &r : m_animations)
        keys.append(r.key);
    return keys;
}

void Layer::removeAnimation(const QString &key)
{
    auto it = std::find_if(m_animations.begin(), m_animations.end(), [&](const Running &r) { return r.key == key; });
    if (it == m_animations.end())
        return;
    auto delegate = std::move(it->animation.delegate);
    m_animations.erase(it);
    changed();
    if (delegate)
        delegate(false);
}

void Layer::removeAllAnimations()
{
    std::vector<std::pair<LayerAnimation::Delegate, bool>> calls;
    for (Running &r : m_animations)
        calls.emplace_back(std::move(r.animation.delegate), false);
    // Tested before the list is cleared, since afterwards it would always be empty.
    if (!m_animations.empty())
        changed();
    m_animations.clear();
    call(calls);
}

std::optional<LayerProperties> Layer::presentation(double mediaTime) const
{
    if (!m_committed)
        return std::nullopt;
    LayerProperties properties = m_model;
    // List order matters: of two animations on one key path, the later builds on the earlier one's
    // result. One begun at 10 and asked for at 10.25 has a local time of 0.25.
    for (const Running &r : m_animations)
        if (r.started)
            apply(r.animation, mediaTime - r.animation.timing.beginTime, 0, properties);
    return properties;
}

// Looks at this layer alone, and counts an animation held past its end as well.
bool Layer::hasRunningAnimations() const
{
    return std::any_of(m_animations.begin(), m_animations.end(), [](const Running &r) { return r.started; });
}

void Layer::commitTree(double mediaTime)
{
    m_committed = true;
    for (Running &r : m_animations) {
        if (r.started)
            continue;
        r.started = true;
        // A begin time of 0 means not yet set and becomes the commit time, so animations committed
        // together start together. Another value, say 12.5, is kept.
        if (r.animation.timing.beginTime == 0)
            r.animation.timing.beginTime = mediaTime;
    }
    for (auto &s : m_sublayers)
        s->commitTree(mediaTime);
    if (m_mask)
        m_mask->commitTree(mediaTime);
}

// Returns whether an animation in the subtree is not over yet. Delegates are only collected, for
// the caller to run once the walk is done.
bool Layer::advanceTree(double mediaTime, std::vector<std::pair<LayerAnimation::Delegate, bool>> &calls)
{
    bool running = false;
    for (auto it = m_animations.begin(); it != m_animations.end();) {
        LayerAnimation &a = it->animation;
        if (!it->isOver(mediaTime)) {
            running = true;
            ++it;
            continue;
        }
        if (a.delegate)
            calls.emplace_back(std::move(a.delegate), true);
        // Moving from a delegate need not leave it empty; without this a held animation could
        // report its end again on the next pass.
        a.delegate = nullptr;
        if (a.isRemovedOnCompletion)
            it = m_animations.erase(it);
        else
            ++it; // held at its end; its delegate has had its call
    }
    // The call stands left of the || so that every sublayer advances even when running is already
    // true.
    for (auto &s : m_sublayers)
        running = s->advanceTree(mediaTime, calls) || running;
    if (m_mask)
        running = m_mask->advanceTree(mediaTime, calls) || running;
    return running;
}

// An animation that is over still counts while it has its delegate, since advanceTree() must pass
// once more to collect it. One held at its end without a delegate does not.
bool Layer::awaitsRefresh(double mediaTime) const
{
    for (const Running &r : m_animations)
        if (!r.isOver(mediaTime) || r.animation.delegate)
            return true;
    for (const auto &s : m_sublayers)
        if (s->awaitsRefresh(mediaTime))
            return true;
    return m_mask && m_mask->awaitsRefresh(mediaTime);
}

} // namespace Vorazar
