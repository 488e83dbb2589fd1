/*
 * Runs the zone map: a miniature display with a cell for each zone and a practice window to drag,
 * beside or below the pane that edits the selected zone. Input changes the selection, the hover,
 * the browsed choice or the practice state, and then `refresh` derives everything visible from
 * these and the preferences. `refresh` hands new targets to the motion values in `followTargets`,
 * and `presentMotion` puts their current values on screen, both at the end of a refresh and on
 * each animation step. Store changes arrive through a queued refresh, as they are announced before
 * they take effect. The display widget turns mouse and key events into calls on the map and paints
 * what the map presents.
 */
#include "Features/EdgeSnap/Settings/SnapZoneMap.h"

#include "Features/EdgeSnap/Preview/EdgePreviewModel.h"
#include "Features/EdgeSnap/Preview/EdgePreviewView.h"
#include "Features/EdgeSnap/SnapZoneMapGeometry.h"
#include "Features/Layouts/Views/DisplayPreview.h"
#include "Features/EdgeSnap/Settings/SnapZoneEditorLayout.h"
#include "Platform/ModifierFlags.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/AccessibleValue.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

// Used both for the cells' frames and for resolving a point, so what a cell covers matches what a
// hover or a centre point resolves to.
constexpr double zoneMapEdgeThickness = 30;
constexpr double zoneMapCompactHeight = 160;
constexpr double zoneMapCornerRadius = 9;

// Scales the position as well as the size, so the frame must be measured from the same origin as
// the map. At 0.2, a frame at 100, 50 sized 400 by 300 becomes one at 20, 10 sized 80 by 60.
Rect scaledToMap(const Rect &r, double s) { return {r.minX() * s, r.minY() * s, r.width() * s, r.height() * s}; }

} // namespace

// Alt stands for option and Meta for command. The flags combine, so Alt with Shift sets both bits,
// and other Qt modifiers such as the keypad's are dropped.
std::uint64_t practiceModifierFlags(Qt::KeyboardModifiers modifiers)
{
    std::uint64_t flags = 0;
    if (modifiers & Qt::AltModifier)
        flags |= ModifierFlag::option;
    if (modifiers & Qt::MetaModifier)
        flags |= ModifierFlag::command;
    if (modifiers & Qt::ControlModifier)
        flags |= ModifierFlag::control;
    if (modifiers & Qt::ShiftModifier)
        flags |= ModifierFlag::shift;
    return flags;
}

Qt::KeyboardModifiers practiceModifiersAfter(const QKeyEvent &event)
{
    // X11 reports the modifiers as they were before the key: a modifier key's own change is added here.
    Qt::KeyboardModifier own = Qt::NoModifier;
    switch (event.key()) {
    case Qt::Key_Alt:
        own = Qt::AltModifier;
        break;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        own = Qt::MetaModifier;
        break;
    case Qt::Key_Control:
        own = Qt::ControlModifier;
        break;
    case Qt::Key_Shift:
        own = Qt::ShiftModifier;
        break;
    default:
        // Any other key leaves the modifiers as the event has them.
        return event.modifiers();
    }
    // Pressing Alt with Shift held arrives as Shift and becomes Shift and Alt; releasing Alt
    // arrives as both and becomes Shift. Adding or removing a bit that is already right changes
    // nothing.
    return event.type() == QEvent::KeyRelease ? event.modifiers() & ~own : event.modifiers() | own;
}

