/*
 * Keeps the practice desktop's sample windows, their shadows, the two edge previews and the
 * title-bar highlight in line with the stage's model. A sync updates targets and stacking and ends
 * in frame, which places everything for one moment of the scheduler's media time. With the stage
 * in focus, windows at rest or under a drag are live widgets; while they glide or the stage is out
 * of focus, the widgets are hidden and paintEvent draws cached images instead. Pointer callbacks
 * from the live windows go back to the model in global coordinates, and the model's answer returns
 * through the next sync.
 */
#include "Features/Onboarding/Views/OnboardingStageDesktop.h"

#include "Features/EdgeSnap/Preview/EdgePreviewView.h"
#include "Features/Layouts/LayoutCalculator.h"
#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Views/OnboardingCoachingOverlays.h"
#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Features/Onboarding/Views/OnboardingSampleWindowView.h"
#include "Features/Onboarding/Views/OnboardingStageBlur.h"
#include "Features/Onboarding/Views/OnboardingStageLayerEffect.h"
#include "Features/Onboarding/Views/OnboardingStageView.h"
#include "Shared/Interface/ContinuousCornerPath.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace Vorazar {

// A window's soft shadow, blurred once per look and nine-sliced to every size.
struct StageShadowTile {
    QPixmap pixmap;
    int margin = 0; // how far the shadow reaches beyond the window
    int slice = 0; // the fixed edge of the nine slices
};

namespace {

// Renders the shadow of the smallest window that has all four corners and one unit between them to
// stretch. With a corner of 20 and a margin of 30 the tile is 101 wide: slices of 50, 1 and 50.
StageShadowTile makeStageShadowTile(OnboardingDrawingKit::Shadow shadow, qreal ratio)
{
    StageShadowTile tile;
    tile.margin = int(std::ceil(shadow.radius)) + 2;
    // A continuous corner bends over a longer stretch than its radius, so the fixed slice has to
    // cover that whole extent.
    const int corner =
        int(std::ceil(OnboardingSampleWindowView::cornerRadius * ContinuousCornerPath::extentFactor)) + 1;
    tile.slice = tile.margin + corner;
    const int side = 2 * corner + 1;
    const int full = side + 2 * tile.margin;
    QImage image(QSize(full, full) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is turned into a pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The tile is drawn without an offset so that it stays symmetric; stageShadowRect adds the
        // offset when the shadow is placed.
        shadow.offset = {};
        OnboardingDrawingKit::paintShadow(
            painter,
            ContinuousCornerPath::roundedRect(QRectF(tile.margin, tile.margin, side, side),
                                              OnboardingSampleWindowView::cornerRadius),
            shadow);
    }
    tile.pixmap = QPixmap::fromImage(image);
    return tile;
}

// Where a window's shadow is drawn around the window's rectangle.
QRectF stageShadowRect(const QRectF &window, const StageShadowTile &tile, const QPointF &offset)
{
    // With a margin of 30 and an offset of (0, 12), a 200 by 100 window at the origin gets a
    // shadow from (-30, -18) to (230, 142).
    return window.adjusted(-tile.margin, -tile.margin, tile.margin, tile.margin).translated(offset);
}

// The eight edge slices; the middle lies under the window.
void paintStageShadow(QPainter &painter, const QRectF &target, const StageShadowTile &tile)
{
    // On a small target the slices shrink to half its size, so opposite edges meet and do not
    // overlap.
    const double edge = std::min({double(tile.slice), target.width() / 2, target.height() / 2});
    const double ratio = tile.pixmap.devicePixelRatio();
    const double full = tile.pixmap.width() / ratio;
    const double source = tile.slice;
    const double xs[] = {target.left(), target.left() + edge, target.right() - edge, target.right()};
    const double ys[] = {target.top(), target.top() + edge, target.bottom() - edge, target.bottom()};
    const double sources[] = {0, source, full - source, full};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row == 1 && column == 1)
                continue;
            const QRectF to(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
            // The source rectangle counts the pixmap's own pixels, the target logical units, hence
            // the ratio on this side only.
            const QRectF from(QPointF(sources[column] * ratio, sources[row] * ratio),
                              QPointF(sources[column + 1] * ratio, sources[row + 1] * ratio));
            if (!to.isEmpty())
                painter.drawPixmap(to, tile.pixmap, from);
        }
    }
}

