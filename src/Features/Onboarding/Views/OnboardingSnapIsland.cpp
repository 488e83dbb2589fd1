/*
 * Embeds the snap island's animation view in a layer host and keeps this widget, its layer view
 * and the host at the parent's size. Stage updates reach the island only when its open state
 * changes, while every route for a size change ends in fillParent. The host must exist before the
 * island and outlive it, which fixes the order of construction and destruction.
 */
#include "Features/Onboarding/Views/OnboardingSnapIsland.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerView.h"
#include "Features/SnapIsland/Views/SnapIslandAnimationView.h"

#include <QEvent>
#include <QResizeEvent>

namespace Vorazar {

OnboardingSnapIsland::OnboardingSnapIsland(SnapOverlayModel &model, Scheduler &scheduler, double framesPerSecond,
                                           std::function<bool()> reduceMotion, QWidget *parent)
    : QWidget(parent)
    , m_reduceMotion(std::move(reduceMotion))
    , m_host(std::make_unique<LayerHost>(scheduler, framesPerSecond))
{
    setObjectName(QStringLiteral("snapIsland"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view = new LayerView(*m_host, this);
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_island = std::make_unique<SnapIslandAnimationView>(*m_host, model, scheduler,
                                                         SnapIslandAnimationView::CompletionHook(), m_reduceMotion);
    if (parent)
        parent->installEventFilter(this);
    fillParent();
    // Always created closed, whatever the stage wants first.
    m_island->setPresented(false, {}, false);
}

OnboardingSnapIsland::~OnboardingSnapIsland()
{
    // The island view's layers leave the host before the host and its view go.
    m_island.reset();
    // Left to QWidget, the view would go with the other children, after m_host is already
    // destroyed.
    delete m_view;
    m_view = nullptr;
}

// Hides QWidget::update(), so a plain repaint request needs the qualified name.
void OnboardingSnapIsland::update(bool presented, const SnapIslandPresentation &presentation)
{
    fillParent();
    if (presented == m_coordinator.presented)
        return;
    m_coordinator.presented = presented;
    const bool reduce = m_reduceMotion && m_reduceMotion();
    m_island->setPresented(presented, presentation, !reduce);
}

QWidget &OnboardingSnapIsland::layerView() const { return *m_view; }

bool OnboardingSnapIsland::isRevealing() const
{
    // The reveal counts as running for as long as the mask holds an animation under this key.
    return m_island->revealMask().animation(QStringLiteral("island.reveal")) != nullptr;
}

bool OnboardingSnapIsland::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fillParent();
    return QWidget::eventFilter(watched, event);
}

void OnboardingSnapIsland::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fillParent();
}

// setGeometry can come back here through resizeEvent. Each step compares before it acts, so the
// nested call ends, and the island is laid out only after the host's size has changed.
void OnboardingSnapIsland::fillParent()
{
    // Hidden widgets get their resize events late: follow the geometry itself.
    if (parentWidget() && geometry() != parentWidget()->rect())
        setGeometry(parentWidget()->rect());
    if (m_view->geometry() != rect())
        m_view->setGeometry(rect());
    const Size size{double(width()), double(height())};
    if (m_host->size() == size)
        return;
    m_host->setEmbeddedSize(size);
    m_island->layout();
}

} // namespace Vorazar
