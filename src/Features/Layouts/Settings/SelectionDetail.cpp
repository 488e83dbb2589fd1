/*
 * Shows the selected window action with a recorder for its shortcut, in two forms: a detail panel
 * beside or below a preview, and a compact inspector bar. Both bind a recorder to one action and
 * replace it when the action or its editability changes, counting a generation up each time so
 * that callbacks from an earlier recorder are ignored. A recording that starts or ends sets
 * m_isRecording and calls refresh(), which brings the help text up to date. The metrics at the top
 * size and place the panel's two children, using one calculation for both so that measuring and
 * placing agree.
 */
#include "Features/Layouts/Settings/SelectionDetail.h"

#include "Features/Layouts/Views/LayoutGlyph.h"
#include "Features/Settings/Views/SettingsGroup.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Shortcuts/Recording/ShortcutTarget.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/InterfaceTypography.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace Vorazar {

namespace {

// Just the two halves cycle, and just while the preference is on; both forms choose their help
// text by this.
bool cyclesSplitWidths(const PreferencesStore &preferences, WindowAction action)
{
    return preferences.cycleSplitWidthsWithArrowShortcuts.value()
        && (action == WindowAction::leftHalf || action == WindowAction::rightHalf);
}

QFont titleTwoFont() { return scaledFont(QApplication::font(), 1.4, QFont::DemiBold); }

} // namespace

// Decides between side by side and stacked. Take a preview 200 wide, a spacing of 16 and a minimum
// detail width of 240: the threshold is 456. A width of 500 puts them side by side with 284 left
// for the detail; a width of 400 stacks them and the detail gets all 400.
SelectionDetailMetrics::Arrangement SelectionDetailMetrics::arrangement(std::optional<double> width,
                                                                        const SettingsChildren &children) const
{
    Arrangement result;
    if (children.size() != 2)
        return result;
    // Measured without a proposed width, so the preview reports the size it wants and the
    // threshold follows from that.
    result.preview = children[0](std::nullopt);
    const double threshold = result.preview.width() + spacing + minimumDetailWidth;
    // With no width given, the threshold itself is used: the narrowest width that still fits both
    // side by side.
    const double w = width.value_or(threshold);
    result.sideBySide = w >= threshold;
    const double detailWidth = result.sideBySide ? w - result.preview.width() - spacing : w;
    // The detail's height is asked for at the width it will really get, since wrapped text grows
    // taller as it narrows. Just the height is taken from the answer.
    result.detail = QSizeF(detailWidth, children[1](detailWidth).height());
    const double height = result.sideBySide ? std::max(result.preview.height(), result.detail.height())
                                            : result.preview.height() + spacing + result.detail.height();
    result.size = QSizeF(w, height);
    return result;
}

QSizeF SelectionDetailMetrics::sizeThatFits(std::optional<double> width, const SettingsChildren &children) const
{
    return arrangement(width, children).size;
}

SettingsPlacements SelectionDetailMetrics::place(const QRectF &bounds, const SettingsChildren &children) const
{
    if (children.size() != 2)
        return {};
    // Runs the same calculation on the final width, so the choice made while measuring holds here
    // as long as the width is the same. When stacked, a preview 120 high with a spacing of 16 puts
    // the detail 136 below the top.
    const Arrangement a = arrangement(bounds.width(), children);
    const QPointF detailOrigin = a.sideBySide ? QPointF(bounds.left() + a.preview.width() + spacing, bounds.top())
                                              : QPointF(bounds.left(), bounds.top() + a.preview.height() + spacing);
    return {QRectF(bounds.topLeft(), a.preview), QRectF(detailOrigin, a.detail)};
}

// Both lambdas capture the metrics by value, so the layout does not depend on the argument
// outliving the constructor.
SelectionDetailLayout::SelectionDetailLayout(SelectionDetailMetrics metrics, QWidget *parent)
    : SettingsMeasuredLayout(
        [metrics](std::optional<double> width, const SettingsChildren &children) {
            return metrics.sizeThatFits(width, children);
        },
        [metrics](const QRectF &bounds, const SettingsChildren &children) { return metrics.place(bounds, children); },
        parent)
{
}

// An action's shortcut can be edited while the feature it belongs to is available: tiling for
// window tiling actions, layouts for the rest. The conflict rows use this test as well.
bool canEditShortcut(SettingsPageHost &host, WindowAction action)
{
    return host.isFeatureAvailable(isWindowTiling(action) ? ProductFeature::tiling : ProductFeature::layouts);
}

// --- SelectionDetail ---