// The shadow of a live sample window, just under it.
class OnboardingStageWindowShadow : public QWidget {
public:
    // Takes a function and not a tile, because the tile depends on the active state and the pixel
    // ratio at the time of painting.
    OnboardingStageWindowShadow(std::function<const StageShadowTile &()> tile, QWidget *parent)
        : QWidget(parent)
        , m_tile(std::move(tile))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("windowShadow"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintStageShadow(painter, rect(), m_tile());
    }

private:
    std::function<const StageShadowTile &()> m_tile;
};

Rect stageRectOf(const QRectF &rect) { return Rect(rect.x(), rect.y(), rect.width(), rect.height()); }

} // namespace

OnboardingStageDesktop::OnboardingStageDesktop(OnboardingStageView &stage)
    : QWidget(&stage)
    , m_stage(stage)
{
    setObjectName(QStringLiteral("desktop"));
    // No background is filled, so whatever the stage paints beneath shows through.
    setAttribute(Qt::WA_NoSystemBackground);
}

OnboardingStageDesktop::~OnboardingStageDesktop()
{
    // The preview views observe models of ours: they go first.
    delete m_configurationPreview;
    delete m_dropPreview;
}

OnboardingSampleWindowView *OnboardingStageDesktop::window(OnboardingSampleApp app) const
{
    const auto found = m_windows.find(app);
    return found == m_windows.end() ? nullptr : found->view;
}

QList<OnboardingSampleApp> OnboardingStageDesktop::apps() const { return m_order; }

double OnboardingStageDesktop::zIndex(const QWidget *child) const { return m_z.value(child, 0); }

EdgePreviewView *OnboardingStageDesktop::configurationPreview() const
{
    // isVisibleTo tells whether the preview would show within the desktop, so the answer does not
    // depend on the desktop itself being on screen.
    return m_configurationPreview && m_configurationPreview->isVisibleTo(this) ? m_configurationPreview : nullptr;
}

EdgePreviewView *OnboardingStageDesktop::dropPreview() const
{
    return m_dropPreview && m_dropPreview->isVisibleTo(this) ? m_dropPreview : nullptr;
}

double OnboardingStageDesktop::dropPreviewOpacity() const
{
    return m_dropShown ? std::clamp(m_dropOpacity.value(m_stage.scheduler().mediaTime()), 0.0, 1.0) : 0;
}

QWidget *OnboardingStageDesktop::titleBarHighlight() const
{
    return m_titleBarHighlight && m_titleBarHighlight->isVisibleTo(this) ? m_titleBarHighlight : nullptr;
}

// Reports where the window appears at this moment, glide and entrance included, not where the
// model wants it; empty for an app without a window.
std::optional<QRectF> OnboardingStageDesktop::shownFrame(OnboardingSampleApp app) const
{
    const auto found = m_windows.find(app);
    if (found == m_windows.end())
        return std::nullopt;
    return paintedFrame(*found, m_stage.scheduler().mediaTime());
}

// The order matters: restack needs the z values of the windows and the preview widgets that
// syncPreviews creates, and frame reads the targets set by both.
void OnboardingStageDesktop::sync(const OnboardingStageMotion &change, const OnboardingStageMotion &dropChange,
                                  bool appeared)
{
    syncWindows(change, appeared);
    syncPreviews(dropChange);
    restack();
    frame(m_stage.scheduler().mediaTime());
}

