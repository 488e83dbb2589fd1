/*
 * Lets the user browse the behaviours one snap zone can have and saves the chosen one through a
 * binding. Input changes m_state or writes the binding, and then apply() brings the widgets in
 * line with the state and reports the active preview if it differs from the last one reported. The
 * content under the mode picker is built anew when the mode or family has changed; otherwise its
 * tiles are updated in place. Tiles call back with the assignment they stand for, and those calls
 * end in apply() again.
 */
#include "Features/EdgeSnap/Settings/SnapZoneAssignmentEditor.h"

#include "Features/EdgeSnap/Settings/SnapAssignmentChoice.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "Shared/Interface/SemanticColors.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Vorazar {

namespace {

QLabel *zoneEditorCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(InterfaceTypography(label->font()).metadata());
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

SnapZoneSegmentedPicker::SnapZoneSegmentedPicker(const QString &label, const QStringList &segments, int current,
                                                 std::function<void(int)> onChange, QWidget *parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
    , m_onChange(std::move(onChange))
{
    setAccessibleName(label);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group->setExclusive(true);
    for (int i = 0; i < segments.size(); ++i) {
        // A push button takes a single ampersand as a shortcut mark, so "A & B" is set as "A && B"
        // to show correctly. The unescaped text is kept as a property for segments() to return.
        auto *button = new QPushButton(QString(segments[i]).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        button->setProperty("segmentText", segments[i]);
        button->setCheckable(true);
        button->setChecked(i == current);
        // The segment's index is its button id, which lets checkedId() serve as the current index;
        // it is -1 while nothing is checked.
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    layout->addStretch();
    // idClicked comes from clicks and not from setChecked(), so apply() can set the current
    // segment without calling m_onChange and starting another round.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_onChange)
            m_onChange(id);
    });
}

QStringList SnapZoneSegmentedPicker::segments() const
{
    QStringList result;
    for (auto *button : m_group->buttons())
        result << button->property("segmentText").toString();
    return result;
}

int SnapZoneSegmentedPicker::currentIndex() const { return m_group->checkedId(); }

void SnapZoneSegmentedPicker::setCurrentIndex(int index)
{
    // An index without a button, such as the -1 of a failed indexOf(), leaves the picker as it is.
    if (auto *button = m_group->button(index); button && !button->isChecked())
        button->setChecked(true);
}

QAbstractButton *SnapZoneSegmentedPicker::segment(int index) const { return m_group->button(index); }

SnapZoneAssignmentEditor::SnapZoneAssignmentEditor(EdgeSnapZone zone,
                                                   SettingsBinding<EdgeSnapZoneAssignment> assignment,
                                                   std::function<void(std::optional<WindowAction>)> preview,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_assignment(std::move(assignment))
    , m_preview(std::move(preview))
    , m_state(zone, m_assignment.get())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *modeSection = new QVBoxLayout;
    modeSection->setSpacing(8);
    QStringList modeTexts;
    const auto modes = SnapZoneAssignmentEditorState::modes(zone);
    for (const Mode mode : modes)
        modeTexts << SnapZoneAssignmentEditorState::text(mode);
    // The offered modes depend on the zone, so a segment's index is a position in this list and
    // not the mode's own value. The callback keeps a copy of the list to translate it back.
    m_modePicker = new SnapZoneSegmentedPicker(
        QStringLiteral("Browse snap behavior"), modeTexts, int(modes.indexOf(m_state.mode())),
        [this, modes](int index) { setMode(modes.value(index)); }, this);
    modeSection->addWidget(m_modePicker);
    modeSection->addWidget(zoneEditorCaption(SnapZoneAssignmentEditorState::modeCaption(), this));
    layout->addLayout(modeSection);

    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_contentLayout);

    m_hint = zoneEditorCaption(SnapZoneAssignmentEditorState::hint(), this);
    layout->addWidget(m_hint);
    apply();
}

SnapZoneAssignmentEditor::~SnapZoneAssignmentEditor()
{
    // The tiles outlive this object's members while QWidget deletes its children.
    m_preview = nullptr;
    for (auto *tile : m_choices)
        tile->clearActions();
}

void SnapZoneAssignmentEditor::refresh()
{
    if (m_assignment.get)
        m_state.setSaved(m_assignment.get());
    apply();
}

void SnapZoneAssignmentEditor::setContrast(InterfaceContrast contrast)
{
    m_contrast = contrast;
    refreshChoices();
}

void SnapZoneAssignmentEditor::detach()
{
    // The widgets stay in place, but the current tiles stop calling and the preview receives
    // nothing more, not even the end of one that is showing.
    m_preview = nullptr;
    for (auto *tile : m_choices)
        tile->clearActions();
}

void SnapZoneAssignmentEditor::setMode(Mode mode)
{
    // A mode this zone does not offer is turned away, as the picker has no segment for it.
    if (!SnapZoneAssignmentEditorState::modes(zone()).contains(mode))
        return;
    m_state.setMode(mode);
    apply();
}

void SnapZoneAssignmentEditor::setFamily(Family family)
{
    m_state.setFamily(family);
    apply();
}

// Finds tiles of the current content alone, since rebuildContent() empties the list; the result is
// null when none matches.
SnapAssignmentChoice *SnapZoneAssignmentEditor::choice(const QString &identifier) const
{
    for (auto *tile : m_choices)
        if (tile->values().identifier == identifier)
            return tile;
    return nullptr;
}

void SnapZoneAssignmentEditor::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!m_reported)
        return;
    // Only the record of what was reported is cleared, not m_state. If a preview is still active
    // there, the next apply() finds a difference and reports it again.
    m_reported.reset();
    if (m_preview)
        m_preview(std::nullopt);
}

