/*
 * Shows a group of tiles of which one is picked, over a value that belongs to the caller. The
 * picker keeps no copy of that value: it reads the binding at each refresh, and the tiles ask it
 * by index whether they are selected. Clicks and keys go from a tile to the picker, which writes
 * through the binding, moves the focus and refreshes all tiles. A change made elsewhere therefore
 * needs a call to refresh() to show fully. The feature option picker only supplies a binding, two
 * choices and a restore action for one Boolean preference.
 */
#include "Features/Settings/Views/SettingsChoicePicker.h"

#include "Features/Settings/FeatureCatalog.h"
#include "Features/Settings/Views/KeyPress.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsLayouts.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Interface/AccessibleValue.h"
#include "Shared/Interface/ContinuousCornerPath.h"
#include "Shared/Interface/SymbolGlyph.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Vorazar {

// One tile: title, check mark and detail on a rounded card whose tint and border show the state.
class SettingsChoiceTile : public QWidget {
    Q_OBJECT // its own class name, for its accessibility value
        public
        : SettingsChoiceTile(SettingsChoicePicker &picker, int index, const SettingsChoice &choice,
                             const std::optional<QString> &pickerDetail, const SettingsEnvironment &environment)
        : QWidget(&picker)
        , m_picker(picker)
        , m_index(index)
        , m_contrast(environment.contrast)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(choice.title);
        // The choice's own detail wins, even an empty one; the picker's shared detail stands in
        // only when the choice has none.
        setAccessibleDescription(choice.detail.value_or(pickerDetail.value_or(QString())));
        // A starting value only: the picker's constructor ends with a refresh, which sets the real
        // one through refreshState().
        AccessibleValue::set(*this, QStringLiteral("Not selected"), false);
        auto *content = new QVBoxLayout(this);
        content->setContentsMargins(12, 12, 12, 12);
        content->setSpacing(4);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        QLabel *title = makeSettingsText(choice.title, environment.typography.controlTitle(), false);
        line->addWidget(title, 1, Qt::AlignTop);
        m_check = new QLabel;
        m_check->setFixedSize(16, 16);
        line->addWidget(m_check, 0, Qt::AlignTop);
        content->addLayout(line);
        if (choice.detail)
            content->addWidget(makeSettingsText(*choice.detail, environment.typography.supporting(), true));
        content->addStretch(1);
        // Comes after the layouts are attached, since only then are the labels children of the
        // tile. The pointer now passes through them, so the tile itself gets the clicks.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void refreshState()
    {
        const bool selected = m_picker.isSelected(m_index);
        AccessibleValue::set(*this, selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"), selected);
        // The mark keeps its place when hidden.
        QPixmap mark(QSize(16, 16) * devicePixelRatioF());
        // The pixmap is sized in device pixels: at a ratio of 2 it is 32 by 32 and still takes up
        // 16 by 16 in the label.
        mark.setDevicePixelRatio(devicePixelRatioF());
        mark.fill(Qt::transparent);
        if (selected)
            mark = SymbolGlyph::draw(QStringLiteral("checkmark.circle.fill"), 16, SettingsColors::accent(palette()),
                                     devicePixelRatioF());
        m_check->setPixmap(mark);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = ContinuousCornerPath::roundedRect(rect(), 10);
        const bool selected = m_picker.isSelected(m_index);
        const bool hovered = m_picker.isEnabled() && m_picker.hoveredIndex() == m_index;
        const QColor accent = SettingsColors::accent(palette());
        const QColor primary = SettingsColors::primary(palette());
        painter.fillPath(shape, SettingsColors::controlBackground(palette()));
        // Selection wins over hover: a selected tile under the pointer gets the accent tint alone.
        if (selected)
            painter.fillPath(shape, SettingsColors::withOpacity(accent, 0.08));
        else if (hovered)
            painter.fillPath(shape, SettingsColors::withOpacity(primary, 0.04));
        QColor border = accent;
        if (!selected) {
            const double normal = hovered ? 0.24 : 0.12;
            border = SettingsColors::withOpacity(primary, m_contrast.borderOpacity(normal, 0.6));
        }
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ContinuousCornerPath::roundedBorder(rect(), 10, 1));
        // Drawn last and on top of the border, so focus shows on selected and unselected tiles
        // alike.
        if (hasFocus()) {
            painter.setPen(QPen(SettingsColors::withOpacity(accent, 0.5), 2));
            painter.drawPath(ContinuousCornerPath::roundedBorder(rect(), 10, 2));
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must fall inside the tile, so a press dragged off it selects nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_picker.isEnabled())
            m_picker.select(m_index);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // A key the picker does not take is ignored, which lets Qt offer it to the parent widget.
        if (!m_picker.handleKey(m_index, *event))
            event->ignore();
    }

