/*
 * Shows a panel of window cards under a header, with an optional disk section below, and keeps it
 * in step with the model. Model, preference and disk changes queue a sync, which rebuilds the
 * strip when the process changes, matches cards to windows, lays everything out and refreshes the
 * header. Scrolling comes back through the observer to setContentOffset, which drives the paging
 * buttons and edge fades. Geometry is worked out in points and converted by logicalFromRoot;
 * rootScale is the number of points in one logical pixel.
 */
#include "Features/DockPreviews/Views/DockPreviewView.h"

#include "Core/Previews/WindowCardParts.h"
#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/DockPreviews/FinderDiskController.h"
#include "Features/DockPreviews/Views/DockPreviewScrollObserver.h"
#include "Features/DockPreviews/Views/DockPreviewViewport.h"
#include "Features/DockPreviews/Views/FinderDiskSection.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/DevicePixels.h"
#include "Shared/Interface/AnimationTicker.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {
// Distance between the left edges of neighbouring cards: card i starts at the horizontal padding
// plus i slots.
constexpr double dockStripSlot = DockPreviewCard::width + DockPreviewBehavior::cardSpacing;

// Where a paging step scrolls to: one card, by its window's id, or the whole padded row.
struct DockPreviewScrollTarget {
    // The default, content, stands for either end of the row; windowID is filled in for the window
    // kind alone.
    enum class Kind { window, content };
    Kind kind = Kind::content;
    QString windowID;

    bool operator==(const DockPreviewScrollTarget &) const = default;
};

// Shared index for m_buttons and m_fades: 0 is backward, at the left, and 1 is forward, at the
// right. Code that uses the literals 0 and 1 relies on this order.
int directionIndex(DockPreviewScrollDirection direction)
{
    return direction == DockPreviewScrollDirection::backward ? 0 : 1;
}
} // namespace

// --- Scroll buttons -------------------------------------------------------------------------

DockPreviewScrollButton::DockPreviewScrollButton(DockPreviewScrollDirection direction, QWidget *parent)
    : QAbstractButton(parent)
    , m_direction(direction)
{
    const QString label = accessibilityLabel(direction);
    setAccessibleName(label);
    setToolTip(label + QStringLiteral(" · You can also scroll horizontally"));
    // Clicking a paging button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    resize(int(DockPreviewView::scrollButtonSide), int(DockPreviewView::scrollButtonSide));
}

void DockPreviewScrollButton::paintEvent(QPaintEvent *)
{
    // With a parent of another type the button draws at a scale of 1.
    const auto *view = qobject_cast<const DockPreviewView *>(parentWidget());
    const double scale = view ? view->rootScale() : 1;
    const QSizeF points = QSizeF(size()) * scale;
    QPainter painter(this);
    // From here on the painter's units are points, so the sizes below need no conversion of their
    // own.
    painter.scale(1 / scale, 1 / scale);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = SemanticColors::primary(palette());
    painter.setOpacity(isEnabled() ? 1 : 0.35);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SemanticColors::withOpacity(primary, 0.07));
    painter.drawEllipse(QRectF(QPointF(), points));
    const QFontMetricsF caption(WindowCardParts::caption(font(), QFont::DemiBold));
    // A cap height of 10 gives a glyph side of 14; one of 5 would give 7 and is raised to 8.
    const int side = std::max(8, int(std::round(caption.capHeight() * 1.4)));
    // One point covers devicePixelRatio / scale device pixels, since the painter is scaled by 1 /
    // scale. At a ratio of 2 and a scale of 0.5 that is 4, and the glyph is drawn at that density
    // to stay sharp.
    const QPixmap glyph = SymbolGlyph::draw(systemImage(m_direction), side, primary, devicePixelRatioF() / scale);
    painter.drawPixmap(QPointF((points.width() - side) / 2.0, (points.height() - side) / 2.0), glyph);
}

// --- Edge fades -----------------------------------------------------------------------------