// Adds, retargets and removes window entries until they match the workspace. The frame and the
// entrance rise are separate animations, so a window can be given a new target while it is still
// rising.
void OnboardingStageDesktop::syncWindows(const OnboardingStageMotion &change, bool appeared)
{
    auto &model = m_stage.model();
    const auto &workspace = model.workspace.value();
    const bool reduce = m_stage.reducesMotion();
    const double rise = riseFraction * m_stage.screen().frame.height();
    const auto front = workspace.frontApp();
    // True only for the sync in which the stage turns from not appeared to appeared, so the
    // entrance starts once for each appearance.
    const bool entering = appeared && !m_appeared;
    m_appeared = appeared;

    QList<OnboardingSampleApp> order;
    for (const auto &w : workspace.windows) {
        order.append(w.app);
        auto found = m_windows.find(w.app);
        const Rect target = stageRectOf(m_stage.local(w.frame));
        const double z = workspace.zIndex(w.app);
        if (found == m_windows.end()) {
            Window added;
            added.view = new OnboardingSampleWindowView(w.app, front == w.app, this);
            added.view->setShadowEffectEnabled(false); // drawn by the stage, far cheaper
            const auto app = w.app;
            // The lambda captures the app, not the entry, and looks the window up at each paint,
            // so the shadow follows its active state.
            added.shadow = new OnboardingStageWindowShadow(
                [this, app]() -> const StageShadowTile & { return shadowTile(m_windows[app].view->isActive()); }, this);
            // The window reports stage coordinates, while the model is given global ones.
            added.view->onDragChanged = [this, app](QPointF location, QPointF start) {
                m_stage.model().dragChanged(app, m_stage.global(location), m_stage.global(start));
            };
            added.view->onDragEnded = [this, app](QPointF location) {
                m_stage.model().dragEnded(app, m_stage.global(location));
            };
            added.view->onActivate = [this, app] { m_stage.model().focus(app); };
            // A new window has no earlier frame to glide from, so it starts at its target.
            added.frame.jump(target);
            // Before the stage has appeared the window is held lowered, ready for the entrance;
            // afterwards, or under Reduce Motion, it takes its final height at once.
            added.rise.jump(appeared || reduce ? 0 : rise);
            found = m_windows.insert(w.app, added);
        } else if (found->frame.to == target) {
            // Unchanged: a glide under way plays on.
        } else if (!m_initialised || !change.transaction.animates()) {
            found->frame.jump(target);
        } else {
            found->frame.set(target, change, change.start);
        }
        found->z = z;
        found->view->setActive(front == w.app);
        if (entering) {
            if (reduce) {
                found->rise.jump(0);
            } else {
                // Starts from the height shown at the change, so there is no jump. The stagger
                // grows with z: none at z 0, twice riseStagger at z 2.
                found->rise.from = found->rise.value(change.start);
                found->rise.to = 0;
                found->rise.motion = {OnboardingTransaction::spring(0.6, 0.86), change.start, z * riseStagger};
            }
        } else if (!appeared) {
            found->rise.jump(reduce ? 0 : rise);
        }
    }
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        // erase already returns the next entry, so the iterator is advanced only for entries that
        // stay.
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        delete it->view;
        delete it->shadow;
        it = m_windows.erase(it);
    }
    m_order = order;
    m_initialised = true;
}

