/*
 * Paints the island's widget into a bitmap layer and opens or closes it by animating a mask path
 * and the layer's opacity. Model changes and motion steps end in renderContent(), which repaints
 * the bitmap; layout() fits layers and mask to the host's size and repaints too. setPresented()
 * calls layout() first, then moves from what is on screen to the new state. Outlines are built y
 * down and pass through flipped() before they reach the mask. A generation number and a lifetime
 * token decide whether a late callback may still act.
 */
#include "Features/SnapIsland/Views/SnapIslandAnimationView.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerTimingCurve.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Features/SnapIsland/SnapIslandLayout.h"
#include "Features/SnapIsland/Views/SnapIslandView.h"
#include "Features/SnapIsland/Views/SnapOverlayModel.h"
#include "Shared/Scheduler.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

const QString revealKey = QStringLiteral("island.reveal");
const QString opacityKey = QStringLiteral("island.opacity");
constexpr WindowProxyMotionPose::Curve revealCurve{0.18, 0.82, 0.24, 1.0};

// A quadratic segment from the current point as the equal cubic.
void quadTo(LayerPath &path, Point from, Point control, Point end)
{
    // Each control of the cubic lies two thirds of the way from its end point to the quadratic's
    // control: from 0 towards a control at 3 gives 2.
    const Point c1{from.x + 2.0 / 3 * (control.x - from.x), from.y + 2.0 / 3 * (control.y - from.y)};
    const Point c2{end.x + 2.0 / 3 * (control.x - end.x), end.y + 2.0 / 3 * (control.y - end.y)};
    path.curveTo(c1, c2, end);
}

Point flip(Point p, double height) { return {p.x, height - p.y}; }

} // namespace

SnapIslandAnimationView::SnapIslandAnimationView(LayerHost &host, SnapOverlayModel &model, Scheduler &scheduler,
                                                 CompletionHook hook, std::function<bool()> reduceMotion)
    : m_host(host)
    , m_model(model)
    , m_completeAnimation(std::move(hook))
{
    // The hook holds the scheduler by reference, so the scheduler has to outlive it.
    if (!m_completeAnimation)
        m_completeAnimation = [&scheduler](std::function<void()> body) { scheduler.after(0, std::move(body)); };
    m_hostingView = std::make_unique<SnapIslandView>(
        model, SnapIslandView::SelectHandler(),
        SnapIslandMotion{&scheduler, std::move(reduceMotion), [this, &scheduler] {
                             // Steps of several springs in one turn render once.
                             if (m_renderPending)
                                 return;
                             m_renderPending = true;
                             // The token is tested before any member is touched, as the view may
                             // be gone by the time this runs. Deferring also keeps a request made
                             // while the widget is being built away from layers that do not exist
                             // yet.
                             scheduler.after(0, [this, alive = Lifetime::Token(m_alive)] {
                                 if (alive.expired())
                                     return;
                                 // Cleared before rendering, so a step requested during the render
                                 // schedules another one.
                                 m_renderPending = false;
                                 renderContent();
                             });
                         }});
    // Rendered into the content layer only; without a parent it would otherwise be a top-level window.
    m_hostingView->setAttribute(Qt::WA_DontShowOnScreen);
    auto viewLayer = std::make_unique<Layer>();
    auto hosting = std::make_unique<Layer>();
    auto mask = std::make_unique<Layer>();
    m_hostingLayer = viewLayer->addSublayer(std::move(hosting));
    // Taken before the mask is moved into its layer. The three layer pointers do not own: the tree
    // does, from the host's root layer down.
    m_revealMask = mask.get();
    viewLayer->setMask(std::move(mask));
    m_viewLayer = host.rootLayer().addSublayer(std::move(viewLayer));
    // Observing starts only now because renderContent() writes to the hosting layer.
    m_observer = m_model.observe([this] { renderContent(); });
    layout();
}

SnapIslandAnimationView::~SnapIslandAnimationView()
{
    m_alive.end(); // completions of stopped animations no longer run
    m_model.removeObserver(m_observer);
    if (auto layer = m_viewLayer->removeFromSuperlayer())
        layer.reset();
}

LayerPath SnapIslandAnimationView::maskPath(const Rect &bounds, const SnapIslandPresentation &presentation,
                                            bool presented)
{
    const Rect f = SnapIslandRevealGeometry::frame(bounds, presentation, presented ? 1 : 0);
    // Half the height limits the radius for low shapes: the closed floating bar, 8 high, gets 4,
    // while an open island 44 or higher gets the full 22.
    const double r = std::min(0.5 * f.height(), maximumCornerRadius);
    if (!presentation.attachesToNotch)
        return LayerPath::roundedRect(f, r);
    // Square against the notch at the top, rounded at the bottom.
    LayerPath path;
    path.moveTo({f.minX(), f.minY()});
    path.lineTo({f.maxX(), f.minY()});
    path.lineTo({f.maxX(), f.maxY() - r});
    quadTo(path, {f.maxX(), f.maxY() - r}, {f.maxX(), f.maxY()}, {f.maxX() - r, f.maxY()});
    path.lineTo({f.minX() + r, f.maxY()});
    quadTo(path, {f.minX() + r, f.maxY()}, {f.minX(), f.maxY()}, {f.minX(), f.maxY() - r});
    path.closeSubpath();
    return path;
}