// The material over a strip edge that has cards beyond it, fading out towards the middle.
class DockPreviewView::EdgeFade final : public QWidget {
public:
    EdgeFade(DockPreviewScrollDirection direction, const DockPreviewCardEnvironment &environment, QWidget *parent)
        : QWidget(parent)
        , m_direction(direction)
        , m_environment(environment)
    {
        // The fade lies over the cards, so clicks and hovering have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        // Stays hidden until updateHeader finds that there is something to scroll to on this side.
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor material = Materials::look(Material::regular, palette(), m_environment.backdropBlurs).fill;
        const bool fromLeft = m_direction == DockPreviewScrollDirection::backward;
        // The gradient starts at the outer edge: x = 0 for the backward fade, the full width for
        // the forward one.
        QLinearGradient gradient(fromLeft ? QPointF(0, 0) : QPointF(width(), 0),
                                 fromLeft ? QPointF(width(), 0) : QPointF(0, 0));
        gradient.setColorAt(0, material);
        gradient.setColorAt(1, SemanticColors::withOpacity(material, 0));
        painter.fillRect(rect(), gradient);
    }

private:
    DockPreviewScrollDirection m_direction;
    // A reference to the view's own environment, so a fade must be destroyed before the view's
    // members are.
    const DockPreviewCardEnvironment &m_environment;
};

// --- View -----------------------------------------------------------------------------------

DockPreviewView::DockPreviewView(WindowListOverlayModel &model, PreferencesStore *preferences, Callbacks callbacks,
                                 std::shared_ptr<DockPreviewViewport> viewport,
                                 std::shared_ptr<FinderDiskController> finderDisks,
                                 std::optional<QString> fileManagerName, DockPreviewCardEnvironment environment,
                                 QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_preferences(preferences)
    , m_callbacks(std::move(callbacks))
    , m_viewport(std::move(viewport))
    , m_finderDisks(std::move(finderDisks))
    , m_fileManagerName(std::move(fileManagerName))
    , m_environment(std::move(environment))
{
    // syncCards calls allowsClose without testing it, so it needs a default here; the other
    // callbacks are tested at each call.
    if (!m_callbacks.allowsClose)
        m_callbacks.allowsClose = [](const WindowDescriptor &window) { return window.canClose(); };
    installDockPreviewCardAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    for (DockPreviewScrollDirection direction : allDockPreviewScrollDirections) {
        auto *button = new DockPreviewScrollButton(direction, this);
        connect(button, &QAbstractButton::clicked, this, [this, direction] { page(direction); });
        m_buttons[directionIndex(direction)] = button;
    }
    if (m_environment.scheduler)
        m_pagingTicker = std::make_unique<AnimationTicker>(*m_environment.scheduler, [this] {
            // The clamp makes a tick that comes after the duration land exactly on the target.
            // OutQuad runs fast first: at half the time progress is 0.75, so a step from 0 to 200
            // already stands at 150.
            const double t = std::clamp(m_pagingTicker->elapsed() / pagingDuration, 0.0, 1.0);
            const double progress = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t);
            if (m_strip)
                m_strip->horizontalScrollBar()->setValue(
                    int(std::lround(m_pagingFrom + (m_pagingTarget - m_pagingFrom) * progress)));
        });

    // Properties publish before they store: draw on the next turn, when every value is in.
    m_modelSubscription = m_model.objectWillChange.connect([this] { scheduleSync(); });
    if (m_preferences)
        m_preferencesSubscription = m_preferences->objectWillChange().connect([this] { scheduleSync(); });
    if (m_finderDisks)
        m_disksSubscription = m_finderDisks->objectWillChange.connect([this] { scheduleSync(); });
    // The size comes before the first sync because the layout and the scroll state are derived
    // from it. It starts one card wide and windowAreaMaximum high.
    resize(logicalFromRoot(QRectF(0, 0, DockPreviewBehavior::contentWidth(1), windowAreaMaximum), rootScale()).size());
    sync();
}

DockPreviewView::~DockPreviewView()
{
    // The ticker's callback writes to the strip's scroll bar, so it goes before the strip does.
    m_pagingTicker.reset();
    // The observer lets go of the strip before the strip goes; the cards refer to this view's
    // environment: they go first.
    delete m_observer;
    delete m_strip;
}

