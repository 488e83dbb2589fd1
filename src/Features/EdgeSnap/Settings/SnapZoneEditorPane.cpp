/*
 * Shows what is saved for the map's selected zone, with a miniature of the layout now previewed,
 * and writes edits back to the preferences store. The constructor builds the widgets with their
 * changing texts empty; `refresh` fills them from the map and the store and must run before the
 * pane is of use. Edits go the other way: the picker sets the map's zone, while the reset button
 * and the assignment editor assign a changed table to the store. The editor also reports browsed
 * choices to the map, which calls `refresh` again, so a flag stops the nested pass. The miniature
 * keeps its own animation state and blends from the frames last drawn to the new layout's frames.
 */
#include "Features/EdgeSnap/Settings/SnapZoneEditorPane.h"

#include "Features/EdgeSnap/Settings/SnapZoneAssignmentEditor.h"
#include "Features/EdgeSnap/Settings/SnapZoneMap.h"
#include "Features/Layouts/Views/DisplayPreview.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/AccessibleValue.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace Vorazar {

namespace SnapZoneEditorStatus {

// Each optional value is dereferenced only under its own kind, so the kind has to be checked
// first. The empty text after the switch is reached only by a value outside the three kinds.
QString assignmentSummary(const EdgeSnapZoneAssignment &assignment)
{
    switch (assignment.kind()) {
    case EdgeSnapZoneAssignment::Kind::split:
        return title(*assignment.splitValue()) + QStringLiteral(" by drop position");
    case EdgeSnapZoneAssignment::Kind::layout:
        return title(*assignment.layoutAction());
    case EdgeSnapZoneAssignment::Kind::off:
        return QStringLiteral("Off");
    }
    return {};
}

std::optional<WindowAction>
localPreviewAction(std::optional<WindowAction> previewedAction,
                   const std::optional<EdgeSnapResolver::Resolution> &selectedZoneResolution)
{
    if (previewedAction)
        return previewedAction;
    if (selectedZoneResolution)
        return selectedZoneResolution->action;
    return std::nullopt;
}

// With no browsed choice, a selected corner whose behaviour comes from the left edge reads as the
// layout's title followed by ", from the left edge".
QString localPreviewTitle(EdgeSnapZone selectedZone, std::optional<WindowAction> previewedAction,
                          const std::optional<EdgeSnapResolver::Resolution> &selectedZoneResolution)
{
    const auto action = localPreviewAction(previewedAction, selectedZoneResolution);
    if (!action)
        return QStringLiteral("Off");
    // The origin is named only for the saved behaviour. A browsed choice belongs to the selected
    // zone itself, so it gets the bare title.
    if (!previewedAction && selectedZoneResolution && selectedZoneResolution->zone != selectedZone)
        return title(*action) + QStringLiteral(", from the ") + title(selectedZoneResolution->zone).toLower();
    return title(*action);
}

QString previewCaption(std::optional<WindowAction> previewedAction)
{
    return previewedAction ? QStringLiteral("Preview only") : QStringLiteral("Saved preview");
}

QString resetZoneHelp(EdgeSnapZone zone)
{
    return QStringLiteral("Restore ") + title(defaultAction(zone)) + QStringLiteral(" for the ") + title(zone).toLower()
        + QLatin1Char('.');
}

} // namespace SnapZoneEditorStatus

namespace {

// The tinted rounded box behind the saved behaviour and its preview.
class SnapZoneStatusBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ContinuousCornerPath::roundedRect(rect(), 8),
                         SemanticColors::withOpacity(SemanticColors::accent(palette()), 0.06));
    }
};