SelectionDetail::SelectionDetail(QWidget *preview, WindowAction action, PreferencesStore &preferences,
                                 ShortcutRecorderContext recorders, const SettingsEnvironment &environment,
                                 QWidget *parent)
    : QWidget(parent)
    , m_preview(preview)
    , m_action(action)
    , m_preferences(preferences)
    , m_recorders(std::move(recorders))
{
    auto *layout = new SelectionDetailLayout({}, this);
    m_preview->setFixedWidth(int(previewWidth));
    // The order of the two addWidget() calls matters: the metrics take the first child as the
    // preview and the second as the detail.
    layout->addWidget(m_preview);

    auto *column = new QWidget;
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(makeSettingsText(QStringLiteral("Selected action"), environment.typography.metadata(), true));
    m_title = makeSettingsText(title(action), titleTwoFont(), false);
    m_title->setAccessibleDescription(QStringLiteral("heading"));
    heading->addWidget(m_title);
    stack->addLayout(heading);

    m_recorderRow = new QHBoxLayout;
    m_recorderRow->setSpacing(8);
    auto *shortcutLabel = new QLabel(QStringLiteral("Shortcut"));
    shortcutLabel->setFont(environment.typography.controlTitle());
    m_recorderRow->addWidget(shortcutLabel, 0, Qt::AlignVCenter);
    // The row now holds the label at 0 and the stretch at 1; rebuildRecorder() inserts at 1, which
    // puts the recorder between them.
    m_recorderRow->addStretch(1);
    stack->addLayout(m_recorderRow);

    m_caption = makeSettingsText(QStringLiteral(" "), environment.typography.metadata(), true);
    stack->addWidget(m_caption);
    layout->addWidget(column);

    // The recorder comes before refresh(), which compares against the m_recorderCanEdit set here,
    // and after the row it is inserted into.
    rebuildRecorder();
    refresh();
}

void SelectionDetail::setAction(WindowAction action)
{
    // Setting the same action again does nothing, so a recording in progress survives it.
    if (action == m_action)
        return;
    m_action = action;
    m_title->setText(title(action));
    // A recorder gets its target when it is constructed, so another action needs another recorder.
    rebuildRecorder();
    refresh();
}

bool SelectionDetail::canEdit() const { return canEditShortcut(m_recorders.host, m_action); }

std::optional<QString> SelectionDetail::caption() const
{
    // Recording comes first: while keys are being captured, how to finish matters more than the
    // note on cycling.
    if (m_isRecording)
        return QStringLiteral("Press a combination. Backspace clears it, Esc cancels.");
    if (cyclesSplitWidths(m_preferences, m_action))
        return QStringLiteral("Cycling is on, so this combination steps through the split widths.");
    return std::nullopt;
}

SelectionDetail::~SelectionDetail()
{
    // A recorder that goes while recording reports it: not to a panel half gone.
    ++m_recorderGeneration;
    // Deleted here and not left to QWidget's destructor, which runs after this class's members are
    // gone, when the callback could no longer read the generation.
    delete m_recorder;
}

void SelectionDetail::rebuildRecorder()
{
    const quint64 generation = ++m_recorderGeneration; // the old recorder's reports end here
    // The counter has moved on before this delete: if the old recorder was made as generation 4,
    // the counter now reads 5 and a report sent while it is destroyed returns early.
    delete m_recorder;
    // Reset by hand, because the old recorder's report that recording ended is ignored.
    m_isRecording = false;
    // Kept so that refresh() can tell when the availability has changed since this recorder was
    // made.
    m_recorderCanEdit = canEdit();
    ShortcutCaptureButton::Options options;
    options.onRecordingChanged = [this, generation](bool recording) {
        if (generation != m_recorderGeneration)
            return;
        m_isRecording = recording;
        refresh();
    };
    m_recorder =
        new ShortcutCaptureButton(m_recorders, ShortcutTarget::window(m_action), m_preferences, std::move(options));
    m_recorder->setEnabled(m_recorderCanEdit);
    // Deleting the old recorder removed its layout item, so index 1 is again the place between the
    // label and the stretch.
    m_recorderRow->insertWidget(1, m_recorder, 0, Qt::AlignVCenter);
}

void SelectionDetail::refresh()
{
    // Done before the caption is read, as a rebuild clears m_isRecording and so can change the
    // caption.
    if (canEdit() != m_recorderCanEdit)
        rebuildRecorder();
    const auto text = caption();
    m_caption->setText(text.value_or(QStringLiteral(" ")));
    // An empty caption keeps its line but is invisible and silent.
    QPalette palette = m_caption->palette();
    // Taken from the panel's palette, not the caption's, whose own colour may still be transparent
    // from an earlier call.
    QColor color = SettingsColors::secondary(this->palette());
    if (!text)
        color.setAlpha(0);
    palette.setColor(QPalette::WindowText, color);
    m_caption->setPalette(palette);
    m_caption->setAccessibleName(text.value_or(QString()));
    setAccessibleName(QStringLiteral("Selected: %1").arg(title(m_action)));
}

// --- CompactLayoutInspector ---