// The order at the end matters: the cells must exist before `refresh` gives them values, and
// `m_motionReady` is set after that first refresh so that the opening state appears in place and
// does not animate in.
SnapZoneMap::SnapZoneMap(QList<EdgeSnapZone> zones, PreferencesStore &preferences, double height,
                         SnapZoneMapMotionSource motion, QWidget *parent)
    : QWidget(parent)
    , m_zones(std::move(zones))
    , m_preferences(preferences)
    , m_height(height)
    , m_motion(std::move(motion))
    , m_windowMotion(
          m_motion.scheduler, [this] { presentMotion(); }, Rect{})
    , m_previewFrameMotion(
          m_motion.scheduler, [this] { presentMotion(); }, Rect{})
    , m_previewOpacityMotion(
          m_motion.scheduler, [this] { presentMotion(); }, 0.0)
    , m_cellMotion(m_motion.scheduler, [this] { presentMotion(); }, {})
    , m_dragPresence(
          m_motion.scheduler, [this] { presentMotion(); }, 0.0)
    , m_regionSwap(
          m_motion.scheduler, [this] { presentMotion(); }, 1.0)
{
    m_editorPane = new SnapZoneEditorPane(*this, m_preferences, this);

    m_practicePane = new QWidget(this);
    auto *practiceLayout = new QVBoxLayout(m_practicePane);
    practiceLayout->setContentsMargins(0, 0, 0, 0);
    practiceLayout->setSpacing(16);
    m_disclosure = new QToolButton(m_practicePane);
    m_disclosure->setText(QStringLiteral("Practice map"));
    m_disclosure->setCheckable(true);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setArrowType(Qt::RightArrow);
    m_disclosure->setAutoRaise(true);
    connect(m_disclosure, &QToolButton::toggled, this, [this](bool on) { setShowsPracticeMap(on); });
    practiceLayout->addWidget(m_disclosure);

    auto *instructionsRow = new QHBoxLayout;
    m_instructions = new QLabel(m_practicePane);
    m_instructions->setWordWrap(true);
    m_instructions->setMinimumWidth(220);
    m_instructions->setForegroundRole(QPalette::PlaceholderText);
    instructionsRow->addWidget(m_instructions, 1);
    // The button starts outside both panes. The first `refresh` sees that its parent is not the
    // practice pane and puts it into the row that suits the width.
    m_resetAllButton = new QPushButton(QStringLiteral("Reset all zones…"), this);
    m_resetAllButton->setToolTip(QStringLiteral("Restore the default layout for every edge and corner."));
    connect(m_resetAllButton, &QPushButton::clicked, this, [this] { confirmResetAll(); });
    // This row has to stay the second item of the practice layout, since `refresh` finds it by
    // index 1.
    practiceLayout->addLayout(instructionsRow);

    m_display = new SnapZoneMapDisplay(*this, m_practicePane);
    practiceLayout->addWidget(m_display, 0, Qt::AlignHCenter);

    auto *captionRow = new QHBoxLayout;
    captionRow->setSpacing(8);
    m_captionSymbol = new QLabel(m_practicePane);
    // The fixed size keeps the caption text in place when the symbol changes.
    m_captionSymbol->setFixedSize(captionSymbolSize, captionSymbolSize);
    captionRow->addWidget(m_captionSymbol, 0, Qt::AlignTop);
    m_caption = new QLabel(m_practicePane);
    m_caption->setWordWrap(true);
    // The minimum keeps a short caption from pulling up the buttons below it.
    m_caption->setMinimumHeight(32);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_caption->setForegroundRole(QPalette::PlaceholderText);
    captionRow->addWidget(m_caption, 1);
    practiceLayout->addLayout(captionRow);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_tryButton = new QPushButton(QStringLiteral("Try selected zone"), m_practicePane);
    connect(m_tryButton, &QPushButton::clicked, this, [this] {
        // The hover and the browsed choice feed the preview and the caption, so they are dropped
        // before `refresh` reads them.
        m_hover.reset();
        m_choicePreview.reset();
        m_practice.trySelectedZone(selectedZoneResolution(), practiceSettings());
        refresh();
    });
    m_floatButton = new QPushButton(QStringLiteral("Float window"), m_practicePane);
    m_floatButton->setToolTip(QStringLiteral("Return the practice window to the middle of the display."));
    connect(m_floatButton, &QPushButton::clicked, this, [this] {
        m_practice.floatWindow();
        refresh();
    });
    buttons->addStretch();
    buttons->addWidget(m_tryButton);
    buttons->addWidget(m_floatButton);
    buttons->addStretch();
    practiceLayout->addLayout(buttons);

    m_storeChanges = m_preferences.objectWillChange().connect([this] { scheduleRefresh(); });
    rebuildCells();
    refresh();
    m_motionReady = true;
}

SnapZoneMap::~SnapZoneMap()
{
    // The editor reports hiding while QWidget takes the children down, after this map is gone.
    m_editorPane->detach();
}

// The width is 1.6 times the height. A height of 200 gives 320 by 200, and 256 by 160 when
// compact; a height already under 160 is not enlarged.
Rect SnapZoneMap::mapBounds() const
{
    const double h = m_usesCompactMap ? std::min(m_height, zoneMapCompactHeight) : m_height;
    return {0, 0, 1.6 * h, h};
}

std::map<EdgeSnapZone, Rect> SnapZoneMap::zoneFrames() const
{
    // The corner size is stored as a percentage and passed on as a fraction: 25 becomes 0.25.
    return SnapZoneMapGeometry::frames(mapBounds(), m_preferences.edgeCornerZoneSize.value() / 100,
                                       zoneMapEdgeThickness);
}

// Takes the same bounds, corner fraction and edge thickness as `zoneFrames`. If the two calls
// differed, a point inside a cell could resolve as though it lay outside.
std::optional<EdgeSnapResolver::Resolution> SnapZoneMap::resolution(Point mapPoint) const
{
    return SnapZoneMapGeometry::resolution(mapPoint, mapBounds(), m_preferences.edgeCornerZoneSize.value() / 100,
                                           zoneMapEdgeThickness, m_preferences.edgeSnapAssignments.value());
}

// Follows the hovered point if there is one, else the centre of the preview zone's cell. A preview
// zone without a frame gives no result, even with a hover.
std::optional<EdgeSnapResolver::Resolution> SnapZoneMap::mapResolution() const
{
    const auto frames = zoneFrames();
    const auto frame = frames.find(previewZone());
    if (frame == frames.end())
        return std::nullopt;
    if (m_hover)
        return resolution(m_hover->point);
    return resolution({frame->second.midX(), frame->second.midY()});
}

// Leaves the hover out on purpose: the editor pane and the try button describe the selected zone
// and must not change as the pointer crosses other cells.
std::optional<EdgeSnapResolver::Resolution> SnapZoneMap::selectedZoneResolution() const
{
    const auto frames = zoneFrames();
    const auto frame = frames.find(m_selectedZone);
    if (frame == frames.end())
        return std::nullopt;
    return resolution({frame->second.midX(), frame->second.midY()});
}