// The secondary colour is set as a palette role and not as a fixed colour, so it follows the
// label's palette.
QLabel *statusText(const QString &text, const QFont &font, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// Runs while the map is still in its own constructor, so it may read no more of the map than the
// zones and the motion source, which are set by then. Calling `refresh` from here would reach map
// widgets that do not exist yet.
SnapZoneEditorPane::SnapZoneEditorPane(SnapZoneMap &map, PreferencesStore &preferences, QWidget *parent)
    : QWidget(parent)
    , m_map(map)
    , m_preferences(preferences)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(16);
    const InterfaceTypography typography(font());

    m_zonePicker = new QComboBox;
    m_zonePicker->setAccessibleName(QStringLiteral("Edit zone"));
    m_zonePicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const EdgeSnapZone zone : m_map.zones())
        m_zonePicker->addItem(title(zone), rawValue(zone));
    // `activated` fires for the user's choice and not for `setCurrentIndex`, so the picker update
    // in `refresh` does not come back as a new selection.
    connect(m_zonePicker, &QComboBox::activated, this, [this](int index) {
        if (const auto zone = edgeSnapZoneFromRawValue(m_zonePicker->itemData(index).toString()))
            m_map.setSelectedZone(*zone);
    });
    m_resetZoneButton = new QPushButton(QStringLiteral("Reset zone"));
    connect(m_resetZoneButton, &QPushButton::clicked, this, [this] {
        // The table is copied, changed and assigned as a whole, because the assignment is what
        // makes the store announce the change. The map hears of it and refreshes this pane later.
        auto assignments = m_preferences.edgeSnapAssignments.value();
        assignments.reset(m_map.selectedZone());
        m_preferences.edgeSnapAssignments = assignments;
    });
    m_actionRow = new SettingsActionRow({m_zonePicker, m_resetZoneButton}, this);
    m_layout->addWidget(m_actionRow);

    m_statusBox = new SnapZoneStatusBox(this);
    auto *status = new QHBoxLayout(m_statusBox);
    status->setSpacing(12);

    auto *saved = new QWidget(m_statusBox);
    auto *savedRow = new QHBoxLayout(saved);
    savedRow->setContentsMargins(0, 0, 0, 0);
    savedRow->setSpacing(8);
    auto *check = new QLabel(saved);
    check->setPixmap(SymbolGlyph::draw(QStringLiteral("checkmark.circle.fill"), 14, SemanticColors::accent(palette()),
                                       devicePixelRatioF()));
    savedRow->addWidget(check, 0, Qt::AlignTop);
    auto *savedColumn = new QVBoxLayout;
    savedColumn->setSpacing(4);
    savedColumn->addWidget(statusText(QStringLiteral("Saved layout"), typography.metadata(), true, saved));
    // The label's parent has to be `saved`: `refresh` finds the widget that carries the accessible
    // value through `parentWidget()`. The two preview labels below rely on `local` in the same
    // way.
    m_summary = statusText({}, typography.controlTitle(), false, saved);
    savedColumn->addWidget(m_summary);
    savedRow->addLayout(savedColumn, 1);
    saved->setAccessibleName(QStringLiteral("Saved layout"));
    status->addWidget(saved, 1);
    status->addStretch(0);

    auto *local = new QWidget(m_statusBox);
    local->setMaximumWidth(190);
    auto *localRow = new QHBoxLayout(local);
    localRow->setContentsMargins(0, 0, 0, 0);
    localRow->setSpacing(8);
    m_statusPreview = new SnapZoneStatusPreview(map.motionSource(), local);
    localRow->addWidget(m_statusPreview, 0, Qt::AlignVCenter);
    auto *localColumn = new QVBoxLayout;
    localColumn->setSpacing(4);
    m_previewCaption = statusText({}, typography.metadata(), true, local);
    m_previewTitle = statusText({}, typography.supporting(), false, local);
    localColumn->addWidget(m_previewCaption);
    localColumn->addWidget(m_previewTitle);
    localRow->addLayout(localColumn, 1);
    status->addWidget(local, 0, Qt::AlignVCenter);
    m_layout->addWidget(m_statusBox);
}

QString SnapZoneEditorPane::assignmentSummary() const
{
    return SnapZoneEditorStatus::assignmentSummary(
        m_preferences.edgeSnapAssignments.value().assignment(m_map.selectedZone()));
}

std::optional<WindowAction> SnapZoneEditorPane::localPreviewAction() const
{
    return SnapZoneEditorStatus::localPreviewAction(m_map.previewedAction(), m_map.selectedZoneResolution());
}

QString SnapZoneEditorPane::localPreviewTitle() const
{
    return SnapZoneEditorStatus::localPreviewTitle(m_map.selectedZone(), m_map.previewedAction(),
                                                   m_map.selectedZoneResolution());
}