void SnapZoneAssignmentEditor::select(const EdgeSnapZoneAssignment &assignment)
{
    if (m_assignment.set)
        m_assignment.set(assignment);
    // Reads the binding back, so the tiles show what it now holds and not simply what was clicked.
    refresh();
}

void SnapZoneAssignmentEditor::focusChanged(const QString &identifier, bool focused)
{
    if (focused) {
        m_state.setFocusedChoice(identifier);
    } else {
        // Focus moving on to another tile of ours arrives there next; keep the state until then.
        const auto *next = QApplication::focusWidget();
        // Clearing the state during such a move would make apply() find no focused choice and take
        // the focus away from the tile that has just received it.
        if (next && next != choice(identifier) && std::ranges::find(m_choices, next) != m_choices.end())
            return;
        // A tile that loses focus clears the state just while it is still the one recorded there,
        // so it cannot wipe out another tile's entry.
        if (m_state.focusedChoice() == identifier)
            m_state.setFocusedChoice(std::nullopt);
    }
    apply();
}

void SnapZoneAssignmentEditor::apply()
{
    // Hiding content and moving focus below can send events that lead back here. Those nested
    // calls return at once; what they changed in m_state is still seen by the preview check at the
    // end.
    if (m_applying)
        return;
    m_applying = true;
    // Tiles survive hovering, stepping and saving, so they keep their focus and hovered segment; a
    // change of mode or family replaces them.
    if (m_builtFor != std::pair{m_state.mode(), m_state.family()})
        rebuildContent();
    m_modePicker->setCurrentIndex(int(SnapZoneAssignmentEditorState::modes(zone()).indexOf(m_state.mode())));
    if (m_familyPicker)
        m_familyPicker->setCurrentIndex(int(m_state.family()));
    if (m_turnOffButton) {
        m_turnOffButton->setText(SnapZoneAssignmentEditorState::turnOffTitle(zone(), m_state.saved()));
        m_turnOffButton->setEnabled(m_state.saved().kind() != EdgeSnapZoneAssignment::Kind::off);
    }
    m_hint->setVisible(m_state.mode() != Mode::off);
    refreshChoices();
    // Keeps the real focus in line with the state. clearFocus() sends a focus-out that calls
    // apply() again, which is why m_applying is still set here.
    if (!m_state.focusedChoice()) {
        for (auto *tile : m_choices)
            if (tile->hasFocus())
                tile->clearFocus();
    }
    m_applying = false;

    // Runs after the flag is lowered, so a preview callback that calls refresh() gets a full pass.
    // m_reported is set before the call, so that nested pass does not report the same action
    // twice.
    const auto active = m_state.activePreview();
    const std::optional<WindowAction> action = active ? std::optional(active->action) : std::nullopt;
    if (action != m_reported) {
        m_reported = action;
        if (m_preview)
            m_preview(action);
    }
}

void SnapZoneAssignmentEditor::refreshChoices()
{
    for (auto *tile : m_choices) {
        auto values = tile->values();
        // The identifier doubles as the stored form of the assignment, so it is parsed back to
        // compare with the saved one. One that does not parse leaves the tile unselected.
        const auto assignment = EdgeSnapZoneAssignment::fromStorageValue(values.identifier, zone());
        values.isSelected = assignment && *assignment == m_state.saved();
        values.previewAction = m_state.previewAction(values.identifier);
        values.contrast = m_contrast;
        tile->setValues(values);
    }
}

