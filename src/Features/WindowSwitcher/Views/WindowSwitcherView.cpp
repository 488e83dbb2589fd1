/*
 * Draws the switcher panel from the overlay model and passes card actions to the owner's
 * callbacks. Model changes and scroll requests set flags and queue one sync, which matches cards
 * to windows by id, fills in their content, lays out the row and only then scrolls to the
 * selection. Preference and keyboard layout changes repaint without a sync. Sizes are worked out
 * in points and divided by the root scale to get Qt's logical pixels, so the layout, the footer
 * and the panel's paint must all use the same scale.
 */
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"

#include "Core/Previews/WindowCardParts.h"
#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/WindowSwitcher/Views/SwitcherCardAccessible.h"
#include "Platform/KeyboardLayout.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/DevicePixels.h"
#include "Shared/Interface/AnimationTicker.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {
// The distance from one card's left edge to the next one's.
const double cardSlot = SwitcherCard::cardWidth + WindowSwitcherView::cardSpacing;
const double rowHeight = 2 * WindowSwitcherView::rowPadding + SwitcherCard::cardHeight;

// The width in points. Each card brings a gap and the last gap is taken off again: three cards
// need three card widths plus 2 × 18 + 2 × 12 = 60 points. An empty row returns early, as it has
// no gap to take off.
double rowWidth(qsizetype cards)
{
    if (cards <= 0)
        return 2 * WindowSwitcherView::rowPadding;
    return 2 * WindowSwitcherView::rowPadding + double(cards) * cardSlot - WindowSwitcherView::cardSpacing;
}
} // namespace

// The key hints under the row: a key cap and its label for each bound command, centred. Keeps
// its padding when no command is bound.
class WindowSwitcherView::Footer : public QWidget {
public:
    explicit Footer(WindowSwitcherView &view)
        : QWidget(&view)
        , m_view(view)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    // In points.
    double pointHeight() const { return std::ceil(footerTopPadding + lineHeight() + footerBottomPadding); }