// The map calls this on each refresh while it is compact, so a button already in the row is left
// alone. `setParent` hides a widget, and the map shows the button again after this call.
void SnapZoneEditorPane::placeResetAllButton(QPushButton &button)
{
    if (button.parentWidget() == m_actionRow)
        return;
    button.setParent(m_actionRow);
    m_actionRow->layout()->addWidget(&button);
}

// There is no editor before the first `refresh`, hence the check.
void SnapZoneEditorPane::detach()
{
    if (m_editor)
        m_editor->detach();
}

// A report from the editor runs through `setChoicePreview` and the map's `refresh` back to here,
// where the nested call returns at once. The outer pass goes on and reads the map after the
// report, so the status box shows the new choice.
void SnapZoneEditorPane::refresh()
{
    // The editor's preview report refreshes the map, which refreshes this pane again.
    if (m_refreshing)
        return;
    m_refreshing = true;
    const EdgeSnapZone zone = m_map.selectedZone();
    // The editor first: what it reports to the map shows in the status box below.
    if (!m_editor || m_editor->zone() != zone)
        replaceEditor();
    else
        m_editor->refresh();

    const auto &assignments = m_preferences.edgeSnapAssignments.value();
    const bool compact = m_map.usesCompactMap();

    // `findData` gives -1 for a zone that is not in the picker, and setting index -1 leaves the
    // picker with nothing chosen.
    const int index = m_zonePicker->findData(rawValue(zone));
    if (m_zonePicker->currentIndex() != index)
        m_zonePicker->setCurrentIndex(index);
    m_resetZoneButton->setEnabled(!assignments.isDefault(zone));
    const QString help = SnapZoneEditorStatus::resetZoneHelp(zone);
    m_resetZoneButton->setToolTip(help);
    m_resetZoneButton->setAccessibleDescription(help);

    const int padding = compact ? 8 : 12;
    m_statusBox->layout()->setContentsMargins(padding, padding, padding, padding);
    const QString summary = assignmentSummary();
    m_summary->setText(summary);
    if (auto *saved = m_summary->parentWidget())
        AccessibleValue::set(*saved, summary);
    const auto previewed = m_map.previewedAction();
    // Called on every pass, even when nothing changed; `setPreview` sorts out repeats so that a
    // running move is not started over. The heights 32 and 48 make the miniature 51 and 77 wide.
    m_statusPreview->setPreview(localPreviewAction(), m_preferences.snapGap.value(), compact ? 32 : 48);
    m_previewCaption->setText(SnapZoneEditorStatus::previewCaption(previewed));
    m_previewTitle->setText(localPreviewTitle());
    if (auto *local = m_previewTitle->parentWidget())
        local->setAccessibleName(m_previewCaption->text() + QStringLiteral(", ") + m_previewTitle->text());

    // There must be no return between setting this flag and clearing it, or the pane would stop
    // refreshing for good.
    m_refreshing = false;
}

void SnapZoneEditorPane::replaceEditor()
{
    if (m_editor) {
        // A fresh editor for each zone; the old one may be the sender of what led here.
        m_editor->detach();
        // Hiding comes after `detach`, because the editor reports being hidden and that report
        // would clear or change the map's preview for the new zone. A hidden widget takes no room
        // in the layout while it waits for its deletion.
        m_editor->hide();
        m_editor->deleteLater();
    }
    const EdgeSnapZone zone = m_map.selectedZone();
    // Both functions hold the zone by value, so an editor goes on reading and writing the zone it
    // was made for, whatever the map selects later.
    SettingsBinding<EdgeSnapZoneAssignment> binding{
        [this, zone] { return m_preferences.edgeSnapAssignments.value().assignment(zone); },
        [this, zone](const EdgeSnapZoneAssignment &value) {
            // Through the table's own setter: a zone's default layout drops its override.
            auto assignments = m_preferences.edgeSnapAssignments.value();
            assignments.setAssignment(zone, value);
            m_preferences.edgeSnapAssignments = assignments;
        }};
    m_editor = new SnapZoneAssignmentEditor(
        zone, std::move(binding), [this](std::optional<WindowAction> action) { m_map.setChoicePreview(action); }, this);
    m_layout->addWidget(m_editor);
}