// Decides for each of the three overlays whether it shows, where, and at what height in the stack.
// The drop preview's geometry is not set here; frame does that through placeDropPreview, because
// it moves over time.
void OnboardingStageDesktop::syncPreviews(const OnboardingStageMotion &dropChange)
{
    auto &model = m_stage.model();
    const auto &workspace = model.workspace.value();
    const int display = m_stage.display();
    const double gap = workspace.gap;

    // All three widgets are created together on the first sync, so this one check covers them, and
    // restack can count on them from then on.
    if (!m_configurationPreview) {
        m_configurationPreview = new EdgePreviewView(
            m_configurationModel, &m_stage.scheduler(), [this] { return m_stage.reducesMotion(); }, this);
        m_configurationPreview->setObjectName(QStringLiteral("configurationPreview"));
        m_configurationPreview->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dropPreview = new EdgePreviewView(
            m_dropModel, &m_stage.scheduler(), [this] { return m_stage.reducesMotion(); }, this);
        m_dropPreview->setObjectName(QStringLiteral("dropPreview"));
        m_dropPreview->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_titleBarHighlight = new OnboardingTitleBarHighlight(
            m_stage.scheduler(), [stage = &m_stage] { return stage->reducesMotion(); }, this);
        m_titleBarHighlight->setObjectName(QStringLiteral("titleBarHighlight"));
        m_titleBarHighlight->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_configurationPreview->hide();
        m_dropPreview->hide();
        m_titleBarHighlight->hide();
    }

    // The configuration preview: the previewed action on the front window's display.
    std::optional<QRectF> configurationRect;
    const auto action = model.configurationPreviewAction.value();
    const auto front = workspace.frontApp();
    // Needs an action being configured, no drag under way, and a front window that lies on this
    // stage's display.
    if (model.isConfiguring() && !model.isDragging() && action && front) {
        const auto frontWindow = workspace.window(*front);
        if (frontWindow && frontWindow->display == display) {
            if (const auto rect = LayoutCalculator::frame(*action, m_stage.screen().desktop(), gap))
                configurationRect = m_stage.local(*rect);
        }
    }
    if (configurationRect) {
        // The model is touched only when the action differs, so a repeated sync brings its
        // observer nothing new.
        if (m_configurationModel.action() != action)
            m_configurationModel.setAction(action);
        m_configurationPreview->setGeometry(onboardingStagePixels(*configurationRect));
        m_z[m_configurationPreview] = 18;
    }
    m_configurationPreview->setVisible(configurationRect.has_value());

    // The drop preview: where the dragged window would land, on the target's display only.
    std::optional<QRectF> dropRect;
    const auto target = model.dropTarget.value();
    const auto dropAction = target ? target->action() : std::nullopt;
    // The display number is checked against the list before it is used as an index.
    if (dropAction && target->display == display && display >= 0 && display < workspace.displays.size()) {
        if (const auto rect = LayoutCalculator::frame(*dropAction, workspace.displays[display], gap))
            dropRect = m_stage.local(*rect);
    }
    if (dropRect) {
        if (m_dropModel.action() != dropAction)
            m_dropModel.setAction(dropAction);
        // It fades in where it appears and glides between targets, as the model's change says.
        const Rect target = stageRectOf(*dropRect);
        const bool animates = dropChange.transaction.animates() && !m_stage.reducesMotion();
        // On first appearance the preview goes straight to its target and only fades in; gliding
        // from the previous drop's place would look like a move. Once shown, changes of target
        // move the frame and leave the opacity alone.
        if (!m_dropShown) {
            m_dropFrame.jump(target);
            m_dropOpacity.jump(animates ? 0 : 1);
            if (animates)
                m_dropOpacity.set(1, dropChange, dropChange.start);
        } else if (animates) {
            m_dropFrame.set(target, dropChange, dropChange.start);
        } else if (m_dropFrame.to != target) {
            m_dropFrame.jump(target);
        }
        const auto &drag = model.drag.value();
        // Half a step below the dragged window: for a window at z 3 the preview lies at 2.5, under
        // the window's shadow at 2.75.
        m_z[m_dropPreview] = drag ? workspace.zIndex(drag->app) - 0.5 : 9.5;
    }
    // Updated only now, because the steps above compare with the state of the previous sync.
    m_dropShown = dropRect.has_value();
    m_dropPreview->setVisible(m_dropShown);

    // The title-bar highlight, just above its window.
    const auto highlighted = model.highlightedTitleBar();
    const auto highlightedWindow = highlighted ? workspace.window(*highlighted) : std::nullopt;
    if (highlightedWindow) {
        const QRectF r = m_stage.local(highlightedWindow->frame);
        // Centred 19 below the window's top, the middle of the 38-high title bar. At a height of
        // 46 it reaches from 4 above the window to 4 below the bar, and the extra width adds 4 on
        // either side.
        m_titleBarHighlight->setGeometry(
            onboardingStagePixels(QRectF(r.center().x() - (r.width() + 8) / 2, r.top() + 19 - 23, r.width() + 8, 46)));
        m_z[m_titleBarHighlight] = workspace.zIndex(*highlighted) + 0.5;
    }
    m_titleBarHighlight->setVisible(highlightedWindow.has_value());
}

// Raises the widgets from lowest to highest z, so the last one raised ends on top. Around a window
// at z 2 that gives its shadow at 1.75, the window at 2 and its highlight at 2.5.
void OnboardingStageDesktop::restack()
{
    struct Entry {
        QWidget *widget;
        double z;
        int order;
    };
    QList<Entry> entries;
    int order = 0;
    for (const auto app : m_order) {
        auto &w = m_windows[app];
        // Recorded so that zIndex answers for windows as it does for the overlays.
        m_z[w.view] = w.z;
        entries.append({w.shadow, w.z - 0.25, order++});
        entries.append({w.view, w.z, order++});
    }
    for (QWidget *child :
         {static_cast<QWidget *>(m_configurationPreview), static_cast<QWidget *>(m_dropPreview), m_titleBarHighlight})
        entries.append({child, m_z.value(child, 0), order++});
    // A stable sort keeps the order of insertion among equal z values, so ties do not change
    // places between syncs.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.z < b.z; });
    for (const auto &entry : entries)
        entry.widget->raise();
}

// The rise only shifts the painted position downwards; the target frame taken from the model stays
// untouched.
QRectF OnboardingStageDesktop::paintedFrame(const Window &window, double now) const
{
    const Rect r = window.frame.value(now);
    return QRectF(r.minX(), r.minY() + window.rise.value(now), r.width(), r.height());
}

// Looks at windows only: a moving or fading drop preview does not switch them to images.
bool OnboardingStageDesktop::isAnimating(double now) const
{
    return std::any_of(m_windows.begin(), m_windows.end(),
                       [now](const Window &w) { return w.frame.isRunning(now) || w.rise.isRunning(now); });
}