LayerPath SnapIslandAnimationView::flipped(const LayerPath &path, double height)
{
    LayerPath out;
    for (const auto &e : path.elements()) {
        switch (e.kind) {
        case LayerPath::ElementKind::moveTo:
            out.moveTo(flip(e.points[0], height));
            break;
        case LayerPath::ElementKind::lineTo:
            out.lineTo(flip(e.points[0], height));
            break;
        case LayerPath::ElementKind::curveTo:
            // An element keeps its end point first and its controls after it, while curveTo()
            // takes the end point last.
            out.curveTo(flip(e.points[1], height), flip(e.points[2], height), flip(e.points[0], height));
            break;
        case LayerPath::ElementKind::close:
            out.closeSubpath();
            break;
        }
    }
    return out;
}

void SnapIslandAnimationView::layout()
{
    const Size size = m_host.size();
    m_bounds = Rect{0, 0, std::max(0.0, size.width), std::max(0.0, size.height)};
    // Uses the state already in force, so a resize keeps an open island open and a closed one
    // closed.
    const LayerPath path = flipped(maskPath(m_bounds, m_presentation, m_isPresented), m_bounds.height());
    m_host.begin();
    m_viewLayer->update([&](LayerProperties &p) { p.setFrame(m_bounds); });
    m_hostingLayer->update([&](LayerProperties &p) { p.setFrame(m_bounds); });
    m_revealMask->update([&](LayerProperties &p) {
        p.setFrame(m_bounds);
        p.path = path;
    });
    m_host.commit();
    renderContent();
}

void SnapIslandAnimationView::renderContent()
{
    // Rounded up so that a fractional edge is still covered; an empty size leaves a null image,
    // which clears the layer.
    const QSize size(int(std::ceil(m_bounds.width())), int(std::ceil(m_bounds.height())));
    QImage image;
    if (!size.isEmpty()) {
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The view keeps its preferred size, centred in the panel.
        const QSize view = m_hostingView->size();
        const QPoint at((size.width() - view.width()) / 2, (size.height() - view.height()) / 2);
        // Without the window background flag the widget's own background is not painted, and the
        // area around the tiles stays transparent.
        m_hostingView->render(&painter, at, QRegion(), QWidget::DrawChildren);
    }
    m_hostingLayer->update([&](LayerProperties &p) { p.contents = image; });
}

void SnapIslandAnimationView::setPresented(bool presented, const SnapIslandPresentation &presentation, bool animated,
                                           std::function<void()> completion)
{
    // From here on the completion of an earlier call finds a different number and is dropped.
    const int g = ++m_generation;
    m_presentation = presentation;
    // Runs while m_isPresented still holds the old state. Were the flag changed first, a resting
    // mask would already have its target path and there would be nothing left to animate.
    layout();

    const double now = m_host.mediaTime();
    const double height = m_bounds.height();
    std::optional<LayerPath> start;
    // The path on screen comes first, so a reversal halfway starts from the half-open shape; the
    // stored path and then the closed shape are fallbacks.
    if (const auto shown = m_revealMask->presentation(now); shown && shown->path)
        start = shown->path;
    else if (m_revealMask->model().path)
        start = m_revealMask->model().path;
    else
        start = flipped(maskPath(m_bounds, presentation, false), height);
    const auto shownContent = m_hostingLayer->presentation(now);
    const double startOpacity = shownContent ? shownContent->opacity : m_hostingLayer->model().opacity;

    m_isPresented = presented;
    const LayerPath target = flipped(maskPath(m_bounds, presentation, presented), height);
    const double targetOpacity = presented ? 1 : 0;

    m_host.begin();
    // The layers' own values go straight to the target, so they are right once the animations are
    // gone.
    m_revealMask->update([&](LayerProperties &p) { p.path = target; });
    m_hostingLayer->update([&](LayerProperties &p) { p.opacity = targetOpacity; });
    if (!animated) {
        // Without animation the completion runs here, before setPresented() returns, and not
        // through the hook. Callers must have their own state in order before the call.
        m_revealMask->removeAllAnimations();
        m_hostingLayer->removeAnimation(opacityKey);
        m_host.commit();
        if (completion)
            completion();
        return;
    }
    // The body runs once both animations have ended or been removed, and only for the latest call.
    Lifetime::Token alive = m_alive;
    auto body = [this, alive, g, completion = std::move(completion)] {
        if (!alive.expired() && m_generation == g && completion)
            completion();
    };
    // Both animations get a copy of the delegate, so the count is shared through a pointer: the
    // first to end takes it to 1, the second to 0 and on to the hook. The delegate holds copies
    // only and reads no member; the body checks the token before it reads the generation.
    auto pending = std::make_shared<int>(2);
    auto delegate = [pending, hook = m_completeAnimation, body](bool) {
        if (--*pending == 0)
            hook(body);
    };
    // The outline takes longer than the fade in both directions, 0.46 against 0.2 when opening and
    // 0.3 against 0.18 when closing.
    auto reveal =
        LayerAnimation::basic(QStringLiteral("path"), *start, target, presented ? revealDuration : hideDuration);
    reveal.timingFunction = revealCurve;
    reveal.delegate = delegate;
    auto fade = LayerAnimation::basic(QStringLiteral("opacity"), startOpacity, targetOpacity,
                                      presented ? revealOpacityDuration : hideOpacityDuration);
    fade.timingFunction = LayerTimingCurve::easeOut;
    fade.delegate = delegate;
    m_revealMask->addAnimation(std::move(reveal), revealKey);
    m_hostingLayer->addAnimation(std::move(fade), opacityKey);
    m_host.commit();
}

} // namespace Vorazar