CompactLayoutInspector::CompactLayoutInspector(Options options, PreferencesStore &preferences,
                                               ShortcutRecorderContext recorders,
                                               const SettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_preferences(preferences)
    , m_recorders(std::move(recorders))
    , m_environment(environment)
{
    auto *labelHost = new QWidget;
    m_labelRow = new QHBoxLayout(labelHost);
    m_labelRow->setContentsMargins(0, 0, 0, 0);
    m_labelRow->setSpacing(12);

    auto *control = new QWidget;
    m_controlColumn = new QVBoxLayout(control);
    m_controlColumn->setContentsMargins(0, 0, 0, 0);
    m_controlColumn->setSpacing(4);
    auto *caption = new QLabel(QStringLiteral("Edit shortcut"));
    caption->setFont(scaledFont(QApplication::font(), 0.83, QFont::Normal));
    SettingsColors::makeSecondary(*caption);
    m_controlColumn->addWidget(caption);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsInspectorBar(new SettingsControlRow(180, labelHost, control)));

    // Both rebuilds need the row and the column created above. The refresh() after them finds
    // nothing to do unless the state has changed in between.
    rebuildLabel();
    rebuildRecorder();
    refresh();
}

void CompactLayoutInspector::setAction(WindowAction action)
{
    if (action == m_options.action)
        return;
    m_options.action = action;
    rebuildLabel();
    rebuildRecorder();
    refresh();
}

void CompactLayoutInspector::setFocusRequest(std::optional<QUuid> request)
{
    // Requests are told apart by their id: the same one again is ignored, and a new id is needed
    // to ask for the focus once more.
    if (request == m_options.focusRequest)
        return;
    // Kept as well as passed on, so that a recorder rebuilt later is still given the request.
    m_options.focusRequest = request;
    m_recorder->setFocusRequest(request);
}

void CompactLayoutInspector::setWindowCount(int windowCount)
{
    if (windowCount == m_options.windowCount)
        return;
    // The count matters to the glyph alone, so the label is rebuilt and the recorder, with any
    // recording in it, stays.
    m_options.windowCount = windowCount;
    rebuildLabel();
}

bool CompactLayoutInspector::canEdit() const { return canEditShortcut(m_recorders.host, m_options.action); }

// Unlike the panel's caption this has text in each state, so the bar needs no blank placeholder.
QString CompactLayoutInspector::detail() const
{
    if (m_isRecording)
        return QStringLiteral("Press a combination. Esc cancels.");
    if (cyclesSplitWidths(m_preferences, m_options.action))
        return QStringLiteral("This shortcut cycles split widths. Enter on a tile edits its shortcut.");
    return QStringLiteral("Selected action \u00b7 Enter on a tile to edit its shortcut.");
}

void CompactLayoutInspector::rebuildLabel()
{
    // takeAt() hands over the item but not its widget, so both are deleted, the widget first
    // because it is reached through the item. The loop ends when the row is empty and takeAt()
    // returns null.
    while (QLayoutItem *item = m_labelRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_glyph = new WindowActionGlyph(m_options.action, m_options.windowCount, LayoutGlyphStyle::accented);
    m_glyph->setFixedSize(64, 42);
    m_glyph->setAccessibleName(QString());
    m_labelRow->addWidget(m_glyph, 0, Qt::AlignVCenter);
    // Remembered so that refresh() can compare and rebuild the label just when the text differs.
    m_shownDetail = detail();
    m_label = new SettingsLabel(title(m_options.action), m_shownDetail, std::nullopt, m_environment,
                                SettingsColors::accent(palette()));
    m_labelRow->addWidget(m_label, 1, Qt::AlignVCenter);
    setAccessibleName(QStringLiteral("Selected action: %1").arg(title(m_options.action)));
}

CompactLayoutInspector::~CompactLayoutInspector()
{
    // Raised before the delete, so that whatever the recorder reports while it goes does not reach
    // refresh() or the owner's callback.
    ++m_recorderGeneration;
    delete m_recorder;
}

void CompactLayoutInspector::rebuildRecorder()
{
    const quint64 generation = ++m_recorderGeneration; // the old recorder's reports end here
    delete m_recorder;
    m_isRecording = false;
    m_recorderCanEdit = canEdit();
    ShortcutCaptureButton::Options options;
    // The pending request goes to the new recorder too, so a focus asked for just before a rebuild
    // is not lost with the old one.
    options.focusRequest = m_options.focusRequest;
    options.onFocusRequestHandled = [this, generation](QUuid request) {
        // The owner's callback is optional, and calling an empty std::function would throw.
        if (generation == m_recorderGeneration && m_options.onFocusRequestHandled)
            m_options.onFocusRequestHandled(request);
    };
    options.onRecordingChanged = [this, generation](bool recording) {
        if (generation != m_recorderGeneration)
            return;
        m_isRecording = recording;
        refresh();
    };
    m_recorder = new ShortcutCaptureButton(m_recorders, ShortcutTarget::window(m_options.action), m_preferences,
                                           std::move(options));
    m_recorder->setEnabled(m_recorderCanEdit);
    m_controlColumn->addWidget(m_recorder);
}

void CompactLayoutInspector::refresh()
{
    if (canEdit() != m_recorderCanEdit)
        rebuildRecorder();
    // Compared after the possible rebuild, which may have ended a recording. When recording
    // starts, the text changes to the key instructions and the label is replaced, while the
    // recorder in the other column carries on.
    if (detail() != m_shownDetail)
        rebuildLabel();
}

} // namespace Vorazar
