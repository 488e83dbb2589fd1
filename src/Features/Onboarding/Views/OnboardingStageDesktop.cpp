#include "Features/Onboarding/Views/OnboardingStageDesktop.h"

#include "Features/EdgeSnap/Preview/EdgePreviewView.h"
#include "Features/Layouts/LayoutCalculator.h"
#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Views/OnboardingDrawingKit.h"
#include "Features/Onboarding/Views/OnboardingSampleWindowView.h"
#include "Features/Onboarding/Views/OnboardingStageBlur.h"
#include "Features/Onboarding/Views/OnboardingStageView.h"
#include "Shared/Interface/ContinuousCornerPath.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

constexpr int stageImageMargin = 40; // room for a window's shadow

Rect stageRectOf(const QRectF &rect) { return Rect(rect.x(), rect.y(), rect.width(), rect.height()); }

} // namespace

OnboardingStageDesktop::OnboardingStageDesktop(OnboardingStageView &stage)
    : QWidget(&stage)
    , m_stage(stage)
{
    setObjectName(QStringLiteral("desktop"));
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
    return m_configurationPreview && m_configurationPreview->isVisibleTo(this) ? m_configurationPreview : nullptr;
}

EdgePreviewView *OnboardingStageDesktop::dropPreview() const
{
    return m_dropPreview && m_dropPreview->isVisibleTo(this) ? m_dropPreview : nullptr;
}

QWidget *OnboardingStageDesktop::titleBarHighlight() const
{
    return m_titleBarHighlight && m_titleBarHighlight->isVisibleTo(this) ? m_titleBarHighlight : nullptr;
}

std::optional<QRectF> OnboardingStageDesktop::shownFrame(OnboardingSampleApp app) const
{
    const auto found = m_windows.find(app);
    if (found == m_windows.end())
        return std::nullopt;
    return paintedFrame(*found, m_stage.scheduler().mediaTime());
}

void OnboardingStageDesktop::sync(const OnboardingStageMotion &change, bool appeared)
{
    syncWindows(change, appeared);
    syncPreviews();
    restack();
    frame(m_stage.scheduler().mediaTime());
}

void OnboardingStageDesktop::syncWindows(const OnboardingStageMotion &change, bool appeared)
{
    auto &model = m_stage.model();
    const auto &workspace = model.workspace.value();
    const bool reduce = m_stage.reducesMotion();
    const double rise = riseFraction * m_stage.screen().frame.height();
    const auto front = workspace.frontApp();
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
            const auto app = w.app;
            added.view->onDragChanged = [this, app](QPointF location, QPointF start) {
                m_stage.model().dragChanged(app, m_stage.global(location), m_stage.global(start));
            };
            added.view->onDragEnded = [this, app](QPointF location) {
                m_stage.model().dragEnded(app, m_stage.global(location));
            };
            added.view->onActivate = [this, app] { m_stage.model().focus(app); };
            added.frame.jump(target);
            added.rise.jump(appeared || reduce ? 0 : rise);
            found = m_windows.insert(w.app, added);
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
                found->rise.from = found->rise.value(change.start);
                found->rise.to = 0;
                found->rise.motion = {OnboardingTransaction::spring(0.6, 0.86), change.start, z * riseStagger};
            }
        } else if (!appeared) {
            found->rise.jump(reduce ? 0 : rise);
        }
    }
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        delete it->view;
        it = m_windows.erase(it);
    }
    m_order = order;
    m_initialised = true;
}

void OnboardingStageDesktop::syncPreviews()
{
    auto &model = m_stage.model();
    const auto &workspace = model.workspace.value();
    const int display = m_stage.display();
    const double gap = workspace.gap;

    if (!m_configurationPreview) {
        m_configurationPreview =
            new EdgePreviewView(m_configurationModel, &m_stage.scheduler(), [this] { return m_stage.reducesMotion(); }, this);
        m_configurationPreview->setObjectName(QStringLiteral("configurationPreview"));
        m_configurationPreview->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dropPreview =
            new EdgePreviewView(m_dropModel, &m_stage.scheduler(), [this] { return m_stage.reducesMotion(); }, this);
        m_dropPreview->setObjectName(QStringLiteral("dropPreview"));
        m_dropPreview->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_titleBarHighlight = new QWidget(this);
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
    if (model.isConfiguring() && !model.isDragging() && action && front) {
        const auto frontWindow = workspace.window(*front);
        if (frontWindow && frontWindow->display == display) {
            if (const auto rect = LayoutCalculator::frame(*action, m_stage.screen().desktop(), gap))
                configurationRect = m_stage.local(*rect);
        }
    }
    if (configurationRect) {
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
    if (dropAction && target->display == display && display >= 0 && display < workspace.displays.size()) {
        if (const auto rect = LayoutCalculator::frame(*dropAction, workspace.displays[display], gap))
            dropRect = m_stage.local(*rect);
    }
    if (dropRect) {
        if (m_dropModel.action() != dropAction)
            m_dropModel.setAction(dropAction);
        m_dropPreview->setGeometry(onboardingStagePixels(*dropRect));
        const auto &drag = model.drag.value();
        m_z[m_dropPreview] = drag ? workspace.zIndex(drag->app) - 0.5 : 9.5;
    }
    m_dropPreview->setVisible(dropRect.has_value());

    // The title-bar highlight, just above its window.
    const auto highlighted = model.highlightedTitleBar();
    const auto highlightedWindow = highlighted ? workspace.window(*highlighted) : std::nullopt;
    if (highlightedWindow) {
        const QRectF r = m_stage.local(highlightedWindow->frame);
        m_titleBarHighlight->setGeometry(
            onboardingStagePixels(QRectF(r.center().x() - (r.width() + 8) / 2, r.top() + 19 - 23, r.width() + 8, 46)));
        m_z[m_titleBarHighlight] = workspace.zIndex(*highlighted) + 0.5;
    }
    m_titleBarHighlight->setVisible(highlightedWindow.has_value());
}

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
        m_z[w.view] = w.z;
        entries.append({w.view, w.z, order++});
    }
    for (QWidget *child : {static_cast<QWidget *>(m_configurationPreview), static_cast<QWidget *>(m_dropPreview),
                           m_titleBarHighlight})
        entries.append({child, m_z.value(child, 0), order++});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.z < b.z; });
    for (const auto &entry : entries)
        entry.widget->raise();
}