namespace {

// Gathers one set of inputs for the caption's text, its state and the previewed action, so that
// the three agree. A drag over no zone has an empty target, just as no drag does, which is why
// `dragging` is passed separately.
SnapZoneMapCaptionInputs captionInputs(const SnapZoneMap &map, const PreferencesStore &preferences)
{
    SnapZoneMapCaptionInputs inputs;
    const auto &drag = map.practice().drag();
    inputs.dragging = drag.has_value();
    inputs.dragTarget = drag ? drag->target : std::nullopt;
    inputs.anywhereWithOption = preferences.edgeSnapAnywhereWithOption.value();
    inputs.hovering = map.hover().has_value();
    inputs.choicePreview = map.choicePreview();
    inputs.previewZone = map.previewZone();
    inputs.mapResolution = map.mapResolution();
    inputs.assignments = preferences.edgeSnapAssignments.value();
    return inputs;
}

} // namespace

std::optional<WindowAction> SnapZoneMap::previewedAction() const
{
    return SnapZoneMapCaption::previewedAction(captionInputs(*this, m_preferences));
}

// The frame is worked out in the practice display's own units, with the gap unscaled, and then
// scaled to the map. It is empty when nothing is previewed or the action yields no frame for the
// window.
std::optional<Rect> SnapZoneMap::previewFrame() const
{
    const auto action = previewedAction();
    if (!action)
        return std::nullopt;
    const auto settings = practiceSettings();
    const auto frame = EdgeSnapPlaygroundGeometry::frame(*action, settings.gap, m_practice.shownFrame(settings));
    if (!frame)
        return std::nullopt;
    return scaledToMap(*frame, m_practice.geometry().scale);
}

QString SnapZoneMap::caption() const { return SnapZoneMapCaption::text(captionInputs(*this, m_preferences)); }

EdgeSnapPlaygroundCaptionState SnapZoneMap::captionState() const
{
    return SnapZoneMapCaption::state(captionInputs(*this, m_preferences));
}

void SnapZoneMap::setSelectedZone(EdgeSnapZone zone)
{
    // A browsed choice belongs to the zone it was browsed for. Choosing the same zone again keeps
    // it.
    if (zone != m_selectedZone)
        m_choicePreview.reset();
    m_selectedZone = zone;
    refresh();
}

// Called by the assignment editor, sometimes from inside the editor pane's own refresh. The map
// then runs a whole nested refresh, in which the pane's part returns at once.
void SnapZoneMap::setChoicePreview(std::optional<WindowAction> action)
{
    m_choicePreview = action;
    refresh();
}

void SnapZoneMap::setShowsPracticeMap(bool shows)
{
    m_showsPracticeMap = shows;
    // `setChecked` emits `toggled`, which calls this method again. The second call finds the
    // button already matching, so the recursion ends there.
    if (m_disclosure->isChecked() != shows)
        m_disclosure->setChecked(shows);
    refresh();
}

// Read from the store on every call and not cached, so a practice step works with the preferences
// as they are at that moment.
SnapZonePracticeSettings SnapZoneMap::practiceSettings() const
{
    SnapZonePracticeSettings settings;
    settings.configuration = m_preferences.edgeSnapConfiguration();
    settings.gap = m_preferences.snapGap.value();
    settings.anywhereWithOption = m_preferences.edgeSnapAnywhereWithOption.value();
    settings.restoresSizeOnDragAway = m_preferences.edgeSnapRestoresSizeOnDragAway.value();
    return settings;
}

Rect SnapZoneMap::practiceWindowMapFrame() const
{
    return scaledToMap(m_practice.shownFrame(practiceSettings()), m_practice.geometry().scale);
}

// Called for each pointer move and key, so the refresh runs only when the practice says that the
// change matters.
void SnapZoneMap::setHeldModifiers(std::uint64_t modifiers)
{
    if (m_practice.setHeldModifiers(modifiers, practiceSettings()))
        refresh();
}

void SnapZoneMap::practiceDragChanged(Point location, Point startLocation)
{
    // The offset is measured from the press and not from the previous step: a press at x 100 and a
    // pointer now at 130 give 30, and a missed step does no harm.
    const Size translation{location.x - startLocation.x, location.y - startLocation.y};
    if (m_practice.dragChanged(location, startLocation, translation, practiceSettings())) {
        m_hover.reset();
        m_choicePreview.reset();
    }
    refresh();
}

void SnapZoneMap::practiceDragEnded(Point location, Point startLocation)
{
    const Size translation{location.x - startLocation.x, location.y - startLocation.y};
    if (const auto zone = m_practice.dragEnded(location, translation, practiceSettings())) {
        // The zone dropped on becomes the selected one. It is set here and not through
        // `setSelectedZone`, so that the drop causes one refresh, which also runs when the drop
        // hit no zone.
        if (*zone != m_selectedZone)
            m_choicePreview.reset();
        m_selectedZone = *zone;
    }
    refresh();
}

// Safe to call without a drag, as hiding the map and losing the focus both do; it then changes
// nothing.
void SnapZoneMap::cancelPracticeDrag()
{
    if (!m_practice.drag())
        return;
    m_practice.cancelDrag();
    refresh();
}