void DockPreviewView::scheduleSync()
{
    // The flag folds any number of changes in one turn into a single queued sync. A direct call of
    // sync clears it, which turns the call still in the queue into a no-op.
    if (std::exchange(m_syncPending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_syncPending) // not drawn meanwhile
                sync();
        },
        Qt::QueuedConnection);
}

DockPreviewScrollState DockPreviewView::scrollState() const
{
    // m_contentOffset is the offset last reported by the observer, in points, so during a scroll
    // it trails the bar by a turn of the event loop.
    return DockPreviewScrollState(int(m_model.windows.value().size()), pointSize().width(), m_contentOffset);
}

QString DockPreviewView::headerTitle() const
{
    const QList<WindowDescriptor> &windows = m_model.windows.value();
    if (!windows.isEmpty())
        return windows.first().appName;
    // A controller is enough for this title, even while it lists no disks.
    if (m_finderDisks)
        return m_fileManagerName.value_or(QStringLiteral("File Manager"));
    return QStringLiteral("Windows");
}

WindowActivationSpace DockPreviewView::primaryActivationSpace(const WindowDescriptor &window) const
{
    // Without a preferences store clicks are not swapped.
    const bool swaps = m_preferences && m_preferences->dockPreviewSwapsMinimizedWindowClicks.value();
    return DockPreviewBehavior::activationSpace(window.isMinimized, DockPreviewClick::primary, swaps);
}

// Splits the view's height between the windows and the disk section, which gets whatever this
// leaves. With a height of 400, a sectionHeight(1) of 100 and a maximum of 250, the difference of
// 300 is cut to 250 and the disks get 150. The lower bound keeps room for the header in a very low
// view.
double DockPreviewView::windowAreaHeight() const
{
    if (m_model.windows.value().isEmpty())
        return headerHeight;
    if (!m_diskSection)
        return pointSize().height();
    return std::clamp(pointSize().height() - double(FinderDiskPolicy::sectionHeight(1)), headerHeight,
                      windowAreaMaximum);
}

DockPreviewScrollButton *DockPreviewView::scrollButton(DockPreviewScrollDirection direction) const
{
    return m_buttons[directionIndex(direction)];
}

// isHidden tells whether the button itself was hidden, so the answer also holds while the view is
// not on screen; isVisible would then be false.
bool DockPreviewView::scrollButtonsShown() const { return !m_buttons[0]->isHidden() && !m_buttons[1]->isHidden(); }

bool DockPreviewView::edgeFadeShown(DockPreviewScrollDirection direction) const
{
    const EdgeFade *fade = m_fades[directionIndex(direction)];
    return fade && !fade->isHidden();
}

// Searches the cards of listed windows. A card that is leaving has already been dropped from
// m_cards and is not found.
DockPreviewCard *DockPreviewView::card(const QString &windowID) const
{
    for (DockPreviewCard *card : m_cards)
        if (card->windowID() == windowID)
            return card;
    return nullptr;
}

void DockPreviewView::sync()
{
    // Cleared first, so a change that arrives during this sync queues another one.
    m_syncPending = false;
    const QList<WindowDescriptor> &windows = m_model.windows.value();
    // Stays empty when there are no windows, and that counts as a process of its own: going from
    // some windows to none, or back, also rebuilds the strip. On the first sync both values are
    // empty, which is why m_hasStripProcess is needed to get a strip built at all.
    std::optional<std::int32_t> process;
    if (!windows.isEmpty())
        process = windows.first().processIdentifier;
    // Another application's windows: a new strip that restores that application's offset.
    if (!m_hasStripProcess || process != m_stripProcess) {
        m_hasStripProcess = true;
        m_stripProcess = process;
        rebuildStrip();
    }
    // The order matters. The layout needs the new card list and must know whether a disk section
    // exists, because windowAreaHeight depends on it; the header comes last, once cards and strip
    // have their sizes.
    syncCards();
    syncDiskSection();
    layoutContents();
    updateHeader();
    update();
}