QRectF OnboardingStageDesktop::paintedFrame(const Window &window, double now) const
{
    const Rect r = window.frame.value(now);
    return QRectF(r.minX(), r.minY() + window.rise.value(now), r.width(), r.height());
}

bool OnboardingStageDesktop::isAnimating(double now) const
{
    return std::any_of(m_windows.begin(), m_windows.end(),
                       [now](const Window &w) { return w.frame.isRunning(now) || w.rise.isRunning(now); });
}

double OnboardingStageDesktop::animationEnd() const
{
    double end = 0;
    for (const auto &w : m_windows)
        end = std::max({end, w.frame.motion.end(), w.rise.motion.end()});
    return end;
}

void OnboardingStageDesktop::frame(double now)
{
    const bool inFocus = m_stage.showsDesktopInFocus();
    const bool gliding = isAnimating(now) && !m_stage.model().isDragging();
    const bool images = !inFocus || gliding;
    for (auto &w : m_windows) {
        // A live window sits where it shows; one painted as an image waits at its target.
        const QRectF shown = images ? QRectF(w.frame.to.toQRectF()) : paintedFrame(w, now);
        const QRect geometry = onboardingStagePixels(shown);
        if (w.view->geometry() != geometry)
            w.view->setGeometry(geometry);
        if (w.view->isVisibleTo(this) == images)
            w.view->setVisible(!images);
    }
    m_paintsImages = images;
    update();
}

QImage OnboardingStageDesktop::windowImage(Window &window)
{
    const QSize size = window.view->size();
    const qreal ratio = devicePixelRatioF();
    const QSize full = size + QSize(2 * stageImageMargin, 2 * stageImageMargin);
    if (!window.image.isNull() && window.image.size() == full * ratio &&
        window.image.text(QStringLiteral("active")) == QString::number(window.view->isActive()))
        return window.image;
    QImage image(full * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape(stageImageMargin, stageImageMargin, size.width(), size.height());
        OnboardingDrawingKit::paintShadow(
            painter, ContinuousCornerPath::roundedRect(shape, OnboardingSampleWindowView::cornerRadius), window.view->chrome().shadow);
        // grab() renders a hidden window too, without its shadow effect.
        painter.drawPixmap(QRectF(shape), window.view->grab(), QRectF());
    }
    image.setText(QStringLiteral("active"), QString::number(window.view->isActive()));
    window.image = image;
    return image;
}

void OnboardingStageDesktop::paintWindows(QPainter &painter, double scale)
{
    const double now = m_stage.scheduler().mediaTime();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto app : m_order) {
        auto &w = m_windows[app];
        const QImage image = windowImage(w);
        const QSizeF logical = image.deviceIndependentSize();
        const QRectF shown = paintedFrame(w, now);
        const double sx = shown.width() / std::max(1.0, logical.width() - 2 * stageImageMargin);
        const double sy = shown.height() / std::max(1.0, logical.height() - 2 * stageImageMargin);
        const QRectF target((shown.left() - stageImageMargin * sx) * scale, (shown.top() - stageImageMargin * sy) * scale,
                            logical.width() * sx * scale, logical.height() * sy * scale);
        painter.drawImage(target, image);
    }
}

void OnboardingStageDesktop::paintEvent(QPaintEvent *)
{
    if (!m_paintsImages)
        return;
    QPainter painter(this);
    if (m_stage.showsDesktopInFocus()) {
        paintWindows(painter, 1);
        return;
    }
    // Out of focus: a quarter-size rendering, blurred there and scaled up.
    constexpr double quarter = 0.25;
    QImage small(QSize(std::max(1, int(std::ceil(width() * quarter))), std::max(1, int(std::ceil(height() * quarter)))),
                 QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter smallPainter(&small);
        paintWindows(smallPainter, quarter);
    }
    small = onboardingStageBlurred(small, outOfFocusBlur * quarter);
    painter.setOpacity(outOfFocusOpacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(small.size()) / quarter), small);
}

} // namespace Vorazar