void SnapZoneMap::confirmResetAll()
{
    if (m_resetConfirmation)
        return;
    // Window-modal and opened, never run in a loop of its own.
    m_resetConfirmation = new QMessageBox(QMessageBox::Warning, QStringLiteral("Reset all snap zones?"),
                                          QStringLiteral("Reset all snap zones?"), QMessageBox::NoButton, this);
    m_resetConfirmation->setInformativeText(QStringLiteral(
        "Replace the saved layouts for every edge and corner. Window spacing and detection settings are kept."));
    auto *reset = m_resetConfirmation->addButton(QStringLiteral("Reset All Zones"), QMessageBox::DestructiveRole);
    m_resetConfirmation->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    m_resetConfirmation->setWindowModality(Qt::WindowModal);
    m_resetConfirmation->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_resetConfirmation, &QMessageBox::buttonClicked, this, [this, reset](QAbstractButton *button) {
        // The saved table is replaced only by the destructive button. Cancel, or closing the box,
        // leaves it as it was.
        if (button == reset)
            m_preferences.edgeSnapAssignments = EdgeSnapAssignments::standard();
    });
    m_resetConfirmation->open();
}

void SnapZoneMap::scheduleRefresh()
{
    // The store announces a change before it keeps it: read it once the change is done.
    if (m_refreshScheduled)
        return;
    // Several changes in one turn of the event loop share a single refresh. Since the map is the
    // context object, a queued call is dropped if the map is destroyed first.
    m_refreshScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refreshing, so a change made during the refresh queues another one.
            m_refreshScheduled = false;
            refresh();
        },
        Qt::QueuedConnection);
}

// The cells' callbacks hold their zone by value. The cells are children of the display, so their
// geometry is in map coordinates.
void SnapZoneMap::rebuildCells()
{
    qDeleteAll(m_cells);
    m_cells.clear();
    for (const auto zone : m_zones) {
        auto *cell = new SnapZoneCell(
            {zone}, [this, zone] { setSelectedZone(zone); },
            [this, zone](std::optional<Point> point) {
                // A leave report clears the hover only if it still belongs to this zone. When the
                // pointer goes from one cell to the next and the enter report comes first, the
                // late leave must not wipe out the new hover.
                if (point)
                    m_hover = Hover{zone, *point};
                else if (m_hover && m_hover->zone == zone)
                    m_hover.reset();
                refresh();
            },
            m_display);
        m_cells << cell;
    }
}

// Brings every part in line with the present state and may be called at any time after
// construction. The order counts: the map's width sets the practice scale, targets are set before
// they are presented, and the panes are placed last, once their contents and visibility are
// settled.
void SnapZoneMap::refresh()
{
    const Rect bounds = mapBounds();
    // Comes first because the frames computed below use the scale that follows from this width.
    m_practice.setMapWidth(bounds.width());
    m_display->setFixedSize(int(std::lround(bounds.width())), int(std::lround(bounds.height())));

    const auto frames = zoneFrames();
    const auto &assignments = m_preferences.edgeSnapAssignments.value();
    for (auto *cell : m_cells) {
        const EdgeSnapZone zone = cell->values().zone;
        const auto frame = frames.find(zone);
        // A zone without a frame keeps its old values here; `presentMotion` hides its cell when
        // the presented frames lack it too.
        if (frame == frames.end())
            continue;
        SnapZoneCell::Values values{zone,         assignments.assignment(zone), frame->second, bounds,
                                    std::nullopt, zone == m_selectedZone};
        if (m_hover && m_hover->zone == zone)
            values.hoverPosition = SnapZoneMapGeometry::position(m_hover->point, zone, bounds);
        cell->setValues(values);
    }
    followTargets();

    const auto inputs = captionInputs(*this, m_preferences);
    m_caption->setText(SnapZoneMapCaption::text(inputs));
    const QString captionSymbol = systemImage(SnapZoneMapCaption::state(inputs));
    // The symbol's name is kept as a property on the caption, so the pixmap is drawn again only
    // when the name changes and not on each drag step.
    if (m_caption->property("systemImage").toString() != captionSymbol) {
        m_caption->setProperty("systemImage", captionSymbol);
        m_captionSymbol->setPixmap(SymbolGlyph::draw(captionSymbol, captionSymbolSize,
                                                     m_caption->palette().color(QPalette::PlaceholderText),
                                                     devicePixelRatioF()));
    }

    const auto resolution = selectedZoneResolution();
    m_tryButton->setEnabled(m_practice.canTry(resolution));
    const QString help = SnapZoneMapCaption::practiceActionDescription(m_selectedZone, resolution, assignments);
    m_tryButton->setToolTip(help);
    m_tryButton->setAccessibleDescription(help);
    m_tryButton->setAccessibleName(SnapZoneMapCaption::tryAccessibilityLabel(m_selectedZone));
    m_floatButton->setEnabled(m_practice.canFloat());
    m_resetAllButton->setEnabled(!assignments.isStandard());
    m_instructions->setText(SnapZoneMapCaption::practiceInstructions(m_preferences.edgeSnapAnywhereWithOption.value()));

    // Narrow: the map folds into "Practice map" and the reset button joins the editor pane.
    m_disclosure->setVisible(m_usesCompactMap);
    m_disclosure->setArrowType(m_showsPracticeMap ? Qt::DownArrow : Qt::RightArrow);
    // Side by side, the map is open whatever the disclosure says; the disclosure counts only while
    // compact.
    const bool open = !m_usesCompactMap || m_showsPracticeMap;
    for (QWidget *w :
         {static_cast<QWidget *>(m_instructions), static_cast<QWidget *>(m_display), static_cast<QWidget *>(m_caption),
          static_cast<QWidget *>(m_tryButton), static_cast<QWidget *>(m_floatButton)})
        w->setVisible(open);
    // Index 1 is the instructions row from the constructor. The cast is unchecked, so an item
    // inserted before that row would break it.
    auto *instructionsRow = static_cast<QBoxLayout *>(m_practicePane->layout()->itemAt(1)->layout());
    if (m_usesCompactMap) {
        m_editorPane->placeResetAllButton(*m_resetAllButton);
    } else if (m_resetAllButton->parentWidget() != m_practicePane) {
        m_resetAllButton->setParent(m_practicePane);
        instructionsRow->addWidget(m_resetAllButton, 0, Qt::AlignTop);
    }
    // Needed after either move, because `setParent` hides the widget it moves.
    m_resetAllButton->show();
    // Comes after the map's own state is up to date, since the pane reads it. The editor may
    // report a choice during this call and start a nested refresh of the map.
    m_editorPane->refresh();
    AccessibleValue::set(*m_display, m_practice.windowDescription());
    presentMotion();
    placePanes(width());
}

