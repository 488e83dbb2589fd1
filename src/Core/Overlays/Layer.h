#pragma once

#include "Core/Overlays/LayerAnimation.h"
#include "Core/Overlays/LayerPath.h"
#include "Shared/Geometry.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>
#include <utility>

namespace Vorazar {

class LayerHost;

enum class LayerContentsGravity { resize, center, resizeAspect, resizeAspectFill, top, bottom, left, right };

// Everything a layer shows, as a value: the model, or its presentation at a media time.
struct LayerProperties {
    Rect bounds{0, 0, 0, 0};
    Point position;
    Point anchorPoint{0.5, 0.5};
    QImage contents;
    double contentsScale = 1;
    LayerContentsGravity contentsGravity = LayerContentsGravity::resize;
    Rect contentsCenter{0, 0, 1, 1}; // unit rectangle: the stretched middle of a nine-slice
    QColor backgroundColor = Qt::transparent;
    double opacity = 1;
    QTransform transform;
    QTransform sublayerTransform;
    bool isGeometryFlipped = false;
    bool isHidden = false;
    // The outline a mask layer lets through (filled), in its own coordinates.
    std::optional<LayerPath> path;
    QColor shadowColor = Qt::black;
    double shadowOpacity = 0;
    double shadowRadius = 3;
    Point shadowOffset{0, -3};
    std::optional<LayerPath> shadowPath;

    // position - anchorPoint × size: the layer's rectangle in its superlayer (no transform).
    Rect frame() const;
    void setFrame(Rect frame);

    // The value under an animatable key path; nothing for an unknown one.
    LayerValue value(const QString &keyPath) const;
    // False (and nothing changes) for an unknown key path or a value of another kind.
    bool setValue(const QString &keyPath, const LayerValue &value);

    bool operator==(const LayerProperties &) const = default;
};

// A node of the layer tree of an overlay panel. The model is changed through model(); keyed
// animations run on it from their begin time. Main thread only; the superlayer owns its
// sublayers and its mask.
class Layer {
public:
    Layer();
    ~Layer();
    Layer(const Layer &) = delete;
    Layer &operator=(const Layer &) = delete;

    const LayerProperties &model() const { return m_model; }
    // Changes the model; shown at the next commit, at once (no implicit animation). A change
    // that leaves the model as it was changes nothing.
    template <typename F>
    void update(F &&change)
    {
        const LayerProperties before = m_model;
        std::forward<F>(change)(m_model);
        if (!(before == m_model))
            changed();
    }

    Layer *superlayer() const { return m_superlayer; }
    const std::vector<std::unique_ptr<Layer>> &sublayers() const { return m_sublayers; }
    Layer *addSublayer(std::unique_ptr<Layer> layer);
    // Puts the layer at the index among the sublayers (0 is the bottom); past the end it goes on top.
    Layer *insertSublayer(std::unique_ptr<Layer> layer, std::size_t index);
    // Detaches the layer: its animations stop unfinished.
    std::unique_ptr<Layer> removeFromSuperlayer();
    Layer *mask() const { return m_mask.get(); }
    void setMask(std::unique_ptr<Layer> mask);

    // Adds under the key, replacing (and stopping unfinished) the one there.
    void addAnimation(LayerAnimation animation, const QString &key);
    const LayerAnimation *animation(const QString &key) const;
    QList<QString> animationKeys() const;
    void removeAnimation(const QString &key);
    void removeAllAnimations();

    // The model with the animations applied at the media time; none until the layer was
    // committed in a panel's tree.
    std::optional<LayerProperties> presentation(double mediaTime) const;

    LayerHost *host() const { return m_host; }
    bool hasRunningAnimations() const;

    // Tells this layer from every other, a layer made later at the same address too: what
    // is kept for a layer between paints is keyed by it.
    std::weak_ptr<const void> identity() const { return m_identity; }

private:
    friend class LayerHost;
    struct Running {
        QString key;
        LayerAnimation animation;
        bool started = false; // its begin time is set (at the commit that carried it)

        // Started, and past its active duration at the media time.
        bool isOver(double mediaTime) const
        {
            return started && mediaTime - animation.timing.beginTime >= animation.activeDuration();
        }
    };

    void changed();
    void attach(LayerHost *host);
    void stopAll(bool finished);
    void commitTree(double mediaTime);
    // Ends what is over at the media time, then calls the delegates; true while any still run.
    bool advanceTree(double mediaTime, std::vector<std::pair<LayerAnimation::Delegate, bool>> &calls);
    // Whether a refresh has yet to advance an animation of the tree: one not over at the media
    // time, or one over whose end is not called back yet.
    bool awaitsRefresh(double mediaTime) const;

    LayerProperties m_model;
    Layer *m_superlayer = nullptr;
    std::vector<std::unique_ptr<Layer>> m_sublayers;
    std::unique_ptr<Layer> m_mask;
    std::vector<Running> m_animations;
    LayerHost *m_host = nullptr;
    bool m_committed = false;
    std::shared_ptr<const int> m_identity = std::make_shared<const int>(0);
};

} // namespace Vorazar