    void enterEvent(QEnterEvent *) override { m_picker.setHovered(m_index); }
    // -1 matches no tile, so this clears the hover.
    void leaveEvent(QEvent *) override { m_picker.setHovered(-1); }
    // The focus ring is part of paintEvent, so gaining or losing focus has to repaint.
    void focusInEvent(QFocusEvent *) override { update(); }
    void focusOutEvent(QFocusEvent *) override { update(); }

private:
    SettingsChoicePicker &m_picker;
    // Position in the picker's choices and in its tile list; both keep the same order.
    int m_index;
    InterfaceContrast m_contrast;
    QLabel *m_check = nullptr;
};

SettingsChoicePicker::SettingsChoicePicker(Options options, SettingsBinding<QVariant> selection,
                                           QList<SettingsChoice> choices, const SettingsEnvironment &environment,
                                           QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_selection(std::move(selection))
    , m_choices(std::move(choices))
    , m_contrast(environment.contrast)
{
    // Measured from the member, because the parameter has already been moved into it.
    m_minimumChoiceWidth = minimumChoiceWidth(m_choices, environment.typography.controlTitle());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    QLabel *title = makeSettingsText(m_options.title, environment.typography.controlTitle(), false);
    header->addWidget(title, 1);
    // Without a restore action m_reset stays null, and refresh() checks for that.
    if (m_options.onRestore) {
        m_reset = new QPushButton(QStringLiteral("Reset"));
        m_reset->setFlat(true);
        m_reset->setAccessibleName(QStringLiteral("Restore default ") + m_options.title);
        // The restore action changes the value behind the binding, so the tiles and the button's
        // own state must be read again afterwards.
        connect(m_reset, &QPushButton::clicked, this, [this] {
            m_options.onRestore();
            refresh();
        });
        header->addWidget(m_reset);
    }
    layout->addLayout(header);

    auto *tiles = new QWidget;
    tiles->setAccessibleName(m_options.title);
    auto *tileLayout = makeSettingsLayout(SettingsChoicesLayout{m_minimumChoiceWidth, 8}, tiles);
    for (int i = 0; i < m_choices.size(); ++i) {
        auto *tile = new SettingsChoiceTile(*this, i, m_choices[i], m_options.detail, environment);
        tile->setParent(tiles);
        m_tiles.append(tile);
        tileLayout->addWidget(tile);
    }
    layout->addWidget(tiles);
    if (m_options.detail)
        layout->addWidget(makeSettingsText(*m_options.detail, environment.typography.supporting(), true));
    settingsAnchor(*this, m_options.title);
    // Must follow the creation of the button and the tiles: it sets the first state of both.
    refresh();
}

// Every tile gets the same minimum, set by the widest title. A widest title of 70.3 is rounded up
// to 71 and gives 71 + 48 = 119; if any choice has a detail, the result is 160 instead. An empty
// list gives 96.
double SettingsChoicePicker::minimumChoiceWidth(const QList<SettingsChoice> &choices, const QFont &font)
{
    const QFontMetricsF metrics(font);
    double widest = 0;
    bool hasDetail = false;
    for (const SettingsChoice &choice : choices) {
        widest = std::max(widest, metrics.horizontalAdvance(choice.title));
        hasDetail = hasDetail || choice.detail.has_value();
    }
    // The check mark, its spacing and the padding on both sides.
    return std::max(hasDetail ? 160.0 : 96.0, std::ceil(widest) + 16 + 8 + 24);
}

double SettingsChoicePicker::minimumChoiceWidth() const { return m_minimumChoiceWidth; }

// An index out of range gives null.
QWidget *SettingsChoicePicker::tile(int index) const { return m_tiles.value(index); }

int SettingsChoicePicker::indexOf(const QVariant &value) const
{
    for (int i = 0; i < m_choices.size(); ++i) {
        if (m_choices[i].value == value)
            return i;
    }
    return -1;
}

// Compares by value, so no tile is selected while the bound value matches none of the choices.
bool SettingsChoicePicker::isSelected(int index) const
{
    return index >= 0 && index < m_choices.size() && m_selection.get() == m_choices[index].value;
}

void SettingsChoicePicker::refresh()
{
    if (m_reset) {
        // An absent default never equals the selection.
        m_reset->setEnabled(!m_options.defaultSelection || *m_options.defaultSelection != m_selection.get());
    }
    for (SettingsChoiceTile *tile : m_tiles) {
        // Qt deletes the old effect when it is replaced by null, and the tile owns the new one.
        // The check for an existing effect keeps repeated refreshes of a disabled picker from
        // building another each time.
        if (isEnabled()) {
            tile->setGraphicsEffect(nullptr);
        } else if (!tile->graphicsEffect()) {
            auto *effect = new QGraphicsOpacityEffect;
            effect->setOpacity(0.45);
            tile->setGraphicsEffect(effect);
        }
        tile->refreshState();
    }
}

void SettingsChoicePicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt also sends this when an ancestor is enabled or disabled, so the dimming follows the whole
    // page.
    if (event->type() == QEvent::EnabledChange)
        refresh();
}