// Replaces the strip and all that lives in it. The cards are children of the content widget, which
// the scroll area owns, and the fades are children of the scroll area, so deleting m_strip
// destroys them all, cards still leaving included. That is why the pointers to them are just
// cleared.
void DockPreviewView::rebuildStrip()
{
    // A paging animation still running would go on to move the new strip's bar.
    if (m_pagingTicker)
        m_pagingTicker->stop();
    delete m_observer;
    delete m_strip;
    m_strip = nullptr;
    m_stripContent = nullptr;
    m_observer = nullptr;
    m_fades[0] = m_fades[1] = nullptr;
    m_cards.clear();
    m_contentOffset = 0;

    m_strip = new QScrollArea(this);
    m_strip->setFrameShape(QFrame::NoFrame);
    // The bars are switched off as widgets, but their range and value still work; paging and the
    // observer rely on them.
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setAutoFillBackground(false);
    m_strip->viewport()->setAutoFillBackground(false);
    m_stripContent = new QWidget;
    m_stripContent->setAutoFillBackground(false);
    m_strip->setWidget(m_stripContent);
    // As children of the scroll area rather than of its content, the fades stay at the edges while
    // the cards move beneath them.
    for (DockPreviewScrollDirection direction : allDockPreviewScrollDirections)
        m_fades[directionIndex(direction)] = new EdgeFade(direction, m_environment, m_strip);
    // The remembered offset is in points and the observer wants logical pixels: 300 points at a
    // scale of 0.5 become 600 pixels. The callbacks below multiply by the scale to go back.
    const double restoration = m_viewport ? m_viewport->contentOffset : 0;
    std::weak_ptr<DockPreviewViewport> viewport = m_viewport;
    // The strip scrolls in logical pixels; its offsets are kept in points.
    m_observer = new DockPreviewScrollObserver(
        restoration / rootScale(), [this](double offset) { setContentOffset(offset * rootScale()); },
        [this, viewport](const QRectF &bounds) {
            // Read at each call rather than captured, so a later change of scale is taken into
            // account.
            const double scale = rootScale();
            if (const auto live = viewport.lock())
                live->update(QRectF(bounds.topLeft() * scale, bounds.size() * scale));
        },
        this);
    // The content has no cards yet, but the observer holds the offset back and queues its work;
    // the layout that follows in sync can size the content first.
    m_observer->observe(m_strip);
    m_strip->show();
}