// The latest end among all window motions and, while it shows, the drop preview's. It can lie
// before the current time once everything has settled, and is 0 when nothing has moved.
double OnboardingStageDesktop::animationEnd() const
{
    double end = 0;
    for (const auto &w : m_windows)
        end = std::max({end, w.frame.motion.end(), w.rise.motion.end()});
    if (m_dropShown)
        end = std::max({end, m_dropFrame.motion.end(), m_dropOpacity.motion.end()});
    return end;
}

void OnboardingStageDesktop::placeDropPreview(double now)
{
    if (!m_dropShown)
        return;
    const QRect geometry = onboardingStagePixels(m_dropFrame.value(now).toQRectF());
    if (m_dropPreview->geometry() != geometry)
        m_dropPreview->setGeometry(geometry);
    // Clamped because an animated value may run past its target, while an opacity must stay
    // between 0 and 1.
    OnboardingStageLayerEffect::apply(*m_dropPreview, {.opacity = std::clamp(m_dropOpacity.value(now), 0.0, 1.0)});
}

// Chooses between live widgets and images for all windows at once, then places the widgets for the
// given time.
void OnboardingStageDesktop::frame(double now)
{
    // A glide during a drag does not switch to images: the pressed window receives the pointer's
    // moves, and Qt would end its mouse grab if it were hidden.
    const bool gliding = isAnimating(now) && !m_stage.model().isDragging();
    const bool images = m_stage.focus() < 1 || gliding;
    for (auto &w : m_windows) {
        // A live window sits where it shows; one painted as an image waits at its target.
        const QRectF shown = images ? QRectF(w.frame.to.toQRectF()) : paintedFrame(w, now);
        const QRect geometry = onboardingStagePixels(shown);
        // Setting only what differs spares the widgets needless move and resize events on each
        // frame.
        if (w.view->geometry() != geometry)
            w.view->setGeometry(geometry);
        // Visibility should be the opposite of images, so equality means it has to change.
        if (w.view->isVisibleTo(this) == images)
            w.view->setVisible(!images);
        const auto &tile = shadowTile(w.view->isActive());
        // Rounded outwards to whole pixels, so that no edge of the shadow is cut off.
        const QRect shadowGeometry = stageShadowRect(geometry, tile, w.view->chrome().shadow.offset).toAlignedRect();
        if (w.shadow->geometry() != shadowGeometry)
            w.shadow->setGeometry(shadowGeometry);
        if (w.shadow->isVisibleTo(this) == images)
            w.shadow->setVisible(!images);
    }
    // Set before the repaint request, as paintEvent draws nothing unless this is true.
    m_paintsImages = images;
    placeDropPreview(now);
    update();
}