// The one way in for both clicks and keys. An index out of range changes nothing.
void SettingsChoicePicker::select(int index)
{
    if (index < 0 || index >= m_choices.size())
        return;
    // Choosing the selected tile again does not call the setter, but it still takes the focus.
    if (m_selection.get() != m_choices[index].value)
        m_selection.set(m_choices[index].value);
    m_tiles[index]->setFocus(Qt::OtherFocusReason);
    refresh();
}

// The index is that of the tile that received the key, so arrows step from the focused tile, which
// need not be the selected one. Returning false leaves the key to the tile's parent.
bool SettingsChoicePicker::handleKey(int index, QKeyEvent &event)
{
    if (!KeyPress::isPlain(event.modifiers()) || !isEnabled())
        return false;
    const int n = int(m_choices.size());
    switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Adding n keeps the left side from going negative, as % in C++ keeps the sign. With three
        // tiles, index 0 goes to (0 - 1 + 3) % 3 = 2, and in the other direction index 2 goes to 3
        // % 3 = 0.
        select((index - 1 + n) % n);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        select((index + 1) % n);
        return true;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key selects once; its repeats are passed on. Arrows do repeat and keep moving.
        if (event.isAutoRepeat())
            return false;
        select(index);
        return true;
    default:
        return false;
    }
}

void SettingsChoicePicker::setHovered(int index)
{
    if (m_hovered == index)
        return;
    m_hovered = index;
    // Both the tile left and the tile entered change their look, so all are repainted.
    for (SettingsChoiceTile *tile : m_tiles)
        tile->update();
}

namespace {

// The key is copied into the restore action, so the option may go away after construction. The
// preferences are held by reference and must outlive the picker.
SettingsChoicePicker::Options featureOptionOptions(const FeatureOption &option, PreferencesStore &preferences)
{
    const BooleanSetting key = option.keyPath;
    return {option.title, option.detail, QVariant(PreferencesStore::defaultValue(key)),
            [&preferences, key] { preferences.setting(key).set(PreferencesStore::defaultValue(key)); }};
}

} // namespace

// The false choice is tile 0 and the true choice tile 1. Both carry Boolean variants, the same
// type the getter returns, so the comparison in isSelected() is between like values.
FeatureOptionPicker::FeatureOptionPicker(const FeatureOption &option, PreferencesStore &preferences,
                                         const SettingsEnvironment &environment, QWidget *parent)
    : SettingsChoicePicker(
        featureOptionOptions(option, preferences),
        {[&preferences, key = option.keyPath] { return QVariant(preferences.setting(key).value()); },
         [&preferences, key = option.keyPath](const QVariant &value) { preferences.setting(key).set(value.toBool()); }},
        {{QVariant(false), option.falseTitle, option.falseDetail},
         {QVariant(true), option.trueTitle, option.trueDetail}},
        environment, parent)
{
}

} // namespace Vorazar

#include "SettingsChoicePicker.moc"