// Matches cards to the model's windows by id, in the model's order. A card whose window is still
// listed is reused, a new window gets a new card, and the cards left over are told to leave.
void DockPreviewView::syncCards()
{
    const QList<WindowDescriptor> &windows = m_model.windows.value();
    const WindowListOverlayModel::Thumbnails &thumbnails = m_model.thumbnails.value();
    const QSet<QString> &loading = m_model.thumbnailLoadingIDs.value();
    // take removes each card that finds its window, so what remains after the loop belongs to
    // windows no longer listed.
    QHash<QString, DockPreviewCard *> existing;
    for (DockPreviewCard *card : std::as_const(m_cards))
        existing.insert(card->windowID(), card);
    // An empty m_cards means the strip was just built or had nothing in it; its first cards then
    // appear at once instead of animating in.
    const bool animateEntries = isVisible() && !m_environment.motionReduced() && !m_cards.isEmpty();

    QList<DockPreviewCard *> cards;
    for (const WindowDescriptor &window : windows) {
        DockPreviewCard *card = existing.take(window.id);
        if (!card) {
            const QString id = window.id;
            // Wraps an action so that the window is looked up by id when the card calls it, not
            // when the card is made. The callback thus gets the current descriptor, and a click on
            // a card whose window has gone does nothing.
            const auto withWindow = [this, id](auto action) {
                return [this, id, action] {
                    for (const WindowDescriptor &listed : m_model.windows.value())
                        if (listed.id == id) {
                            action(listed);
                            // Leaving right after the call keeps the loop from walking on through
                            // a list that the callback may have changed.
                            return;
                        }
                };
            };
            // Filled by position: primary click, secondary click, close, then an empty hover
            // action that is set below.
            DockPreviewCard::Actions actions{
                withWindow([this](const WindowDescriptor &listed) {
                    if (m_callbacks.activate)
                        m_callbacks.activate(listed, DockPreviewClick::primary);
                }),
                withWindow([this](const WindowDescriptor &listed) {
                    if (m_callbacks.activate)
                        m_callbacks.activate(listed, DockPreviewClick::secondary);
                }),
                withWindow([this](const WindowDescriptor &listed) {
                    if (m_callbacks.close)
                        m_callbacks.close(listed);
                }),
                {},
            };
            // The hover action takes an argument, which the functions made by withWindow do not,
            // so it repeats the lookup itself.
            actions.hoverChanged = [this, id](bool hovered) {
                // A leaving window is not listed any more; its card still says the pointer left.
                for (const WindowDescriptor &listed : m_model.windows.value())
                    if (listed.id == id) {
                        if (m_callbacks.hoverWindow)
                            m_callbacks.hoverWindow(listed, hovered);
                        return;
                    }
            };
            card = new DockPreviewCard(m_environment, m_viewport, id, std::move(actions), m_stripContent);
            // A child added to a parent that is already on screen stays hidden until it is shown.
            card->show();
            if (animateEntries)
                card->appear();
        }
        // Reused and new cards alike get fresh content on each sync, so a changed title, thumbnail
        // or loading state needs no path of its own.
        DockPreviewCardContent content;
        content.descriptor = window;
        content.thumbnail = thumbnails.value(window.id);
        content.isThumbnailLoading = loading.contains(window.id);
        // Depends on the swap preference, one reason why preference changes lead to a sync as
        // well.
        content.primaryActivationSpace = primaryActivationSpace(window);
        content.canClose = m_callbacks.allowsClose(window);
        card->setContent(std::move(content));
        cards.append(card);
    }
    for (DockPreviewCard *leaving : std::as_const(existing))
        leaving->leave();
    // std::equal: Qt's own list comparison passes memcmp a null pointer for empty lists.
    m_listChanged = !std::equal(cards.cbegin(), cards.cend(), m_cards.cbegin(), m_cards.cend());
    // Replaced after the comparison above, which needs the old list. That compares card pointers
    // in order, so a reordering counts as a change while new content in the same cards does not.
    m_cards = std::move(cards);
}

void DockPreviewView::syncDiskSection()
{
    // The section exists only while there are disks to show; windowAreaHeight and layoutContents
    // take a null m_diskSection to mean that the windows have the whole height.
    const bool shows = m_finderDisks && !m_finderDisks->disks().isEmpty();
    if (!shows) {
        delete m_diskSection;
        m_diskSection = nullptr;
        return;
    }
    if (!m_diskSection) {
        FinderDiskSection::Actions actions{
            [this](const FinderDisk &disk) {
                if (m_callbacks.openDisk)
                    m_callbacks.openDisk(disk);
            },
            [this](const FinderDisk &disk) {
                if (m_callbacks.ejectDisk)
                    m_callbacks.ejectDisk(disk);
            },
            [this] {
                if (m_callbacks.ejectAllDisks)
                    m_callbacks.ejectAllDisks();
            },
        };
        m_diskSection = new FinderDiskSection(m_finderDisks, std::move(actions), 0, this);
        m_diskSection->show();
    }
}