// Keeps the entry in use at the front of the list on every path; paintWindows relies on that to
// read its size and origin.
QImage OnboardingStageDesktop::windowImage(Window &window)
{
    // An image stands for the window while it has the same chrome and no axis is off by more
    // than half once scaled. The last few are kept: tilings and layouts come back to their sizes.
    constexpr qsizetype kept = 4;
    const QSize size = window.view->size();
    const bool active = window.view->isActive();
    // In whole numbers: an image rendered at 200 serves sizes from 134 to 300 along that axis.
    const auto far = [](int shown, int rendered) { return shown > rendered * 3 / 2 || shown * 3 / 2 < rendered; };
    const auto fits = [&](const Window::Image &image) {
        return image.active == active && !far(size.width(), image.size.width())
            && !far(size.height(), image.size.height());
    };
    if (!window.images.isEmpty() && fits(window.images.first()))
        return window.images.first().image;
    for (qsizetype index = 1; index < window.images.size(); ++index) {
        if (fits(window.images[index])) {
            // Moving a match to the front also keeps it from being dropped next, since removal
            // takes the last entry.
            window.images.move(index, 0);
            return window.images.first().image;
        }
    }
    // The shadow goes into the image, so a frame draws each window once.
    const auto &tile = shadowTile(active);
    const QPointF offset = window.view->chrome().shadow.offset;
    // Leaves room for the shadow on the left and top. A negative offset pushes the window further
    // in by the same amount, so the shadow never starts below 0.
    const QRectF windowRect(tile.margin - std::min(0.0, offset.x()), tile.margin - std::min(0.0, offset.y()),
                            size.width(), size.height());
    const QRectF shadowRect = stageShadowRect(windowRect, tile, offset);
    // A positive offset makes the union start below 0's edge, at 12 for an offset of (0, 12), so
    // its size alone would fall short by that much; the extra margin makes up for it.
    const QSizeF full = windowRect.united(shadowRect).adjusted(0, 0, tile.margin, tile.margin).size();
    const qreal ratio = devicePixelRatioF();
    QImage image((full * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The painter has to end before the image is stored in the list.
        QPainter painter(&image);
        paintStageShadow(painter, shadowRect, tile);
        painter.drawPixmap(windowRect.topLeft(), window.view->grab()); // renders a hidden window too
    }
    // The window's origin within the image is kept with it, so the painted window can be aligned
    // and not the shadow around it.
    window.images.prepend({image, size, active, windowRect.topLeft()});
    if (window.images.size() > kept)
        window.images.removeLast();
    return window.images.first().image;
}

// One tile for each active state, built on first use and again when the pixel ratio changes. The
// palette is no reason to rebuild, as both shadows are plain black with an opacity. A returned
// reference shows the new tile only if it is asked for again.
const StageShadowTile &OnboardingStageDesktop::shadowTile(bool active)
{
    auto &tile = m_shadowTiles[active ? 1 : 0];
    const qreal ratio = devicePixelRatioF();
    if (!tile || tile->pixmap.devicePixelRatio() != ratio)
        tile = std::make_shared<StageShadowTile>(
            makeStageShadowTile(OnboardingSampleWindowChrome::forState(active, palette()).shadow, ratio));
    return *tile;
}

// Draws each window's image, shadow included, at its animated place. The scale applies to
// everything, so the same code serves the full-size and the quarter-size rendering.
void OnboardingStageDesktop::paintWindows(QPainter &painter, double scale)
{
    const double now = m_stage.scheduler().mediaTime();
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto app : m_order) {
        auto &w = m_windows[app];
        const QRectF shown = paintedFrame(w, now);
        // Must come before the next line, because the call puts the matching entry at the front.
        const QImage image = windowImage(w);
        const auto &rendered = w.images.first();
        // An image rendered at 200 and shown at 300 is scaled by 1.5, so an origin of 30 places
        // its left edge 45 before the window. The lower bound of 1 avoids a division by zero for
        // an empty size.
        const double sx = shown.width() / std::max(1, rendered.size.width());
        const double sy = shown.height() / std::max(1, rendered.size.height());
        const QSizeF full = image.deviceIndependentSize();
        painter.drawImage(QRectF(shown.left() - rendered.origin.x() * sx, shown.top() - rendered.origin.y() * sy,
                                 full.width() * sx, full.height() * sy),
                          image);
    }
    painter.restore();
}

// Blends a sharp and a blurred rendering by the stage's focus. In full focus the windows are drawn
// directly, and at focus 0 the sharp layer is skipped.
void OnboardingStageDesktop::paintEvent(QPaintEvent *)
{
    if (!m_paintsImages)
        return;
    QPainter painter(this);
    const double focus = m_stage.focus();
    if (focus >= 1) {
        paintWindows(painter, 1);
        return;
    }
    if (focus > 0) {
        // The sharp windows fade as one layer, so they do not show through each other.
        const qreal ratio = devicePixelRatioF();
        QImage sharp(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        sharp.setDevicePixelRatio(ratio);
        sharp.fill(Qt::transparent);
        {
            QPainter sharpPainter(&sharp);
            paintWindows(sharpPainter, 1);
        }
        painter.setOpacity(focus);
        painter.drawImage(QPointF(0, 0), sharp);
    }
    // Out of focus: a quarter-size rendering, blurred there and scaled up.
    constexpr double quarter = 0.25;
    // Measured in logical units without a pixel ratio. The lower bound of 1 keeps the image valid
    // for an empty widget.
    QImage small(QSize(std::max(1, int(std::ceil(width() * quarter))), std::max(1, int(std::ceil(height() * quarter)))),
                 QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter smallPainter(&small);
        paintWindows(smallPainter, quarter);
    }
    // The radius shrinks with the image, so after scaling up the blur has its full width, for a
    // sixteenth of the pixels.
    small = onboardingStageBlurred(small, outOfFocusBlur * quarter);
    // Falls as the sharp layer rises: at focus 0.5 the blur has half of outOfFocusOpacity and the
    // sharp windows 0.5.
    painter.setOpacity(outOfFocusOpacity * (1 - focus));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Divided from the rounded size, so the scale is exactly 4: a width of 1001 renders at 251 and
    // is drawn 1004 wide, with the surplus cut off at the widget's edge.
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(small.size()) / quarter), small);
}

} // namespace Vorazar