// Moves jump until construction is done, when there is no scheduler, and while the motion source
// asks for reduced motion. The setting is asked for again on each refresh.
bool SnapZoneMap::reducesMotion() const
{
    return !m_motionReady || !m_motion.scheduler || (m_motion.reduceMotion && m_motion.reduceMotion());
}

// Compares the new targets with the current ones and uses the values remembered from the last pass
// to tell why they changed, which picks the spring. An empty curve means a jump, and `spring`
// turns every curve into one when motion is reduced.
void SnapZoneMap::followTargets()
{
    const bool reduce = reducesMotion();
    const auto spring = [reduce](std::optional<SpringCurve> curve) { return reduce ? std::nullopt : curve; };
    const auto settings = practiceSettings();
    const bool dragging = m_practice.drag().has_value();

    // The practice window follows the pointer while dragged; the other moves take a spring.
    if (const Rect window = practiceWindowMapFrame(); window != m_windowMotion.target()) {
        // The first cause that fits wins. If neither the window, the gap nor a drag explains the
        // new frame, as when the map changes size, the curve stays empty and the window jumps.
        std::optional<SpringCurve> curve;
        if (dragging)
            curve = std::nullopt;
        else if (!(m_practice.window() == m_lastWindow))
            curve = SnapZoneMapSprings::practiceWindow;
        else if (settings.gap != m_lastGap)
            curve = SnapZoneMapSprings::gap;
        else if (m_lastDragging)
            curve = SnapZoneMapSprings::section; // a drag lost without a drop
        m_windowMotion.moveTo(window, spring(curve));
    }

    // The previewed layout fades in and out, and moves between frames.
    const auto action = previewedAction();
    const auto frame = action ? previewFrame() : std::nullopt;
    if (action && frame) {
        // While the preview is all but invisible its frame is set at once, so it fades in where it
        // belongs and does not slide over from its last place. A visible preview moves there with
        // the spring.
        if (!(m_previewOpacityMotion.shown() > 0.001))
            m_previewFrameMotion.moveTo(*frame, std::nullopt);
        else if (*frame != m_previewFrameMotion.target())
            m_previewFrameMotion.moveTo(*frame, spring(SnapZoneMapSprings::section));
        // Not cleared when the preview goes away, so the layout can still be drawn while it fades
        // out.
        m_previewAction = action;
        if (m_previewOpacityMotion.target() != 1)
            m_previewOpacityMotion.moveTo(1, spring(SnapZoneMapSprings::section));
    } else if (m_previewOpacityMotion.target() != 0) {
        m_previewOpacityMotion.moveTo(0, spring(SnapZoneMapSprings::section));
    }

    // Cells move for a new corner size; other changes of their frames (the map's size) jump.
    const double cornerSize = m_preferences.edgeCornerZoneSize.value();
    if (auto frames = zoneFrames(); frames != m_cellMotion.target()) {
        // The frames can differ because of the corner size or because of the map's size, and the
        // remembered corner size tells the two apart.
        const bool cornerChanged = cornerSize != m_lastCornerSize;
        m_cellMotion.moveTo(std::move(frames),
                            spring(cornerChanged ? std::optional(SnapZoneMapSprings::cells) : std::nullopt));
    }

    // Cells fade out and the trigger regions in while a drag runs.
    if (const double presence = dragging ? 1 : 0; presence != m_dragPresence.target())
        m_dragPresence.moveTo(presence, spring(SnapZoneMapSprings::section));
    // The regions are left as they are after a drag, so that they still have something to draw
    // while their presence fades to 0.
    if (dragging) {
        const auto reach = m_practice.reach(settings);
        const auto &target = m_practice.drag()->target;
        // A new reach mid-drag (a modifier key) fades its regions in over the earlier ones.
        if (m_lastDragging && m_regionsReach && *m_regionsReach != reach) {
            m_leavingRegions = m_regions;
            // The value normally rests at 1, so it has to jump to 0 first; otherwise the move to 1
            // would have no distance to cover.
            m_regionSwap.moveTo(0, std::nullopt);
            m_regionSwap.moveTo(1, spring(SnapZoneMapSprings::section));
        } else if (!m_lastDragging) {
            // A new drag starts without regions from an earlier one, and with its own at full
            // strength.
            m_leavingRegions.clear();
            m_regionSwap.moveTo(1, std::nullopt);
        }
        m_regionsReach = reach;
        // Rebuilt on each pass of a drag, because the fill depends on the zone now targeted.
        m_regions.clear();
        for (const auto &region : m_practice.geometry().triggerRegions(settings.configuration, reach))
            m_regions.append({region.frame,
                              SnapZoneMapCaption::triggerRegionFill(region.zone, reach, target,
                                                                    settings.configuration.assignments)});
    }

    // Stored last, since the comparisons above need the values from the previous pass.
    m_lastWindow = m_practice.window();
    m_lastGap = settings.gap;
    m_lastCornerSize = cornerSize;
    m_lastDragging = dragging;
}