// Without a scheduler there is no ticker, and new layouts then show at once. The ticker does no
// more than ask for repaints; the positions are worked out from its elapsed time when they are
// needed.
SnapZoneStatusPreview::SnapZoneStatusPreview(SnapZoneMapMotionSource motion, QWidget *parent)
    : QWidget(parent)
    , m_motion(std::move(motion))
{
    setAccessibleName({});
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_motion.scheduler)
        m_ticker = std::make_unique<AnimationTicker>(*m_motion.scheduler, [this] { update(); });
}

SnapZoneStatusPreview::~SnapZoneStatusPreview() = default;

void SnapZoneStatusPreview::setPreview(std::optional<WindowAction> action, double gap, double height)
{
    if (m_hasPreview && action == m_action && height == m_height) {
        // The new gap shifts the end frames, which are computed on demand, while the start frames
        // and the ticker stay as they are.
        m_gap = gap; // a window on its way keeps going
        update();
        return;
    }
    // Taken before the members below change, since the frames are derived from them. In the middle
    // of a move these are the blended frames, so the next move starts from where the windows are
    // drawn.
    const QList<QRectF> shown = presentedFrames();
    // Also decided before the members are overwritten, since it compares with the old height. The
    // first preview and a change of size do not animate.
    const bool moves =
        m_hasPreview && height == m_height && m_ticker && !(m_motion.reduceMotion && m_motion.reduceMotion());
    m_action = action;
    m_gap = gap;
    m_height = height;
    m_hasPreview = true;
    if (size() != sizeHint())
        setFixedSize(sizeHint());
    // Windows move where the old and new layouts have as many; otherwise the new one shows at once.
    if (moves && !shown.isEmpty() && shown.size() == targetFrames().size()) {
        m_fromFrames = shown;
        m_ticker->start(DisplayPreview::windowSpring.settlingTime());
    } else if (m_ticker) {
        m_ticker->stop();
    }
    update();
}

bool SnapZoneStatusPreview::isAnimating() const { return m_ticker && m_ticker->isRunning(); }

// The end positions of the current layout, computed from the action, the height and the gap. The
// drawing is 1.6 times as wide as high, so a height of 48 gives 76.8 by 48, and the gap is scaled
// to that width.
QList<QRectF> SnapZoneStatusPreview::targetFrames() const
{
    const QRectF drawing(0, 0, m_height * 1.6, m_height);
    return DisplayPreview::windowFrames(DisplayPreview::layout(m_action), drawing,
                                        DisplayPreview::scaledGap(drawing.width(), m_gap));
}

QList<QRectF> SnapZoneStatusPreview::presentedFrames() const
{
    QList<QRectF> frames = targetFrames();
    // Once the ticker stops, the end frames are the answer. The size check also guards the
    // indexing into `m_fromFrames` below.
    if (!isAnimating() || frames.size() != m_fromFrames.size())
        return frames;
    // Each edge value is blended by the spring's progress: from x 0 to x 40 at 0.25 gives 10. The
    // progress is used as the spring returns it, without clamping.
    const double t = DisplayPreview::windowSpring.value(m_ticker->elapsed());
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QRectF &from = m_fromFrames[i];
        const QRectF &to = frames[i];
        frames[i] =
            QRectF(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
                   from.width() + (to.width() - from.width()) * t, from.height() + (to.height() - from.height()) * t);
    }
    return frames;
}

// Rounds to whole pixels, 76.8 to 77, while painting keeps the exact 76.8 so that the windows have
// their true proportions.
QSize SnapZoneStatusPreview::sizeHint() const { return {int(std::lround(m_height * 1.6)), int(std::lround(m_height))}; }

void SnapZoneStatusPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF drawing(0, 0, m_height * 1.6, m_height);
    DisplayPreview::paintDesktop(painter, drawing);
    // The frames are asked for at paint time, so a repaint during a move draws the position for
    // that moment.
    for (const QRectF &frame : presentedFrames())
        DisplayPreview::paintWindowChrome(painter, frame, SemanticColors::accent(palette()),
                                          SemanticColors::windowBackground(palette()));
    DisplayPreview::paintBorder(painter, drawing);
}

} // namespace Vorazar