// Places the strip, cards, fades and disk section from the view's present size. It runs from sync
// and from resizeEvent, and creates or removes nothing.
void DockPreviewView::layoutContents()
{
    const double scale = rootScale();
    const QSizeF points = pointSize();
    const int viewWidth = int(points.width());
    const bool hasWindows = !m_model.windows.value().isEmpty();
    const double windowArea = windowAreaHeight();
    if (m_strip) {
        m_strip->setVisible(hasWindows);
        // The extra point leaves room for the separator line that paintEvent draws right under the
        // header.
        const double top = headerHeight + 1;
        const double stripHeight = std::max(0.0, windowArea - top);
        const double stripRounded = double(std::lround(stripHeight));
        m_strip->setGeometry(logicalFromRoot(QRectF(0, std::trunc(top), viewWidth, stripRounded), scale));
        const double contentWidth = DockPreviewBehavior::contentWidth(int(m_cards.size()));
        // The row's height, or the strip's when that is taller: cards centred vertically in it.
        const double rowHeight = 2 * stripVerticalPadding + DockPreviewCard::height;
        const double contentHeight = stripHeight > rowHeight ? std::trunc(stripHeight) : rowHeight;
        // Rounded up so that a fraction of a point cannot cut off the end of the row.
        m_stripContent->setFixedSize(
            logicalFromRoot(QRectF(0, 0, std::ceil(contentWidth), contentHeight), scale).size());
        // If the strip is no taller than the row, this comes to exactly stripVerticalPadding; in a
        // taller strip the spare height is split evenly above and below the cards.
        const double cardTop = std::max(0.0, (std::max(stripHeight, rowHeight) - DockPreviewCard::height) / 2);
        // A list change glides the cards that stay to their new places; a leaving card stays
        // where it was.
        const bool animate = std::exchange(m_listChanged, false) && isVisible();
        // The flag was cleared as it was read, so a plain resize later puts the cards in place
        // without gliding. Positions are in points: with a padding of 10 and a slot of 200, the
        // third card stands at 410.
        for (qsizetype i = 0; i < m_cards.size(); ++i)
            m_cards[i]->placeAt(
                QPoint(int(stripHorizontalPadding + double(i) * dockStripSlot), int(std::lround(cardTop))), animate);
        // The fades leave the vertical padding free: in a strip 200 high with a padding of 10, the
        // band starts at 10 and is 180 high.
        const QRectF band(0, std::trunc(stripVerticalPadding), std::trunc(edgeFadeWidth),
                          std::max(0.0, stripRounded - std::trunc(2 * stripVerticalPadding)));
        m_fades[0]->setGeometry(logicalFromRoot(band, scale));
        // The same band moved to the right edge: in a view 600 wide with fades of 24, it starts at
        // 576.
        m_fades[1]->setGeometry(logicalFromRoot(band.translated(viewWidth - std::trunc(edgeFadeWidth), 0), scale));
        // The viewport is a sibling of the fades, so they have to be lifted above it to be seen.
        m_fades[0]->raise();
        m_fades[1]->raise();
    }
    if (m_diskSection) {
        // Whatever the windows do not take goes to the disks, down to nothing in a low view.
        const double available = std::max(0.0, points.height() - windowArea);
        m_diskSection->setRootScale(scale);
        m_diskSection->setAvailableHeight(available);
        m_diskSection->setGeometry(logicalFromRoot(
            QRectF(0, double(std::lround(windowArea)), viewWidth, double(std::lround(available))), scale));
    }
}

// Brings the buttons, the fades and the header's painted part in line with the scroll state. It
// runs after each sync and resize and whenever the reported offset changes.
void DockPreviewView::updateHeader()
{
    const DockPreviewScrollState state = scrollState();
    const bool overflow = state.hasOverflow();
    const double scale = rootScale();
    const double viewWidth = std::trunc(pointSize().width());
    double right = viewWidth - headerPadding;
    // Works from the right edge inwards, so forward comes first and ends up outermost. In a view
    // 400 wide with a padding of 12, a side of 20 and a spacing of 6, forward stands at 368 and
    // backward at 342.
    for (DockPreviewScrollDirection direction :
         {DockPreviewScrollDirection::forward, DockPreviewScrollDirection::backward}) {
        DockPreviewScrollButton *button = m_buttons[directionIndex(direction)];
        // Both buttons show or hide together; at one end of the row the button is merely disabled,
        // so its neighbour does not shift under the pointer.
        button->setVisible(overflow);
        button->setEnabled(state.canScroll(direction));
        if (overflow) {
            right -= scrollButtonSide;
            const QPointF corner(double(std::lround(right)),
                                 double(std::lround((headerHeight - scrollButtonSide) / 2)));
            button->setGeometry(logicalFromRoot(QRectF(corner, QSizeF(scrollButtonSide, scrollButtonSide)), scale));
            right -= headerSpacing;
        }
    }
    const bool hasWindows = !m_model.windows.value().isEmpty();
    // The two fades are created and cleared as a pair, so testing the first is enough.
    if (m_fades[0]) {
        m_fades[0]->setVisible(hasWindows && state.canScrollBackward());
        m_fades[1]->setVisible(hasWindows && state.canScrollForward());
    }
    // The title and count are painted around the buttons, so the header has to be redrawn with
    // them. The extra pixel to the right and below covers what rounding to logical pixels may
    // lose.
    update(logicalFromRoot(QRectF(0, 0, viewWidth, headerHeight), scale).adjusted(0, 0, 1, 1));
}