// Applies the current values without choosing new targets, so it can run on each animation step
// without a full refresh. The cells are widgets and get their geometry here; the window, the
// preview and the regions are painted by the display, which is asked to repaint.
void SnapZoneMap::presentMotion()
{
    const auto frames = m_cellMotion.shown();
    const double opacity = presentedCellOpacity();
    const bool dragging = m_practice.drag().has_value();
    for (auto *cell : m_cells) {
        const auto frame = frames.find(cell->values().zone);
        if (frame == frames.end()) {
            cell->hide();
            continue;
        }
        cell->setGeometry(frame->second.toQRectF().toRect());
        cell->setOpacity(opacity);
        // Inert as soon as a practice drag runs and hidden once faded out; usable again as soon as it ends.
        cell->setAttribute(Qt::WA_TransparentForMouseEvents, dragging);
        cell->setVisible(!dragging || opacity > 0);
    }
    // Set before the repaint, since the display renders the preview from its model's action.
    m_display->setPreviewAction(m_previewAction);
    m_display->update();
}

Rect SnapZoneMap::presentedWindowMapFrame() const { return m_windowMotion.shown(); }

SnapZoneMap::PreviewPresentation SnapZoneMap::presentedPreview() const
{
    // The opacity is clamped in case the spring runs past its ends. The frame is passed on as it
    // is.
    return {m_previewAction, m_previewFrameMotion.shown(), std::clamp(m_previewOpacityMotion.shown(), 0.0, 1.0)};
}

double SnapZoneMap::presentedCellOpacity() const { return std::clamp(1 - m_dragPresence.shown(), 0.0, 1.0); }

double SnapZoneMap::presentedTriggerRegionOpacity() const { return std::clamp(m_dragPresence.shown(), 0.0, 1.0); }

double SnapZoneMap::presentedTriggerRegionSwap() const { return std::clamp(m_regionSwap.shown(), 0.0, 1.0); }

bool SnapZoneMap::isAnimating() const
{
    return m_windowMotion.isAnimating() || m_previewFrameMotion.isAnimating() || m_previewOpacityMotion.isAnimating()
        || m_cellMotion.isAnimating() || m_dragPresence.isAnimating() || m_regionSwap.isAnimating();
}

namespace {

// The order of the list is the stacking order: the editor comes first when compact, the practice
// pane first otherwise. `placePanes` hands out the frames by index and has to use the same order.
QList<SnapZoneEditorLayout::Pane> zoneMapPanes(QWidget *editor, QWidget *practice, bool compact)
{
    const auto heightOf = [](QWidget *w) {
        return [w](double width) {
            // A widget whose height does not depend on its width, or that reports a negative
            // height, falls back to its size hint.
            const int h = w->hasHeightForWidth() ? w->heightForWidth(int(width)) : -1;
            return double(h >= 0 ? h : w->sizeHint().height());
        };
    };
    SnapZoneEditorLayout::Pane editorPane{false, heightOf(editor)};
    SnapZoneEditorLayout::Pane practicePane{true, heightOf(practice)};
    if (compact)
        return {editorPane, practicePane};
    return {practicePane, editorPane};
}

} // namespace

void SnapZoneMap::placePanes(int width)
{
    const SnapZoneEditorLayout layout{preferredMapWidth(), 24, 16};
    const auto panes = zoneMapPanes(m_editorPane, m_practicePane, m_usesCompactMap);
    // The bounds have height 0 because `place` takes the heights from the panes and reads no more
    // than the origin and the width of the bounds.
    const auto frames = layout.place(Rect(0, 0, width, 0), panes);
    QWidget *first = m_usesCompactMap ? m_editorPane : m_practicePane;
    QWidget *second = m_usesCompactMap ? m_practicePane : m_editorPane;
    if (frames.size() == 2) {
        first->setGeometry(frames[0].toQRectF().toRect());
        second->setGeometry(frames[1].toQRectF().toRect());
    }
}