void SnapZoneAssignmentEditor::rebuildContent()
{
    m_builtFor = std::pair{m_state.mode(), m_state.family()};
    // The old tiles live on until their deferred deletion, and hiding them would otherwise report
    // an ended hover to the editor.
    for (auto *tile : m_choices)
        tile->clearActions();
    m_choices.clear();
    // These belong to the old content. apply() tests two of them for null to learn whether the
    // current mode has that control.
    m_familyPicker = nullptr;
    m_turnOffButton = nullptr;
    m_offNotice = nullptr;
    m_splitCaption = nullptr;
    // A family segment that had focus goes with the old content: its successor takes focus
    // below, so hiding the old content never hands focus on to a tile (which would preview).
    const bool contentHadFocus = m_content && m_content->isAncestorOf(QApplication::focusWidget());
    if (contentHadFocus)
        setFocus(Qt::OtherFocusReason);
    if (m_content) {
        // Later: a tile may be the one whose key or click led here.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_contentLayout->addWidget(m_content);

    const EdgeSnapZone z = zone();
    // Tiles start unselected and without a preview; refreshChoices() fills in both later in the
    // same apply() pass.
    const auto addGrid = [&](const QList<SnapZoneAssignmentEditorState::Choice> &row, double minimumTileWidth) {
        auto *grid = new QWidget(m_content);
        auto *gridLayout = new SettingsTileGridLayout(5, minimumTileWidth, grid);
        for (const auto &c : row) {
            SnapAssignmentChoice::Values values{c.title,
                                                c.actions,
                                                false,
                                                c.identifier,
                                                c.scrollIdentifier,
                                                std::nullopt,
                                                SnapZoneAssignmentEditorState::segmentAxis(z),
                                                m_contrast};
            // The callbacks keep their own copies of the assignment, actions and identifier,
            // because the choice they come from is gone once building is done.
            SnapAssignmentChoice::Actions actions{
                [this, a = c.assignment] { select(a); },
                [this, a = c.assignment, list = c.actions](int step) {
                    m_state.movePreview(a, list, step);
                    apply();
                },
                [this, a = c.assignment](std::optional<WindowAction> action) {
                    m_state.hoverPreview(a, action);
                    apply();
                },
                [this, id = c.identifier](bool focused) { focusChanged(id, focused); },
            };
            auto *tile = new SnapAssignmentChoice(std::move(values), std::move(actions), grid);
            gridLayout->addWidget(tile);
            m_choices << tile;
        }
        column->addWidget(grid);
    };

    // The off mode adds no tiles, so m_choices stays empty there.
    switch (m_state.mode()) {
    case Mode::layout: {
        QStringList families;
        // Family values are used directly as segment indexes in both directions, so this order has
        // to match them.
        for (const Family f : {Family::basic, Family::thirds, Family::quarters})
            families << SnapZoneAssignmentEditorState::text(f);
        m_familyPicker = new SnapZoneSegmentedPicker(
            QStringLiteral("Browse layout families"), families, int(m_state.family()),
            [this](int index) { setFamily(Family(index)); }, m_content);
        column->addWidget(m_familyPicker);
        for (const auto &row : SnapZoneAssignmentEditorState::choiceRows(z, Mode::layout, m_state.family()))
            addGrid(row, 108);
        // Moves the focus parked on the editor to the new picker, so keyboard use can go on after
        // a family change. In the other modes it stays on the editor.
        if (contentHadFocus)
            m_familyPicker->segment(int(m_state.family()))->setFocus(Qt::OtherFocusReason);
        break;
    }
    case Mode::split:
        m_splitCaption = zoneEditorCaption(SnapZoneAssignmentEditorState::splitCaption(z), m_content);
        column->addWidget(m_splitCaption);
        for (const auto &row : SnapZoneAssignmentEditorState::choiceRows(z, Mode::split, m_state.family()))
            addGrid(row, 130);
        break;
    case Mode::off: {
        auto *notice = new QWidget(m_content);
        auto *noticeRow = new QHBoxLayout(notice);
        noticeRow->setContentsMargins(0, 8, 0, 8);
        noticeRow->setSpacing(6);
        auto *icon = new QLabel(notice);
        icon->setPixmap(SymbolGlyph::draw(QStringLiteral("info.circle"), 12, SemanticColors::secondary(palette()),
                                          devicePixelRatioF()));
        noticeRow->addWidget(icon, 0, Qt::AlignTop);
        m_offNotice = zoneEditorCaption(SnapZoneAssignmentEditorState::offNotice(z), notice);
        noticeRow->addWidget(m_offNotice, 1);
        column->addWidget(notice);
        m_turnOffButton = new QPushButton(m_content);
        // Opening the off mode only browses and saves nothing; this button does the saving, by the
        // same path as a tile.
        connect(m_turnOffButton, &QPushButton::clicked, this, [this] { select(EdgeSnapZoneAssignment::off()); });
        column->addWidget(m_turnOffButton, 0, Qt::AlignLeft);
        break;
    }
    }
}

} // namespace Vorazar