void DockPreviewView::setContentOffset(double offset)
{
    // An unchanged offset needs no new header or repaint.
    if (m_contentOffset == offset)
        return;
    m_contentOffset = offset;
    updateHeader();
}

void DockPreviewView::page(DockPreviewScrollDirection direction)
{
    const std::optional<int> index = scrollState().targetIndex(direction);
    const QList<WindowDescriptor> &windows = m_model.windows.value();
    if (!index || *index < 0 || *index >= windows.size() || !m_strip)
        return; // the list changed since the layout
    // The first card takes the row's leading edge with it, the last one its trailing edge.
    const bool last = *index == windows.size() - 1;
    // A default target means an end of the row; only a card between the first and the last is
    // addressed by its window.
    DockPreviewScrollTarget target;
    if (*index != 0 && !last)
        target = {DockPreviewScrollTarget::Kind::window, windows[*index].id};
    // The strip scrolls in logical pixels.
    const int maximum = std::max(0, m_stripContent->width() - m_strip->viewport()->width());
    // The last card is tested first, so it wins when a lone window is both first and last. With
    // content 900 wide and a viewport of 600, the last step goes to 300 and the first to 0.
    int x = last ? maximum : 0;
    if (target.kind == DockPreviewScrollTarget::Kind::window) {
        const DockPreviewCard *card = this->card(target.windowID);
        if (!card)
            return;
        // placeTarget is where the layout put the card, in points; the widget itself may still be
        // gliding there. A card at 500 with a maximum of 300 scrolls to 300, since the row ends
        // there.
        x = std::min(maximum, int(std::lround(card->placeTarget().x() / rootScale())));
    }
    scrollTo(x);
}

void DockPreviewView::scrollTo(int x)
{
    QScrollBar *bar = m_strip->horizontalScrollBar();
    // setValue clamps to the bar's range, so a range not yet updated would cut the step short.
    if (bar->maximum() < x)
        bar->setRange(0, x); // the content grew in this turn; the area catches up later
    if (m_environment.motionReduced()) {
        // A tick still to come would otherwise overwrite the jump.
        if (m_pagingTicker)
            m_pagingTicker->stop();
        bar->setValue(x);
        return;
    }
    // Starts from where the bar is now, so a click during a running step carries on from the point
    // reached instead of jumping back.
    m_pagingFrom = bar->value();
    m_pagingTarget = x;
    m_pagingTicker->start(pagingDuration);
}

void DockPreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize leaves the cards and their content as they are, so a full sync is not needed; the
    // width does decide whether the row overflows, hence the header update.
    layoutContents();
    updateHeader();
}

// Returns the first window's icon prepared for the header and keeps the result until the image or
// the pixel density changes. With no windows or no icon the result is a null image, which
// paintEvent tests for. The reference points to the cache, so a later call may change what it
// shows.
const QImage &DockPreviewView::headerIcon() const
{
    const QList<WindowDescriptor> &windows = m_model.windows.value();
    const QImage icon = windows.isEmpty() ? QImage() : windows.first().icon;
    const qreal ratio = devicePixelRatioF() / rootScale();
    // cacheKey identifies the image's contents, so another application's icon or a replaced one is
    // prepared anew.
    const qint64 key = icon.isNull() ? 0 : icon.cacheKey();
    if (key != m_headerIconKey || ratio != m_headerIconRatio) {
        m_headerIconKey = key;
        m_headerIconRatio = ratio;
        m_headerIcon = icon.isNull() ? QImage() : WindowCardParts::prepareIcon(icon, headerIconSide, ratio);
    }
    return m_headerIcon;
}