QSize SnapZoneMap::sizeHint() const
{
    // The narrowest width that holds two columns. A preferred map width of 320 gives 320 + 24 +
    // 440 = 784.
    const int width = int(SnapZoneEditorLayout::columnWidth(preferredMapWidth()));
    return {width, heightForWidth(width)};
}

int SnapZoneMap::heightForWidth(int width) const
{
    const SnapZoneEditorLayout layout{preferredMapWidth(), 24, 16};
    // Rounded up so that a fraction of a pixel is not cut off the lower edge.
    return int(
        std::ceil(layout.sizeThatFits(width, zoneMapPanes(m_editorPane, m_practicePane, m_usesCompactMap)).height));
}

void SnapZoneMap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool compact = width() < SnapZoneEditorLayout::columnWidth(preferredMapWidth());
    if (compact != m_usesCompactMap) {
        // Set before `refresh`, which reads it for the map's size and for the place of the reset
        // button. That refresh ends by placing the panes, so the other branch is needed only when
        // the mode stays the same.
        m_usesCompactMap = compact;
        refresh();
        updateGeometry();
    } else {
        placePanes(width());
    }
}

// The map has no layout of its own and places its two panes by hand, so it must answer layout
// requests itself and pass the changed size on to its parent.
bool SnapZoneMap::event(QEvent *event)
{
    // A pane's content changed its size (the editor browsed another mode): place them again.
    if (event->type() == QEvent::LayoutRequest) {
        placePanes(width());
        updateGeometry();
    }
    return QWidget::event(event);
}

void SnapZoneMap::hideEvent(QHideEvent *event)
{
    // A hidden map cannot count on seeing the button's release, so a running drag is given up
    // without a drop.
    cancelPracticeDrag();
    QWidget::hideEvent(event);
}

// The preview view stays hidden and serves as a source for rendering into an image. Mouse tracking
// makes moves without a button arrive too, which keeps the held modifiers current, and the focus
// taken on a click brings in the key events.
SnapZoneMapDisplay::SnapZoneMapDisplay(SnapZoneMap &map, QWidget *parent)
    : QWidget(parent)
    , m_map(map)
    , m_previewModel(std::make_unique<EdgePreviewModel>())
{
    m_preview = new EdgePreviewView(*m_previewModel, nullptr, {}, this);
    m_preview->hide();
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Practice window"));
    setAccessibleDescription(
        QStringLiteral("Choose Try selected zone below, or drag with a pointer, to try snapping."));
}

SnapZoneMapDisplay::~SnapZoneMapDisplay()
{
    delete m_preview; // before the model it observes
}

void SnapZoneMapDisplay::setPreviewAction(std::optional<WindowAction> action)
{
    // `presentMotion` calls this on each animation step, so the model is told only of a real
    // change.
    if (m_previewModel->action() != action)
        m_previewModel->setAction(action);
}

const QImage &SnapZoneMapDisplay::previewImage(Size size, const QColor &accent)
{
    // Drawn again only when the layout, its size or the colours change: a drag step mostly keeps them.
    const PreviewImageKey key{m_previewModel->action(), size, accent.rgba(), devicePixelRatioF()};
    if (m_previewImageKey == key)
        return m_previewImage;
    m_previewImageKey = key;
    const double ratio = key.devicePixelRatio;
    // The image is measured in device pixels and rounded up: a width of 100.2 at ratio 2 needs
    // 201. At least one pixel a side keeps the image valid, so that a painter can open on it.
    m_previewImage = QImage(std::max(1, int(std::ceil(size.width * ratio))),
                            std::max(1, int(std::ceil(size.height * ratio))), QImage::Format_ARGB32_Premultiplied);
    m_previewImage.setDevicePixelRatio(ratio);
    m_previewImage.fill(Qt::transparent);
    // The view is laid out at its unscaled size and the painter shrinks the result. At a
    // `previewScale` of 0.5, a frame 100 wide is laid out at 200 and drawn at half size.
    m_preview->resize(int(std::lround(size.width / previewScale)), int(std::lround(size.height / previewScale)));
    QPainter painter(&m_previewImage);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(previewScale, previewScale);
    // Only the child drawing flag is passed, without the window background, so the parts around
    // the drawing stay transparent.
    m_preview->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return m_previewImage;
}