    QFont labelFont() const { return WindowCardParts::caption2(font()); }
    QFont keyFont() const { return WindowCardParts::caption2(font(), QFont::Medium); }
    double keyCapHeight() const { return QFontMetricsF(keyFont()).height() + 2 * keyCapVerticalPadding; }
    // The key cap or the label, whichever is taller, so that both can be centred on one line. The
    // footer's fixed height is built on this value.
    double lineHeight() const { return std::max(keyCapHeight(), QFontMetricsF(labelFont()).height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QList<FooterHint> hints = m_view.footerHints();
        if (hints.isEmpty())
            return;
        const double scale = m_view.rootScale();
        QPainter painter(this);
        // From here on the painter works in points, which is why the widget's width is multiplied
        // by the scale before centring.
        painter.scale(1 / scale, 1 / scale);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF labelMetrics(labelFont());
        const QFontMetricsF keyMetrics(keyFont());
        const auto capWidth = [&](const FooterHint &hint) {
            return keyMetrics.horizontalAdvance(hint.keys) + 2 * keyCapHorizontalPadding;
        };
        // Starting one spacing below zero cancels the spacing added after the last hint. Two hints
        // 50 and 40 wide give -16 + 66 + 56 = 106.
        double total = -footerHintSpacing;
        for (const FooterHint &hint : hints)
            total += capWidth(hint) + keyCapSpacing + labelMetrics.horizontalAdvance(hint.label) + footerHintSpacing;
        double x = (width() * scale - total) / 2;
        const double centreY = footerTopPadding + lineHeight() / 2;
        const QColor secondary = m_view.m_environment.panelMaterial(palette()).secondary;
        for (const FooterHint &hint : hints) {
            // The cap is as wide as its text plus padding, the same sum the total used; the two
            // must agree or the row of hints drifts off centre.
            const QRectF cap(x, centreY - keyCapHeight() / 2, capWidth(hint), keyCapHeight());
            painter.fillPath(ContinuousCornerPath::roundedRect(cap, cap.height() / 2),
                             SemanticColors::quaternary(palette()));
            painter.setPen(secondary);
            painter.setFont(keyFont());
            painter.drawText(cap, Qt::AlignCenter, hint.keys);
            x = cap.right() + keyCapSpacing;
            const double labelWidth = labelMetrics.horizontalAdvance(hint.label);
            painter.setFont(labelFont());
            painter.drawText(QRectF(x, centreY - labelMetrics.height() / 2, labelWidth + 1, labelMetrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, hint.label);
            x += labelWidth + footerHintSpacing;
        }
    }

private:
    WindowSwitcherView &m_view;
};

// Builds the row and the footer first, then subscribes, then draws once without animation, so the
// handlers find their widgets in place and the first cards do not fade in.
WindowSwitcherView::WindowSwitcherView(WindowListOverlayModel &model, PreferencesStore &preferences,
                                       Callbacks callbacks, SwitcherCardEnvironment environment,
                                       std::function<bool(const WindowDescriptor &)> allowsClose, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_callbacks(std::move(callbacks))
    , m_environment(std::move(environment))
    , m_allowsClose(std::move(allowsClose))
{
    m_environment.preferences = &preferences;
    if (!m_allowsClose)
        m_allowsClose = [](const WindowDescriptor &window) { return window.canClose(); };
    installSwitcherCardAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_rowContent = new QWidget;
    m_scroll->setWidget(m_rowContent);
    // The area fills its viewport and its widget by default, which would hide the panel's material.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowContent->setAutoFillBackground(false);
    m_footer = new Footer(*this);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(m_scroll);
    layout->addWidget(m_footer);

    if (m_environment.scheduler)
        m_scrollTicker = std::make_unique<AnimationTicker>(*m_environment.scheduler, [this] {
            // Moves from the stored start towards the target by the spring's progress: from 100 to
            // 300, a progress of 0.5 sets the bar to 200.
            const double progress = scrollSpring.value(m_scrollTicker->elapsed());
            m_scroll->horizontalScrollBar()->setValue(
                int(std::lround(m_scrollFrom + (m_scrollTarget - m_scrollFrom) * progress)));
        });

    // Properties publish before they store: draw on the next turn, when every value is in.
    m_modelSubscription = m_model.objectWillChange.connect([this] { scheduleSync(); });
    m_scrollSubscription = m_model.selectionScrollRequest.subscribe([this](std::int64_t) {
        if (std::exchange(m_firstScrollValue, false))
            return; // the current value, delivered on subscription: not a request
        // The scroll waits for the sync, which lays out the cards first. Scrolling here would
        // measure the row as it was before the change.
        m_scrollPending = true;
        scheduleSync();
    });
    m_preferencesSubscription = preferences.objectWillChange().connect([this] { repaintCards(); });
    // Key names depend on the keyboard layout, and the footer reads them again at each paint, so a
    // repaint is enough.
    connect(&m_environment.keyboardLayout, &Platform::KeyboardLayout::layoutChanged, this, [this] {
        repaintCards();
        m_footer->update();
    });
    sync(false);
}

WindowSwitcherView::~WindowSwitcherView()
{
    // The ticker's callback uses the scroll area, so it must be gone before the area is deleted.
    m_scrollTicker.reset();
    // The cards refer to this view's environment: they go first.
    delete m_scroll;
}

QWidget *WindowSwitcherView::footer() const { return m_footer; }

int WindowSwitcherView::scrollOffset() const { return m_scroll->horizontalScrollBar()->value(); }

// Hints come in the order of the table, and a command without a binding is left out. Nothing is
// stored: the list is built from the model's current shortcuts at each call.
QList<WindowSwitcherView::FooterHint> WindowSwitcherView::footerHints() const
{
    static const std::pair<ShortcutCommand, const char *> commands[] = {
        {ShortcutCommand::switcherConfirm, "Select"},
        {ShortcutCommand::switcherClose, "Close"},
        {ShortcutCommand::switcherQuit, "Quit"},
        {ShortcutCommand::switcherCancel, "Cancel"},
    };
    QList<FooterHint> hints;
    const CommandShortcuts &shortcuts = m_model.switcherShortcuts.value();
    for (const auto &[command, label] : commands) {
        const auto binding = shortcuts.find(command);
        if (binding != shortcuts.end())
            hints.append({binding->second.displayString(&m_environment.keyboardLayout), QString::fromLatin1(label)});
    }
    return hints;
}

// Folds a burst of changes into one redraw: the first call queues it and later calls return until
// a sync clears the flag.
void WindowSwitcherView::scheduleSync()
{
    if (std::exchange(m_syncPending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is already down if a direct sync, such as the one for an opening, ran in
            // the meantime; this turn then has nothing left to draw. Whether to animate is decided
            // now, not when the change was announced.
            if (m_syncPending)
                sync(isVisible() && !m_environment.motionReduced());
        },
        Qt::QueuedConnection);
}

void WindowSwitcherView::drawForOpening()
{
    // Cards of the last session may still be fading out.
    for (SwitcherCard *card : m_rowContent->findChildren<SwitcherCard *>(Qt::FindDirectChildrenOnly)) {
        // Leaving cards are no longer in m_cards, so the sync below would not find them; they are
        // looked up among the row's children instead.
        if (card->isLeaving()) {
            card->hide();
            card->deleteLater();
        }
    }
    sync(false);
}

// Brings the cards in line with the model. A window that stays keeps its card widget, a new window
// gets a new card, and a card whose window is gone fades out or is removed at once, depending on
// `animated`.
void WindowSwitcherView::sync(bool animated)
{
    // Cleared before the work, so a change announced while this runs can queue another sync.
    m_syncPending = false;
    const QList<WindowDescriptor> &windows = m_model.windows.value();
    const std::int64_t selection = m_model.selectionIndex.value();
    const CommandShortcuts &shortcuts = m_model.switcherShortcuts.value();
    QHash<QString, SwitcherCard *> existing;
    for (SwitcherCard *card : std::as_const(m_cards))
        existing.insert(card->content().descriptor.id, card);

    QList<SwitcherCard *> cards;
    for (qsizetype offset = 0; offset < windows.size(); ++offset) {
        const WindowDescriptor &window = windows[offset];
        // Taking the card out of the map leaves behind just the cards whose windows are gone.
        SwitcherCard *card = existing.take(window.id);
        if (!card) {
            card = new SwitcherCard(m_environment, {}, m_rowContent);
            // Reads the descriptor from the card when the action fires, so a reused card reports
            // the window as last synced rather than as it was when the card was made. An empty
            // callback is skipped.
            const auto forward = [this, card](WindowCallback Callbacks::*member) {
                return [this, card, member] {
                    if (const auto &callback = m_callbacks.*member)
                        callback(card->content().descriptor);
                };
            };
            card->setActions({forward(&Callbacks::select), forward(&Callbacks::activate), forward(&Callbacks::close)});
        }
        SwitcherCardContent content;
        content.descriptor = window;
        content.thumbnail = m_model.thumbnails.value().value(window.id);
        content.isThumbnailLoading = m_model.thumbnailLoadingIDs.value().contains(window.id);
        // The first nine cards carry a number and its shortcut: offset 0 shows 1 and uses the
        // first number command. Later cards keep the defaults.
        if (offset < 9) {
            content.number = int(offset + 1);
            const auto binding = shortcuts.find(numberCommands[std::size_t(offset)]);
            if (binding != shortcuts.end())
                content.selectionShortcut = binding->second;
        }
        content.canClose = m_allowsClose(window);
        // A selection index outside the list leaves every card unselected.
        content.selected = offset == selection;
        card->setContent(std::move(content));
        cards.append(card);
    }
    for (SwitcherCard *leaving : std::as_const(existing)) {
        if (animated) {
            leaving->leave(listChangeSpring);
        } else {
            leaving->hide();
            leaving->deleteLater();
        }
    }
    for (SwitcherCard *card : std::as_const(cards)) {
        // m_cards still holds the previous list here, which is how new cards are told from kept
        // ones. It must not be replaced before this loop ends.
        if (!m_cards.contains(card)) {
            card->show();
            if (animated)
                card->appear(listChangeSpring);
        }
    }
    m_cards = std::move(cards);
    layoutCards();
    m_footer->update();
    // Runs after the layout, since the target comes from the cards' new positions. The request is
    // used up even if no window is selected.
    if (std::exchange(m_scrollPending, false))
        scrollToSelection();
}

void WindowSwitcherView::applyScale()
{
    const double scale = rootScale();
    // The stored scale starts at 0, which no real scale equals, so the first call gets through.
    if (scale == m_appliedScale)
        return;
    m_appliedScale = scale;
    // Points become logical pixels by division: a margin of 4 is 2 at scale 2, and 3 at scale 1.5
    // after rounding.
    const int margin = int(std::lround(int(panelMargin) / scale));
    layout()->setContentsMargins(margin, margin, margin, margin);
    // The row gives up some of its padding where the footer's font is tall: the panel stays 256
    // points high, and the window system never grows it to the layout's minimum.
    m_scroll->setMinimumHeight(int(std::lround(int(SwitcherCard::cardHeight) / scale)));
    m_scroll->setMaximumHeight(int(std::lround(int(rowHeight) / scale)));
    m_footer->setFixedHeight(int(std::lround(m_footer->pointHeight() / scale)));
}

void WindowSwitcherView::layoutCards()
{
    applyScale();
    const double scale = rootScale();
    // The scroll area does not resize its widget, so the row's size is set here; the scroll range
    // is later derived from this width.
    m_rowContent->setFixedSize(
        logicalFromRoot(QRectF(0, 0, std::ceil(rowWidth(m_cards.size())), int(rowHeight)), scale).size());
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        // The widget starts outlineMargin before its slot. For the second card that is 18 +
        // cardWidth + 12 - outlineMargin, rounded to a whole point below.
        const double x = rowPadding + double(i) * cardSlot - SwitcherCard::outlineMargin;
        m_cards[i]->placeAt(
            QPointF(double(std::lround(x)), double(std::lround(rowPadding - SwitcherCard::outlineMargin))));
    }
}

// Centres the selected card in the viewport as far as the row's ends allow. Without a selection,
// or without a card for it, the row stays where it is.
void WindowSwitcherView::scrollToSelection()
{
    const auto selected = m_model.selectedWindow();
    if (!selected)
        return;
    const auto card = std::find_if(m_cards.cbegin(), m_cards.cend(), [&](const SwitcherCard *card) {
        return card->content().descriptor.id == selected->id;
    });
    if (card == m_cards.cend())
        return;
    const int viewport = m_scroll->viewport()->width();
    const int maximum = std::max(0, m_rowContent->width() - viewport);
    const int centre = (*card)->x() + (*card)->width() / 2;
    // With a viewport of 800 and a row of 2000 the maximum is 1200: a card centred at 1500 scrolls
    // to 1100, one at 1900 would need 1500 and stops at 1200. A row that fits has maximum 0 and
    // stays at 0.
    const int target = std::clamp(centre - viewport / 2, 0, maximum);
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    if (bar->maximum() < maximum)
        bar->setRange(0, maximum); // the row was resized in this turn; the area catches up later
    if (m_environment.motionReduced()) {
        // A scroll still running would overwrite the value set below on its next tick.
        if (m_scrollTicker)
            m_scrollTicker->stop();
        bar->setValue(target);
        return;
    }
    // Starting from the bar's present value lets a request that arrives in mid-scroll carry on
    // from there without a jump.
    m_scrollFrom = bar->value();
    m_scrollTarget = target;
    m_scrollTicker->start(scrollSpring.settlingTime());
}

// Asks for a repaint only; the cards' content and places stay as the last sync left them.
void WindowSwitcherView::repaintCards()
{
    for (SwitcherCard *card : std::as_const(m_cards))
        card->update();
}

void WindowSwitcherView::paintEvent(QPaintEvent *)
{
    // The panel's material and outline, drawn again only when the size or the colours change.
    const double scale = rootScale();
    const QSizeF points = QSizeF(size()) * scale;
    // Image pixels per point. At a device ratio of 2, a view 600 wide makes an image 1200 wide
    // either way: 1200 points at ratio 1 with root scale 2, or 600 points at ratio 2 with root
    // scale 1.
    const qreal ratio = devicePixelRatioF() / scale;
    const QColor material = m_environment.panelMaterial(palette()).fill;
    const QColor outline = SemanticColors::withOpacity(SemanticColors::primary(palette()), 0.12);
    const QSize pixels = (points * ratio).toSize();
    // These four values are the key of the stored image. Anything new that affects the drawing
    // below must be compared here as well, or the old picture stays on screen.
    if (m_panel.size() != pixels || m_panel.devicePixelRatio() != ratio || m_panelMaterial != material.rgba()
        || m_panelOutline != outline.rgba()) {
        m_panelMaterial = material.rgba();
        m_panelOutline = outline.rgba();
        m_panel = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_panel.setDevicePixelRatio(ratio);
        m_panel.fill(Qt::transparent);
        QPainter painter(&m_panel);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the outline, which is centred on the shape's edge and so
        // reaches half a point beyond it.
        const QRectF panel = QRectF(QPointF(), points).adjusted(panelMargin, panelMargin, -panelMargin, -panelMargin);
        const QPainterPath shape = ContinuousCornerPath::roundedRect(panel, panelRadius);
        painter.fillPath(shape, material);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(shape);
    }
    QPainter painter(this);
    painter.scale(1 / scale, 1 / scale);
    // The image carries its own pixel ratio, so it is placed in points and covers the whole view
    // under the painter's scale.
    painter.drawImage(QPointF(0, 0), m_panel);
}

} // namespace Vorazar