void DockPreviewView::paintEvent(QPaintEvent *)
{
    const QPalette &colours = palette();
    const MaterialLook material = m_environment.panelMaterial(colours);
    const QColor primary = material.primary;
    const QColor secondary = material.secondary;
    const double scale = rootScale();
    const QSizeF points(std::trunc(pointSize().width()), std::trunc(pointSize().height()));
    const qreal ratio = devicePixelRatioF() / scale;
    const QSize pixels = (points * ratio).toSize();
    const bool separator = !m_model.windows.value().isEmpty();
    // The panel's background is kept as an image, since scrolling repaints the header often while
    // the shape stays the same. Each value drawn into it is part of this test; anything new that
    // affects the drawing has to be added here, or the old image stays on screen.
    if (m_panel.size() != pixels || m_panel.devicePixelRatio() != ratio || m_panelPrimary != primary.rgba()
        || m_panelMaterial != material.fill.rgba() || m_panelSeparator != separator) {
        m_panelPrimary = primary.rgba();
        m_panelMaterial = material.fill.rgba();
        m_panelSeparator = separator;
        m_panel = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_panel.setDevicePixelRatio(ratio);
        // A new QImage holds uninitialised memory, and the corners outside the shape are not
        // painted below.
        m_panel.fill(Qt::transparent);
        QPainter panel(&m_panel);
        panel.setRenderHint(QPainter::Antialiasing);
        // The inset of half a point keeps the outline, 1 point wide and centred on the path,
        // wholly inside the image.
        const QPainterPath shape =
            ContinuousCornerPath::roundedRect(QRectF(QPointF(), points).adjusted(0.5, 0.5, -0.5, -0.5), panelRadius);
        panel.fillPath(shape, material.fill);
        panel.setPen(QPen(SemanticColors::withOpacity(primary, 0.12), 1));
        panel.drawPath(shape);
        if (separator)
            panel.fillRect(QRectF(separatorInset, headerHeight, points.width() - 2 * separatorInset, 1),
                           SemanticColors::withOpacity(primary, 0.09));
    }
    QPainter painter(this);
    painter.scale(1 / scale, 1 / scale);
    painter.drawImage(QPointF(0, 0), m_panel);
    painter.setRenderHint(QPainter::Antialiasing);

    // Header: icon, title, and the count before the buttons.
    double left = headerPadding;
    const double centreY = headerHeight / 2;
    // The icon is centred in a square slot: 12 wide in a slot of 16, it is drawn 2 points in. The
    // title moves by the full slot, so its place does not depend on the icon's shape.
    if (const QImage &icon = headerIcon(); !icon.isNull()) {
        const QSizeF size = icon.deviceIndependentSize();
        painter.drawImage(QPointF(left + (headerIconSide - size.width()) / 2, centreY - size.height() / 2), icon);
        left += headerIconSide + headerSpacing;
    }
    double right = points.width() - headerPadding;
    // The first button is the backward one, the leftmost of the two. Its x is in logical pixels
    // and is turned back into points here.
    if (scrollButtonsShown())
        right = std::round(m_buttons[0]->x() * scale) - headerSpacing;
    const QFont countFont = WindowCardParts::caption(font());
    const QString count = countLabel();
    const double countWidth = std::ceil(QFontMetricsF(countFont).horizontalAdvance(count));
    painter.setPen(secondary);
    painter.setFont(countFont);
    painter.drawText(QRectF(right - countWidth, 0, countWidth + 1, headerHeight), Qt::AlignRight | Qt::AlignVCenter,
                     count);
    const QFont titleFont = WindowCardParts::caption(font(), QFont::Medium);
    // The title gets what the icon, count and buttons leave over, and is shortened with an
    // ellipsis when that is too little; in a very narrow view the width stops at 0.
    const double titleWidth = std::max(0.0, right - countWidth - headerSpacing - left);
    painter.setFont(titleFont);
    painter.drawText(QRectF(left, 0, titleWidth, headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(headerTitle(), Qt::ElideRight, titleWidth));
}

} // namespace Vorazar