void SnapZoneMapDisplay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QColor accent = SemanticColors::accent(palette());
    // The layout previews' empty desktop, then the layers above it inside its rounded corners (a
    // region: clipping every layer to the curved path costs a drag step about as much again).
    DisplayPreview::paintDesktop(painter, bounds);
    DisplayPreview::paintBorder(painter, bounds);
    // The clip depends on nothing but the size, so it is kept between paints and rebuilt after a
    // resize.
    if (m_clipSize != size()) {
        m_clipSize = size();
        m_clip = QRegion(ContinuousCornerPath::roundedRect(bounds, zoneMapCornerRadius).toFillPolygon().toPolygon());
    }
    painter.setClipRegion(m_clip);

    if (const auto preview = m_map.presentedPreview(); preview.action && preview.opacity > 0) {
        const QImage &image = previewImage(preview.frame.size, accent);
        painter.save();
        // The opacity applies to the finished image, so overlapping parts of the preview fade as
        // one.
        painter.setOpacity(preview.opacity);
        painter.drawImage(QPoint(int(std::lround(preview.frame.minX())), int(std::lround(preview.frame.minY()))),
                          image);
        painter.restore();
    }

    // The practice window in the layout previews' chrome, its shadow deeper while dragged.
    const bool dragging = m_map.practice().drag().has_value();
    const QRectF window = m_map.presentedWindowMapFrame().toQRectF();
    if (dragging)
        DisplayPreview::paintWindowShadow(painter, window, 0.35, 8, 4);
    else
        DisplayPreview::paintWindowShadow(painter, window);
    DisplayPreview::paintWindowChrome(painter, window, accent, SemanticColors::windowBackground(palette()), false);

    const auto paintRegions = [&](const QList<SnapZoneMap::TriggerRegionPresentation> &regions, double opacity) {
        // Written as a negated comparison so that a value that is not a number is skipped too.
        if (!(opacity > 0))
            return;
        for (const auto &region : regions) {
            const QColor colour = SemanticColors::withOpacity(region.fill.white ? QColor(Qt::white) : accent,
                                                              region.fill.opacity * opacity);
            // Regions are drawn at least one unit wide and high, so one that the map's scale makes
            // thinner than that can still be seen.
            painter.fillRect(QRectF(region.frame.minX(), region.frame.minY(), std::max(1.0, region.frame.width()),
                                    std::max(1.0, region.frame.height())),
                             colour);
        }
    };
    const double presence = m_map.presentedTriggerRegionOpacity();
    const double swap = m_map.presentedTriggerRegionSwap();
    // The two sets cross-fade under the drag's overall presence. At presence 1 and swap 0.25, the
    // old regions have a weight of 0.75 and the new ones 0.25.
    paintRegions(m_map.presentedLeavingTriggerRegions(), presence * (1 - swap));
    paintRegions(m_map.presentedTriggerRegions(), presence * swap);
}

void SnapZoneMapDisplay::mousePressEvent(QMouseEvent *event)
{
    const QPointF p = event->position();
    // The press is tested against the window's resting frame and not the one drawn during a move.
    // A press elsewhere leaves `m_pressedAt` empty, so later moves start no drag.
    if (event->button() == Qt::LeftButton && m_map.practiceWindowMapFrame().contains(Point{p.x(), p.y()}))
        m_pressedAt = Point{p.x(), p.y()};
    m_map.setHeldModifiers(practiceModifierFlags(event->modifiers()));
    event->accept();
}

void SnapZoneMapDisplay::mouseMoveEvent(QMouseEvent *event)
{
    // The modifiers come first, so the drag step below already works with the keys held now.
    m_map.setHeldModifiers(practiceModifierFlags(event->modifiers()));
    if (!m_pressedAt)
        return;
    const Point p{event->position().x(), event->position().y()};
    // The minimum distance applies until the drag begins. After that, coming back close to the
    // press point still counts as a drag step.
    if (!m_map.practice().drag()
        && std::hypot(p.x - m_pressedAt->x, p.y - m_pressedAt->y) < SnapZonePractice::minimumDragDistance)
        return;
    m_map.practiceDragChanged(p, *m_pressedAt);
}

// A release without a drag was a plain click on the window and changes nothing but the press. The
// start point is copied out before the press is cleared.
void SnapZoneMapDisplay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressedAt)
        return;
    const Point start = *m_pressedAt;
    m_pressedAt.reset();
    if (m_map.practice().drag())
        m_map.practiceDragEnded({event->position().x(), event->position().y()}, start);
}

void SnapZoneMapDisplay::keyPressEvent(QKeyEvent *event)
{
    m_map.setHeldModifiers(practiceModifierFlags(practiceModifiersAfter(*event)));
    // The event still goes to the base class, since the display only takes note of the modifiers
    // here.
    QWidget::keyPressEvent(event);
}

void SnapZoneMapDisplay::keyReleaseEvent(QKeyEvent *event)
{
    m_map.setHeldModifiers(practiceModifierFlags(practiceModifiersAfter(*event)));
    QWidget::keyReleaseEvent(event);
}

bool SnapZoneMapDisplay::event(QEvent *event)
{
    // While the practice window is held, a modifier key is the drag's own: taken here, it never
    // reaches the window's shortcuts (a lone Alt would put the focus in the menu bar and end the drag).
    if (event->type() == QEvent::ShortcutOverride && m_pressedAt) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Control:
        case Qt::Key_Shift:
            // Accepting the override makes Qt deliver the key as an ordinary press, so
            // `keyPressEvent` still gets it and updates the held modifiers.
            key->accept();
            return true;
        default:
            break;
        }
    }
    // The grab went elsewhere: the drag ends without a drop.
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::FocusOut) {
        // Losing the focus matters only while the window is held. If the release has already ended
        // the drag, `cancelPracticeDrag` finds none and does nothing.
        if (event->type() == QEvent::UngrabMouse || m_pressedAt) {
            m_pressedAt.reset();
            m_map.cancelPracticeDrag();
        }
    }
    return QWidget::event(event);
}

} // namespace Vorazar
